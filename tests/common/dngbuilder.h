#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <optional>

// Builds TIFF-structured test files in either byte order: a low layer that writes numbers,
// blobs and directories at chosen places, and buildDng(), which lays out a whole file the
// way the M9 and the M Monochrom write theirs.

namespace Tiff {
enum Type : quint16 {
    Byte = 1,
    Ascii = 2,
    Short = 3,
    Long = 4,
    Rational = 5,
    Undefined = 7,
    SLong = 9,
    SRational = 10
};
}

struct TiffEntry
{
    quint16 tag = 0;
    quint16 type = Tiff::Long;
    quint32 count = 1;
    quint32 value = 0; // the value field as one 32-bit number in the file's byte order
};

class TiffBuffer
{
public:
    explicit TiffBuffer(QDataStream::ByteOrder order);

    QDataStream::ByteOrder byteOrder() const { return mOrder; }
    const QByteArray &bytes() const { return mBytes; }
    QByteArray &bytes() { return mBytes; }
    quint32 size() const { return quint32(mBytes.size()); }

    QByteArray u16(quint16 value) const;
    QByteArray u32(quint32 value) const;
    // A 16-bit value as the first two bytes of a 32-bit value field, the way a SHORT is stored.
    quint32 shortInValueField(quint16 value) const;
    // Up to four bytes as they lie in a value field, as one 32-bit number.
    quint32 inValueField(const QByteArray &bytes) const;
    // An entry of numbers of the given type (BYTE, SHORT or LONG): in its value field where
    // they fit, else appended.
    TiffEntry numbersEntry(quint16 tag, quint16 type, const QList<quint32> &numbers);

    // Appends at the end, after a pad byte when needed so that every blob starts on an even
    // position; returns the blob's position.
    quint32 append(const QByteArray &data);
    quint32 appendText(const QByteArray &text) { return append(text + '\0'); }
    quint32 appendRational(quint32 numerator, quint32 denominator);
    // Appends a directory (count, entries, link) and returns its position.
    quint32 appendDirectory(const QList<TiffEntry> &entries, quint32 link = 0);
    // Reserves room for a directory of entryCount entries, to be written later with writeDirectory.
    quint32 reserveDirectory(int entryCount);
    void writeDirectory(quint32 position, const QList<TiffEntry> &entries, quint32 link = 0);

    void put16(quint32 position, quint16 value);
    void put32(quint32 position, quint32 value);

    // The 8-byte TIFF header: byte-order mark, the given magic number, first directory position.
    void writeHeader(quint32 firstDirectory, quint16 magic = 42);

private:
    void put(quint32 position, const QByteArray &data);

    QDataStream::ByteOrder mOrder;
    QByteArray mBytes;
};

// Tag numbers the builder writes.
namespace DngTag {
enum : quint16 {
    ImageWidth = 0x0100,
    ImageHeight = 0x0101,
    BitsPerSample = 0x0102,
    Compression = 0x0103,
    Photometric = 0x0106,
    Make = 0x010F,
    Model = 0x0110,
    StripOffsets = 0x0111,
    Orientation = 0x0112,
    SamplesPerPixel = 0x0115,
    StripByteCounts = 0x0117,
    Software = 0x0131,
    SubIFDs = 0x014A,
    ExposureTime = 0x829A,
    ExifOffset = 0x8769,
    ExposureProgram = 0x8822,
    GPSInfo = 0x8825,
    ISO = 0x8827,
    DateTimeOriginal = 0x9003,
    ExposureCompensation = 0x9204,
    MeteringMode = 0x9207,
    FocalLength = 0x920A,
    MakerNotes = 0x927C,
    ImageUniqueID = 0xA420,
    DNGVersion = 0xC612,
    RowsPerStrip = 0x0116,
    CFARepeatPatternDim = 0x828D,
    CFAPattern = 0x828E,
    LinearizationTable = 0xC618,
    BlackLevelRepeatDim = 0xC619,
    BlackLevel = 0xC61A,
    WhiteLevel = 0xC61D,
    DefaultCropOrigin = 0xC61F,
    DefaultCropSize = 0xC620,
    ColorMatrix1 = 0xC621,
    AsShotNeutral = 0xC628,
    ActiveArea = 0xC68D,
};
}

// Leica maker-note tags: the four sub-directories and the values inside them.
namespace LeicaTag {
enum : quint16 {
    SubDir3000 = 0x3000,
    SubDir3100 = 0x3100,
    SubDir3400 = 0x3400,
    SubDir3900 = 0x3900,
    SerialNumber = 0x3103,
    FirmwareVersion = 0x3109,
    CameraTemperature = 0x3402,
    LensType = 0x3405,
    ApproximateFNumber = 0x3406,
    MeasuredLV = 0x3407,
    ExternalSensorBrightnessValue = 0x3408,
};
}

