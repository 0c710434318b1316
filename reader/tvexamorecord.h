#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include "readerlimits.h"

class QDataStream;
class QFile;
class QIODevice;
class TBlockCacheDevice;

// The reading core of one opened DNG file: the values that the directory walk takes from the
// file, the preview's size and strip bytes, and the texts derived from the values. It needs
// QtCore alone; TVexamoFile turns the strip into the preview pixmap.
class TVexamoRecord
{
public:
    explicit TVexamoRecord(QString fileName);
    // A record for a file's contents already in memory, read exactly as the file would be;
    // fileName only names it.
    TVexamoRecord(QString fileName, const QByteArray &contents);
    ~TVexamoRecord();

    TVexamoRecord(const TVexamoRecord &) = delete;
    TVexamoRecord &operator=(const TVexamoRecord &) = delete;

    QString fileName() const;

    bool processFile();

    // Whether an accepted file gave a preview (it began with a TIFF header).
    bool hasPreview() const { return mHasPreview; }
    // The preview's size in pixels: the walk's width and height, or 0 × 0 when they are out
    // of bounds and the preview is empty.
    QSize previewSize() const;
    // The strip bytes of the preview that the file holds, at most three per pixel; empty
    // for an empty preview.
    const QByteArray &previewStrip() const { return mPreviewStrip; }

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

    explicit TVexamoRecord(QString fileName, QIODevice *source);

    void readPreviewStrip(quint32 position, quint32 length);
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
    bool mHasPreview = false;
    QByteArray mPreviewStrip;
};
