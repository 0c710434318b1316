#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include "readerlimits.h"

class QByteArray;
class QDataStream;
class QFile;
class QIODevice;
class QPixmap;
class TBlockCacheDevice;

// The reader record of one opened DNG file: the values that the directory walk takes from
// the file, the preview image, and the texts derived from those values.
class TVexamoFile
{
public:
    explicit TVexamoFile(QString fileName);
    // A record for a file's contents already in memory, read exactly as the file would be;
    // fileName only names it.
    TVexamoFile(QString fileName, const QByteArray &contents);
    ~TVexamoFile();

    TVexamoFile(const TVexamoFile &) = delete;
    TVexamoFile &operator=(const TVexamoFile &) = delete;

    QString fileName() const;
    bool hasPreviewImage() const;
    QPixmap *previewImage() const;

    bool processFile();

    // Bytes read from the file so far, counted in the blocks the reader fetches.
    qint64 bytesRead() const;

    // EXIF values as texts.
    QString exif_0x829A_ExposureTimeAsString() const;
    QString exif_0x8822_ExpProgAsString() const;
    QString exif_0x8827_ISOAsString() const;
    QString exif_0x9204_ExpCompensationAsString() const;
    QString exif_0x9207_MeteringModeAsString() const;
    QString exif_0x920A_FocalLengthAsString() const;

    // Leica maker-note values as texts.
    QString leicaFrameSelectorAsString() const;
    QString leicaLensTypeAsString() const;
    QString leicaImageUniqueIDAsString() const;

    // From the Leica maker note's sub-directories.
    QString mLeicaSerialNumber;
    QString mLeicaFirmwareVersion;
    qint32 mLeicaCameraTemperature = 0;
    qint32 mLeicaLensType = 0;
    quint32 mLeicaApproximateFNumberNum = 0;
    quint32 mLeicaApproximateFNumberDen = 0;
    double mLeicaMeasuredLV = 0;
    double mLeicaExternalSensorBrightnessValue = 0;

    // From the TIFF and EXIF directories.
    qint32 mExifImageWidth = 0;
    qint32 mExifImageHeight = 0;
    QString mExifMake;
    QString mExifModel;
    quint32 mExifStripOffsets = 0;
    quint16 mExifOrientation = 0;
    quint32 mExifStripByteCounts = 0;
    QString mExifSoftware;
    quint32 mExifExposureTimeDen = 0;
    quint32 mExifExposureTimeNum = 0;
    quint16 mExifExposureProgram = 0;
    quint16 mExifISO = 0;
    QString mExifDateTimeOriginal;
    qint32 mExifExposureCompensationNum = 0;
    qint32 mExifExposureCompensationDen = 0;
    quint16 mExifMeteringMode = 0;
    quint32 mExifFocalLengthDen = 0;
    quint32 mExifFocalLengthNum = 0;
    quint32 mMakerNoteOffset = 0;
    QString mExifImageUniqueID;
    quint32 mSubDirPos3000 = 0;
    quint32 mSubDirPos3100 = 0;
    quint32 mSubDirPos3400 = 0;
    quint32 mSubDirPos3900 = 0;

    QPixmap *mPreviewImage = nullptr;
    QString mFileName;
    QFile *mFile = nullptr;
    QDataStream *mStream = nullptr;
    quint32 mNextIFDOffset = 0;
    qint32 mFileKind = 0;

private:
    // One 12-byte entry of a directory, maker note or sub-directory.
    struct DirectoryEntry
    {
        quint16 tag;
        quint16 type;
        quint32 count;
        quint32 value;      // the value field as one 32-bit number
        quint16 shortValue; // the first two bytes of the value field as a 16-bit number
    };

    explicit TVexamoFile(QString fileName, QIODevice *source);

    QPixmap *extractPreviewPic(unsigned int position, unsigned int length);
    void processIFD();
    QString readIFDStringEntry(long long position);
    void processMakerNoteLeica();
    void processPanasonicSubDirIFD();

    // Reads an entry count and the entries that follow it; leaves the stream after them.
    QList<DirectoryEntry> readDirectoryEntries();
    // Moves the stream to position and runs read there, then returns to where it was.
    template <typename Read>
    void readAt(qint64 position, Read read);
    void moveTo(qint64 position);
    // Whether the directory (or maker note) at position may still be walked: each is walked
    // once per file, and only so many in all.
    bool mayWalk(const QSet<quint32> &walked, quint32 position) const;
    bool isSupportedModel() const;

    QIODevice *mSource = nullptr; // mFile, or the buffer of a record made from memory
    TBlockCacheDevice *mDevice = nullptr;
    QSet<quint32> mWalkedDirectories;
    QSet<quint32> mWalkedMakerNotes;
    int mEntriesLeft = ReaderLimits::kMaxEntries;
};