// An entry of the raw image directory in place of the builder's own of its tag: numbers of the
// given type, or no entry where there are none. A count given is written in place of the
// numbers' count (0 for an entry that holds nothing).
struct RawEntry
{
    quint16 tag;
    quint16 type;
    QList<quint32> numbers;
    std::optional<quint32> count = std::nullopt;
};

// The raw image directory behind IFD0's SubIFDs, with its photosites in strips.
struct RawContents
{
    int width = 8;
    int height = 6;
    int bitsPerSample = 16;
    quint16 photometric = 32803; // CFA; 34892 for LinearRaw
    QList<quint32> cfaPattern{0, 1, 1, 2}; // RGGB; empty writes no CFA entries
    // The codes row by row, width × height of them; empty gives codes (x + 3 · y) % 2^bits.
    QList<quint16> codes;
    QList<quint16> table; // LinearizationTable; empty writes none
    QList<quint32> black; // 1 or 4 (a 2 × 2 repeat) values; empty writes none
    std::optional<quint32> white;
    std::optional<QRect> activeArea; // written as top, left, bottom, right
    std::optional<QRect> defaultCrop; // origin and size, from the active area's corner
    int rowsPerStrip = 0; // 0: one strip without RowsPerStrip
    // The order in which the strips lie in the file; empty: first to last.
    QList<int> stripOrder;
    QList<RawEntry> entries; // in place of the builder's entries of the same tags

    // The codes written: codes, or the generated ones.
    QList<quint16> writtenCodes() const;
};

// A file as the two cameras write it. Every optional value that is left empty is not written.
struct DngContents
{
    QDataStream::ByteOrder byteOrder = QDataStream::LittleEndian;

    // IFD0: the RGB preview and the camera's identity.
    QImage preview; // a null image gives a 320 × 240 gradient
    std::optional<QByteArray> make = QByteArray("Leica Camera AG");
    std::optional<QByteArray> model = QByteArray("M9 Digital Camera");
    std::optional<QByteArray> software = QByteArray("1.196");
    std::optional<quint16> orientation = 1;
    // ColorMatrix1 (9 SRATIONALs) and AsShotNeutral (3 RATIONALs); empty writes none.
    QList<QPair<qint32, qint32>> colorMatrix1;
    QList<QPair<quint32, quint32>> asShotNeutral;
    quint32 rawStripBytes = 0; // > 0: a raw image of this many bytes behind SubIFDs
    std::optional<RawContents> raw; // a raw image of these photosites behind SubIFDs

    // The EXIF directory.
    bool withExif = true;
    std::optional<QPair<quint32, quint32>> exposureTime = qMakePair(1u, 250u);
    std::optional<quint16> exposureProgram = 3;
    std::optional<quint16> iso = 160;
    std::optional<QByteArray> dateTimeOriginal = QByteArray("2012:05:01 10:11:12");
    std::optional<QPair<qint32, qint32>> exposureCompensation = qMakePair(-2, 3);
    std::optional<quint16> meteringMode = 2;
    std::optional<QPair<quint32, quint32>> focalLength = qMakePair(350u, 10u);
    // Stored with 8 leading bytes that the reader drops.
    std::optional<QByteArray> imageUniqueID = QByteArray("00000000000000000000000000001A2B");

    // The Leica maker note and its sub-directories.
    bool withMakerNote = true;
    std::optional<QByteArray> serialNumber = QByteArray("4711815");
    std::optional<QByteArray> firmwareVersion = QByteArray("1.196.1.0");
    std::optional<qint32> cameraTemperature = 21;
    std::optional<qint32> lensType = 135; // lens code 33, frame code 3
    std::optional<QPair<quint32, quint32>> approximateFNumber = qMakePair(56u, 10u);
    std::optional<qint32> measuredLV = 810000; // stored × 100000
    std::optional<qint32> externalSensorBrightness = -50000;

    // The maker note's bytes in place of the one built from the fields above; every offset
    // inside it counts from its first byte.
    std::optional<QByteArray> makerNote;

    // Entries added at the end of a directory, for cases the fields above do not cover.
    QList<TiffEntry> extraIfd0Entries;
    QList<TiffEntry> extraExifEntries;
};

// Gives dng a raw image of scene as an M9 records it: 5216 × 3472 photosites, RGGB, 8-bit
// codes through the camera's table (value = code² / 4, white 16129), with its ColorMatrix1 and
// AsShotNeutral; the scene's brightest parts clip in green.
void setCameraSizeRaw(DngContents &dng, const QImage &scene);

// The default preview: a 320 × 240 gradient of distinct colours.
QImage defaultPreview(int width = 320, int height = 240);

QByteArray buildDng(const DngContents &dng = DngContents());

// The file of dng, whose raw image is one strip, as a copy that stopped short leaves it: the
// strip at the file's end, which ends after rowsKept whole rows and half of the next.
QByteArray buildDngCutInRawStrip(const DngContents &dng, int rowsKept);

// Writes data to a new file in dir and returns its path.
QString writeFile(const QString &dir, const QString &name, const QByteArray &data);
