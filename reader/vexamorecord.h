#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

#include "reader/readerlimits.h"

class QDataStream;
class QFile;
class QIODevice;
class BlockCacheDevice;
namespace RecordFields {
enum class Directory : quint8;
}

// The reading core of one opened DNG file: the values that the directory walk takes from the
// file, the preview's size and strip bytes, and the texts derived from the values. It needs
// QtCore alone; TVexamoFile turns the strip into the preview pixmap.
class VexamoRecord
{
public:
    // A file named by its path as the system spells it, bytes that need not be valid in any
    // encoding.
    struct NativePath
    {
        QByteArray bytes;
    };

    explicit VexamoRecord(QString fileName);
    // The file at path; fileName is the name the record shows (fileName(), mFileName).
    VexamoRecord(const NativePath &path, QString fileName);
    // A record for a file's contents already in memory, read exactly as the file would be;
    // fileName only names it.
    VexamoRecord(QString fileName, const QByteArray &contents);
    ~VexamoRecord();

    VexamoRecord(const VexamoRecord &) = delete;
    VexamoRecord &operator=(const VexamoRecord &) = delete;

    QString fileName() const;
    // Why the file could not be opened for reading, as the system words it ("Not a regular
    // file" for anything else than a regular file); empty when it was opened.
    QString openError() const { return mOpenError; }

    // Where the preview's strip bytes go: given how many bytes of the strip the file holds
    // for the preview (at most three per pixel), the memory to read them into.
    using StripDestination = std::function<char *(qint64 length)>;

    // Walks the file and tells whether it is accepted. With a destination, the strip of an
    // accepted file's preview is read into it; without one, nothing of the strip is read.
    bool processFile(const StripDestination &stripDestination = {});

    // Whether an accepted file gave a preview (it began with a TIFF header).
    bool hasPreview() const { return mHasPreview; }
    // The preview's size in pixels: the walk's width and height, or 0 × 0 when they are out
    // of bounds and the preview is empty.
    QSize previewSize() const;
    // The strip bytes read into the destination.
    qint64 previewStripLength() const { return mPreviewStripLength; }

    // Bytes read from the file so far.
    qint64 bytesRead() const;

    // Whether the model is the M Monochrom, whose sensor sees no colour.
    bool isMonochrom() const;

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
    // The image ID as a number, where it is one: the shutter number.
    std::optional<qint32> leicaImageUniqueID() const;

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
        quint32 value; // the value field as one 32-bit number
        quint16 shortValue; // the first two bytes of the value field as a 16-bit number
    };
    // What the walk has met so far, and what lets it replay a walk instead of repeating it.
    struct Walk;

    VexamoRecord(QString fileName, QIODevice *source);
    // Gives the file or buffer back once it has been read.
    void closeSource();

    // Each walks the directory at position.
    void processIFD(quint32 position);
    void processMakerNoteLeica(qint64 position);
    void processPanasonicSubDirIFD(qint64 position);
    // The maker note at mMakerNoteOffset, walked or replayed.
    void enterMakerNote();
    // Takes the walk's values into the record, reading the texts and rationals where the last
    // entry of each put them (RecordFields says how, field by field).
    void takeValues();
    // Sets the fields the entry gives in a directory of the kind.
    void takeEntry(RecordFields::Directory directory, const DirectoryEntry &entry);
    void readPreviewStrip(quint32 position, quint32 length, const StripDestination &destination);

    // A maker note has a header before its count and no link; the four sub-directories are
    // walked once each.
    enum class DirectoryKind { Directory, MakerNote, SubDirectory };
    // Reads the entry count of the directory at position, the entries that follow it and,
    // unless it is a maker note, its link into *link; then calls visit with each entry whose
    // tag sets a field or leads to an EXIF directory (the others change nothing).
    template <typename Visit> void forEachEntry(qint64 position, DirectoryKind kind, quint32 *link, Visit visit);
    // Whether the file's numbers are little-endian (its header says).
    bool isLittleEndian() const;
    // The number of size bytes (2 or 4) at position, read through the device's blocks; one the
    // end of the file cuts is 0.
    quint32 readNumber(qint64 position, int size);
    // The text at position, to its zero byte or the end of the file.
    QString readIFDStringEntry(qint64 position);
    // Whether the text at position is one of the two supported model names.
    bool isSupportedModelAt(qint64 position);
    bool isSupportedModel() const;

    QIODevice *mSource = nullptr; // the buffer of a record made from memory, if it is one
    BlockCacheDevice *mDevice = nullptr;
    Walk *mWalk = nullptr; // while processFile runs
    QString mOpenError;
    bool mHasPreview = false;
    qint64 mPreviewStripLength = 0;
};
