#include "raw/rawdecoder.h"

#include "raw/rawlimits.h"
#include "reader/regularfile.h"
#include "reader/tiffformat.h"

#include <QFile>
#include <QIODevice>
#include <QList>
#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using TiffFormat::kBigEndianMark;
using TiffFormat::kEntrySize;
using TiffFormat::kLittleEndianMark;
constexpr quint16 kTiffMagic = TiffFormat::kMagic;

// The tags of IFD0 and of the raw image directory that the decoder takes: TIFF's own, and
// DNG's.
namespace Tag {
using namespace TiffFormat::Tag;
enum : quint16 {
    CFARepeatPatternDim = 0x828D,
    CFAPattern = 0x828E,
    CFAPlaneColor = 0xC616,
    CFALayout = 0xC617,
    LinearizationTable = 0xC618,
    BlackLevelRepeatDim = 0xC619,
    BlackLevel = 0xC61A,
    BlackLevelDeltaH = 0xC61B,
    BlackLevelDeltaV = 0xC61C,
    WhiteLevel = 0xC61D,
    DefaultCropOrigin = 0xC61F,
    DefaultCropSize = 0xC620,
    ColorMatrix1 = 0xC621,
    AsShotNeutral = 0xC628,
    ActiveArea = 0xC68D,
};
}

// The name of each tag above, for the reasons a file is refused with.
struct TagName
{
    quint16 tag;
    const char *name;
};
constexpr TagName kTagNames[] = {
    {Tag::NewSubfileType, "NewSubfileType"},
    {Tag::ImageWidth, "ImageWidth"},
    {Tag::ImageHeight, "ImageHeight"},
    {Tag::BitsPerSample, "BitsPerSample"},
    {Tag::Compression, "Compression"},
    {Tag::Photometric, "PhotometricInterpretation"},
    {Tag::StripOffsets, "StripOffsets"},
    {Tag::SamplesPerPixel, "SamplesPerPixel"},
    {Tag::RowsPerStrip, "RowsPerStrip"},
    {Tag::StripByteCounts, "StripByteCounts"},
    {Tag::TileWidth, "TileWidth"},
    {Tag::TileOffsets, "TileOffsets"},
    {Tag::SubIFDs, "SubIFDs"},
    {Tag::SampleFormat, "SampleFormat"},
    {Tag::CFARepeatPatternDim, "CFARepeatPatternDim"},
    {Tag::CFAPattern, "CFAPattern"},
    {Tag::CFAPlaneColor, "CFAPlaneColor"},
    {Tag::CFALayout, "CFALayout"},
    {Tag::LinearizationTable, "LinearizationTable"},
    {Tag::BlackLevelRepeatDim, "BlackLevelRepeatDim"},
    {Tag::BlackLevel, "BlackLevel"},
    {Tag::BlackLevelDeltaH, "BlackLevelDeltaH"},
    {Tag::BlackLevelDeltaV, "BlackLevelDeltaV"},
    {Tag::WhiteLevel, "WhiteLevel"},
    {Tag::DefaultCropOrigin, "DefaultCropOrigin"},
    {Tag::DefaultCropSize, "DefaultCropSize"},
    {Tag::ColorMatrix1, "ColorMatrix1"},
    {Tag::AsShotNeutral, "AsShotNeutral"},
    {Tag::ActiveArea, "ActiveArea"},
};

// A tag as the reasons name it, by its name and its number: "BitsPerSample (258)".
QString tagText(quint16 tag)
{
    const auto *named = std::find_if(std::cbegin(kTagNames), std::cend(kTagNames),
                                     [tag](const TagName &entry) { return entry.tag == tag; });
    const QString number = QString::number(tag);
    return named == std::cend(kTagNames) ? QStringLiteral("tag ") + number
                                         : QStringLiteral("%1 (%2)").arg(QLatin1String(named->name), number);
}

// A count with its unit, "1 value", "3 values".
QString countText(qint64 count, const QString &unit)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(unit, count == 1 ? QString() : QStringLiteral("s"));
}

QString valuesText(quint32 count)
{
    return countText(count, QStringLiteral("value"));
}

// TIFF field types and the bytes one value of each takes.
namespace Type {
enum : quint16 { Byte = 1, Short = 3, Long = 4, Rational = 5, SRational = 10, Ifd = 13 };
}

int typeSize(quint16 type)
{
    switch (type) {
    case Type::Byte: return 1;
    case Type::Short: return 2;
    case Type::Long:
    case Type::Ifd: return 4;
    case Type::Rational:
    case Type::SRational: return 8;
    default: return 0;
    }
}

constexpr quint32 kUncompressed = 1;
constexpr quint16 kPhotometricCfa = 32803;
constexpr quint16 kPhotometricLinearRaw = 34892;
// Larger than any image height, so that readStrips, which takes the smaller of the two, sees one
// strip holding the whole image.
constexpr quint32 kRowsPerStripDefault = 0xFFFFFFFF;
// The bands of rows handed out by readRawRows: large enough that a read costs little more than
// its bytes, small enough that the buffer's fresh pages cost little to fault in and stay in
// the processor's caches while they are counted.
constexpr qint64 kBandBytes = 2 * 1024 * 1024;

} // namespace

const QString kRawReadingStopped = QStringLiteral("reading stopped");

namespace {

// One directory entry, its numbers already in the machine's byte order. The last four bytes are
// kept twice, since values that fit there must be decoded by the width of their own type: a
// big-endian SHORT of 8 is stored as 00 08 00 00, which valueField reads as 0x00080000, while
// u16(field) gives 8.
struct Entry
{
    quint16 tag;
    quint16 type;
    quint32 count;
    quint32 valueField; // the position of the values when they do not fit in the field
    uchar field[4];
};

// Why reading stopped: thrown inside the decoder only, and caught where it starts.
struct Refusal
{
    QString reason;
};

// Marked noreturn so that code after a check may rely on it, and so that findRawDirectory can end
// in a refusal without returning a directory.
[[noreturn]] void refuse(const QString &reason)
{
    throw Refusal{reason};
}

class Decoder
{
public:
    explicit Decoder(QIODevice *file)
        : mFile(file)
        , mSize(file->size())
    {
    }

    // The image with its samples; or, with rows, each band of rows handed to rows, without the
    // samples unless kept, and stop asked before each band.
    RawImage decode(const RawRows *rows = nullptr, bool keepSamples = false, const RawStop *stop = nullptr);
    // Where the file ends inside the raw strips, once decode kept the rows above the cut.
    std::optional<RawCut> cut() const { return mCut; }
    // Keeps the rows above a cut in the raw strips, and tells cutRows of it, instead of refusing.
    void keepRowsAboveCut(const RawCutRows *cutRows) { mCutRows = cutRows; }

private:
    using Directory = QList<Entry>;

    void readExactly(qint64 position, char *data, qint64 length);
    // Right only once findRawDirectory has set mLittle. The pointer needs no alignment, so values
    // can be taken from any place in a byte buffer.
    quint16 u16(const uchar *p) const { return mLittle ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p); }
    quint32 u32(const uchar *p) const { return mLittle ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p); }

    Directory readDirectory(qint64 position, const QString &name);
    static const Entry *find(const Directory &directory, quint16 tag);
    // The bytes of an entry's values, checked against the file's size; at most maxCount values.
    QByteArray valueBytes(const Entry &entry, quint32 maxCount);
    // The whole numbers of an entry (BYTE, SHORT, LONG or IFD); fallback when it is missing.
    QList<quint32> integers(const Directory &directory, quint16 tag, quint32 maxCount,
                            const QList<quint32> &fallback = {});
    // The numbers of an entry that may also be a fraction (RATIONAL, SRATIONAL).
    QList<double> reals(const Directory &directory, quint16 tag, quint32 maxCount, const QList<double> &fallback = {});
    // The one number an entry must hold.
    quint32 integer(const Directory &directory, quint16 tag, quint32 fallback);
    // The entry of a tag without which the raw data cannot be read; refused where it is missing.
    static const Entry &required(const Directory &directory, quint16 tag);
    // The one number such an entry holds.
    quint32 requiredInteger(const Directory &directory, quint16 tag);
    // Refuses a tag the directory holds with other than count values.
    static void requireCount(const Directory &directory, quint16 tag, quint32 count);

    Directory findRawDirectory();
    void readLayout(const Directory &raw, RawImage &image);
    void readLevels(const Directory &raw, RawImage &image);
    void readArea(const Directory &raw, RawImage &image);
    void readTable(const Directory &raw, RawImage &image);
    void readStrips(const Directory &raw, RawImage &image, const RawRows *rows, bool keepSamples, const RawStop *stop);
    // Reads length bytes of samples at position into data, in the machine's byte order.
    void readSamples(qint64 position, char *data, qint64 length, int sampleSize);
    void readColourTags(RawImage &image);

    // Refuses a strip that runs past the end of the file; or, keeping the rows above a cut,
    // cuts the image to the rows the file holds whole above it.
    void cutAtFileEnd(RawImage &image, const QList<quint32> &offsets, qint64 stripRows, qint64 rowBytes);

    QIODevice *mFile;
    qint64 mSize;
    bool mLittle = true;
    Directory mIfd0;
    const RawCutRows *mCutRows = nullptr;
    std::optional<RawCut> mCut;
};

// The one place that touches the device for data. A read that delivers fewer bytes than asked
// counts as a failure, so callers never see a partly filled buffer.
void Decoder::readExactly(qint64 position, char *data, qint64 length)
{
    // Written as a subtraction because position + length could overflow, whereas mSize - position
    // cannot once position is known not to be negative.
    if (position < 0 || length > mSize - position)
        refuse(QStringLiteral("the file ends before its raw data"));
    if (!mFile->seek(position) || mFile->read(data, length) != length)
        refuse(QStringLiteral("the file could not be read: %1").arg(mFile->errorString()));
}

// Reads the 2-byte entry count and then all entries in one go. The count is at most 65535, so the
// buffer stays below 800 kB even for a damaged directory. The offset of a following directory,
// which TIFF stores after the entries, is not read.
Decoder::Directory Decoder::readDirectory(qint64 position, const QString &name)
{
    uchar countBytes[2];
    // Checked here although readExactly checks too, so that the message names the directory.
    if (position + 2 > mSize)
        refuse(name + QStringLiteral(" lies past the end of the file"));
    readExactly(position, reinterpret_cast<char *>(countBytes), 2);
    const qint64 count = u16(countBytes);
    if (position + 2 + count * kEntrySize > mSize)
        refuse(name + QStringLiteral(" runs past the end of the file"));
    QByteArray bytes(count * kEntrySize, Qt::Uninitialized);
    readExactly(position + 2, bytes.data(), bytes.size());
    Directory directory;
    directory.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + i * kEntrySize;
        Entry entry{u16(p), u16(p + 2), u32(p + 4), u32(p + 8), {p[8], p[9], p[10], p[11]}};
        directory.append(entry);
    }
    return directory;
}

const Entry *Decoder::find(const Directory &directory, quint16 tag)
{
    // Where a tag comes twice, its first entry counts.
    const auto entry
        = std::find_if(directory.cbegin(), directory.cend(), [tag](const Entry &e) { return e.tag == tag; });
    return entry == directory.cend() ? nullptr : &*entry;
}

QByteArray Decoder::valueBytes(const Entry &entry, quint32 maxCount)
{
    const int size = typeSize(entry.type);
    if (size == 0)
        refuse(QStringLiteral("%1 is of type %2, which is not read").arg(tagText(entry.tag)).arg(entry.type));
    if (entry.count == 0)
        refuse(tagText(entry.tag) + QStringLiteral(" is empty"));
    if (entry.count > maxCount)
        refuse(
            QStringLiteral("%1 holds %2, more than %3").arg(tagText(entry.tag), valuesText(entry.count)).arg(maxCount));
    const qint64 length = qint64(size) * entry.count;
    if (length <= 4)
        return QByteArray(reinterpret_cast<const char *>(entry.field), int(length));
    if (entry.valueField > mSize || length > mSize - entry.valueField)
        refuse(tagText(entry.tag) + QStringLiteral(" runs past the end of the file"));
    QByteArray bytes(length, Qt::Uninitialized);
    readExactly(entry.valueField, bytes.data(), length);
    return bytes;
}

QList<quint32> Decoder::integers(const Directory &directory, quint16 tag, quint32 maxCount,
                                 const QList<quint32> &fallback)
{
    const Entry *entry = find(directory, tag);
    if (!entry)
        return fallback;
    if (entry->type == Type::Rational || entry->type == Type::SRational)
        refuse(tagText(tag) + QStringLiteral(" is a fraction, not a whole number"));
    const QByteArray bytes = valueBytes(*entry, maxCount);
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const int size = typeSize(entry->type);
    QList<quint32> numbers(entry->count);
    for (quint32 i = 0; i < entry->count; ++i, p += size)
        numbers[i] = size == 1 ? *p : size == 2 ? u16(p) : u32(p);
    return numbers;
}

QList<double> Decoder::reals(const Directory &directory, quint16 tag, quint32 maxCount, const QList<double> &fallback)
{
    const Entry *entry = find(directory, tag);
    if (!entry)
        return fallback;
    if (entry->type != Type::Rational && entry->type != Type::SRational) {
        const QList<quint32> whole = integers(directory, tag, maxCount);
        return QList<double>(whole.cbegin(), whole.cend());
    }
    const QByteArray bytes = valueBytes(*entry, maxCount);
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    QList<double> numbers(entry->count);
    for (quint32 i = 0; i < entry->count; ++i, p += 8) {
        const quint32 numerator = u32(p);
        const quint32 denominator = u32(p + 4);
        if (entry->type == Type::SRational ? qint32(denominator) == 0 : denominator == 0)
            refuse(tagText(tag) + QStringLiteral(" divides by 0"));
        numbers[i] = entry->type == Type::SRational ? double(qint32(numerator)) / qint32(denominator)
                                                    : double(numerator) / denominator;
    }
    return numbers;
}

// The limit of 1 makes an entry with several values a refusal, and the fallback list has one
// element, so first() always finds a number.
quint32 Decoder::integer(const Directory &directory, quint16 tag, quint32 fallback)
{
    return integers(directory, tag, 1, {fallback}).first();
}

const Entry &Decoder::required(const Directory &directory, quint16 tag)
{
    const Entry *entry = find(directory, tag);
    if (!entry)
        refuse(QStringLiteral("no ") + tagText(tag));
    return *entry;
}

quint32 Decoder::requiredInteger(const Directory &directory, quint16 tag)
{
    required(directory, tag);
    return integers(directory, tag, 1).first();
}

void Decoder::requireCount(const Directory &directory, quint16 tag, quint32 count)
{
    const Entry *entry = find(directory, tag);
    if (entry && entry->count == 0)
        refuse(tagText(tag) + QStringLiteral(" is empty"));
    if (entry && entry->count != count)
        refuse(QStringLiteral("%1 holds %2, not %3").arg(tagText(tag), valuesText(entry->count)).arg(count));
}

Decoder::Directory Decoder::findRawDirectory()
{
    uchar header[8];
    if (mSize < 8)
        refuse(QStringLiteral("the file has no TIFF header"));
    readExactly(0, reinterpret_cast<char *>(header), 8);
    const quint16 mark = qFromLittleEndian<quint16>(header);
    if (mark != kLittleEndianMark && mark != kBigEndianMark)
        refuse(QStringLiteral("the file has no TIFF header"));
    mLittle = mark == kLittleEndianMark;
    if (u16(header + 2) != kTiffMagic)
        refuse(QStringLiteral("the file has no TIFF header"));

    mIfd0 = readDirectory(u32(header + 4), QStringLiteral("the first directory"));
    const Entry *subIfds = find(mIfd0, Tag::SubIFDs);
    if (!subIfds)
        refuse(QStringLiteral("the file names no raw image directory"));
    // Only the first of a long list are looked at.
    Entry firstOnes = *subIfds;
    firstOnes.count = qMin<quint32>(subIfds->count, RawLimits::kMaxSubDirectories);
    if (firstOnes.type == Type::Ifd)
        firstOnes.type = Type::Long;
    for (const quint32 position : integers({firstOnes}, Tag::SubIFDs, RawLimits::kMaxSubDirectories)) {
        if (position >= mSize)
            continue;
        Directory directory = readDirectory(position, QStringLiteral("a directory named by ") + tagText(Tag::SubIFDs));
        if (integer(directory, Tag::NewSubfileType, 0) == 0)
            return directory;
    }
    refuse(QStringLiteral("the file names no raw image directory"));
}

void Decoder::readLayout(const Directory &raw, RawImage &image)
{
    // A compressed file is refused for its compression, in tiles or not: that says which
    // reader it would need.
    const bool tiled = find(raw, Tag::TileOffsets) || find(raw, Tag::TileWidth);
    if (const quint32 compression = integer(raw, Tag::Compression, kUncompressed); compression != kUncompressed)
        refuse(QStringLiteral("compressed raw data is not read (compression %1%2)")
                   .arg(compression)
                   .arg(tiled ? QStringLiteral(", in tiles") : QString()));
    if (tiled)
        refuse(QStringLiteral("tiled raw data is not read"));
    if (const quint32 samples = integer(raw, Tag::SamplesPerPixel, 1); samples != 1)
        refuse(QStringLiteral("raw data of %1 samples a photosite is not read").arg(samples));
    if (const quint32 format = integer(raw, Tag::SampleFormat, 1); format != 1)
        refuse(QStringLiteral("raw samples of format %1 are not read").arg(format));
    const quint32 bits = requiredInteger(raw, Tag::BitsPerSample);
    if (bits != 8 && bits != 16)
        refuse(QStringLiteral("raw data of %1 bits a sample is not read").arg(bits));
    image.bitsPerSample = int(bits);

    const quint32 width = requiredInteger(raw, Tag::ImageWidth);
    const quint32 height = requiredInteger(raw, Tag::ImageHeight);
    if (width == 0 || height == 0)
        refuse(QStringLiteral("the raw image has no photosites"));
    // Unsigned: two 32-bit sizes multiply past what a signed 64-bit number holds.
    if (const quint64 photosites = quint64(width) * height; photosites > quint64(RawLimits::kMaxPhotosites))
        refuse(QStringLiteral("the raw image claims %1 photosites, more than %2")
                   .arg(photosites)
                   .arg(RawLimits::kMaxPhotosites));
    image.width = int(width);
    image.height = int(height);

    const quint32 photometric = requiredInteger(raw, Tag::Photometric);
    if (photometric == kPhotometricLinearRaw) {
        image.pattern = RawPattern::Mono;
        return;
    }
    if (photometric != kPhotometricCfa)
        refuse(QStringLiteral("raw data of photometric interpretation %1 is not read").arg(photometric));
    required(raw, Tag::CFARepeatPatternDim);
    requireCount(raw, Tag::CFARepeatPatternDim, 2);
    const QList<quint32> repeat = integers(raw, Tag::CFARepeatPatternDim, 2);
    if (repeat[0] != 2 || repeat[1] != 2)
        refuse(QStringLiteral("a colour filter repeat of %1 × %2 is not read").arg(repeat[0]).arg(repeat[1]));
    required(raw, Tag::CFAPattern);
    requireCount(raw, Tag::CFAPattern, 4);
    const QList<quint32> colours = integers(raw, Tag::CFAPattern, 4);
    if (integers(raw, Tag::CFAPlaneColor, 3, {0, 1, 2}) != QList<quint32>{0, 1, 2}
        || integer(raw, Tag::CFALayout, 1) != 1)
        refuse(QStringLiteral("a colour filter other than red, green and blue in a square grid is not read"));
    const std::optional<RawPattern> pattern
        = rawPatternFromColours({quint8(qMin(colours[0], 255u)), quint8(qMin(colours[1], 255u)),
                                 quint8(qMin(colours[2], 255u)), quint8(qMin(colours[3], 255u))});
    if (!pattern)
        refuse(QStringLiteral("the colour filter pattern is not a Bayer pattern"));
    image.pattern = *pattern;
}

void Decoder::readArea(const Directory &raw, RawImage &image)
{
    requireCount(raw, Tag::ActiveArea, 4);
    const QList<quint32> active
        = integers(raw, Tag::ActiveArea, 4, {0, 0, quint32(image.height), quint32(image.width)});
    const quint32 top = active[0], left = active[1], bottom = active[2], right = active[3];
    if (top >= bottom || left >= right || bottom > quint32(image.height) || right > quint32(image.width))
        refuse(QStringLiteral("the active area lies outside the image"));
    image.activeArea = QRect(int(left), int(top), int(right - left), int(bottom - top));

    // The crop counts from the active area's corner; its origin and size are taken as whole
    // photosites, and only the part inside the active area is counted.
    requireCount(raw, Tag::DefaultCropOrigin, 2);
    requireCount(raw, Tag::DefaultCropSize, 2);
    const QList<double> origin = reals(raw, Tag::DefaultCropOrigin, 2, {0, 0});
    const QList<double> size
        = reals(raw, Tag::DefaultCropSize, 2, {double(image.activeArea.width()), double(image.activeArea.height())});
    const auto whole = [](double v) { return qint64(std::clamp(std::floor(v), -1e9, 1e9)); };
    const qint64 x = image.activeArea.x() + whole(origin[0]);
    const qint64 y = image.activeArea.y() + whole(origin[1]);
    const qint64 cropRight = std::min<qint64>(x + whole(size[0]), image.activeArea.x() + image.activeArea.width());
    const qint64 cropBottom = std::min<qint64>(y + whole(size[1]), image.activeArea.y() + image.activeArea.height());
    const qint64 cropLeft = std::max<qint64>(x, image.activeArea.x());
    const qint64 cropTop = std::max<qint64>(y, image.activeArea.y());
    if (cropLeft >= cropRight || cropTop >= cropBottom)
        refuse(QStringLiteral("the default crop holds no photosite of the active area"));
    image.area = QRect(int(cropLeft), int(cropTop), int(cropRight - cropLeft), int(cropBottom - cropTop));
}

void Decoder::readLevels(const Directory &raw, RawImage &image)
{
    requireCount(raw, Tag::BlackLevelRepeatDim, 2);
    const QList<quint32> repeat = integers(raw, Tag::BlackLevelRepeatDim, 2, {1, 1});
    const bool single = repeat == QList<quint32>{1, 1};
    if (!single && repeat != QList<quint32>{2, 2})
        refuse(QStringLiteral("a black level repeat of %1 × %2 is not read").arg(repeat[0]).arg(repeat[1]));
    const qsizetype levels = single ? 1 : 4;
    const QList<double> black = reals(raw, Tag::BlackLevel, 4, QList<double>(levels, 0.0));
    if (black.size() != levels)
        refuse(QStringLiteral("%1 black levels for a repeat of %2 × %2").arg(black.size()).arg(single ? 1 : 2));
    for (int position = 0; position < 4; ++position)
        image.black[position] = black[single ? 0 : position];
    for (const quint16 tag : {Tag::BlackLevelDeltaH, Tag::BlackLevelDeltaV}) {
        const quint32 length = quint32(tag == Tag::BlackLevelDeltaH ? image.width : image.height);
        const QList<double> deltas = reals(raw, tag, length, {});
        if (std::any_of(deltas.cbegin(), deltas.cend(), [](double d) { return d != 0; }))
            refuse(QStringLiteral("black levels that change by row or column are not read"));
    }
    image.white = integer(raw, Tag::WhiteLevel, quint32((1u << image.bitsPerSample) - 1));
    const double highestBlack = *std::max_element(image.black.cbegin(), image.black.cend());
    if (image.white <= highestBlack)
        refuse(QStringLiteral("the white level %1 is not above the black level %2")
                   .arg(image.white)
                   .arg(rawLevelText(highestBlack)));
}

void Decoder::readTable(const Directory &raw, RawImage &image)
{
    const qsizetype codes = qsizetype(1) << image.bitsPerSample;
    image.values.resize(codes);
    const Entry *entry = find(raw, Tag::LinearizationTable);
    if (!entry) {
        for (qsizetype code = 0; code < codes; ++code)
            image.values[code] = quint16(code);
        return;
    }
    if (entry->type != Type::Short)
        refuse(QStringLiteral("a %1 of other than 16-bit values is not read").arg(tagText(Tag::LinearizationTable)));
    if (qint64(entry->count) * 2 > mSize)
        refuse(tagText(Tag::LinearizationTable) + QStringLiteral(" runs past the end of the file"));
    // Only the entries a code can reach are read; codes past the table's end take its last.
    Entry used = *entry;
    used.count = quint32(qMin<qint64>(entry->count, codes));
    const QList<quint32> table = integers({used}, Tag::LinearizationTable, used.count);
    for (qsizetype code = 0; code < codes; ++code)
        image.values[code] = quint16(table[qMin(code, table.size() - 1)]);
    image.tableEntries = int(qMin<quint32>(entry->count, INT_MAX));
}

// Single bytes need no swapping; 16-bit samples do when the file's order differs from the
// machine's. The data must then be aligned for quint16, which both callers keep by starting at the
// buffer or a whole number of rows into it.
void Decoder::readSamples(qint64 position, char *data, qint64 length, int sampleSize)
{
    readExactly(position, data, length);
    if (sampleSize == 2 && mLittle != (QSysInfo::ByteOrder == QSysInfo::LittleEndian)) {
        auto *samples = reinterpret_cast<quint16 *>(data);
        for (qint64 i = 0; i < length / 2; ++i)
            samples[i] = qbswap(samples[i]);
    }
}

void Decoder::readStrips(const Directory &raw, RawImage &image, const RawRows *rows, bool keepSamples,
                         const RawStop *stop)
{
    const quint32 rowsPerStrip = integer(raw, Tag::RowsPerStrip, kRowsPerStripDefault);
    if (rowsPerStrip == 0)
        refuse(tagText(Tag::RowsPerStrip) + QStringLiteral(" is 0"));
    const qint64 stripRows = qMin<qint64>(rowsPerStrip, image.height);
    const qint64 strips = (image.height + stripRows - 1) / stripRows;
    if (strips > RawLimits::kMaxStrips)
        refuse(QStringLiteral("the raw image has %1 strips, more than %2").arg(strips).arg(RawLimits::kMaxStrips));
    for (const quint16 tag : {Tag::StripOffsets, Tag::StripByteCounts}) {
        const Entry &entry = required(raw, tag);
        if (entry.count != 0 && entry.count != strips)
            refuse(QStringLiteral("%1 holds %2, not the %3 that %4 rows need")
                       .arg(tagText(tag), valuesText(entry.count))
                       .arg(strips)
                       .arg(image.height));
    }
    const QList<quint32> offsets = integers(raw, Tag::StripOffsets, RawLimits::kMaxStrips);
    const QList<quint32> counts = integers(raw, Tag::StripByteCounts, RawLimits::kMaxStrips);

    const int sampleSize = image.bitsPerSample / 8;
    const qint64 rowBytes = qint64(image.width) * sampleSize;
    const auto rowsOf = [&](qint64 strip) { return qMin(stripRows, image.height - strip * stripRows); };
    for (qint64 strip = 0; strip < strips; ++strip) {
        const qint64 needed = rowBytes * rowsOf(strip);
        if (counts[strip] == 0)
            refuse(QStringLiteral("a raw strip of 0 bytes"));
        if (counts[strip] < needed)
            refuse(QStringLiteral("strip %1 holds %2, its rows need %3")
                       .arg(strip + 1)
                       .arg(countText(counts[strip], QStringLiteral("byte")))
                       .arg(needed));
    }
    cutAtFileEnd(image, offsets, stripRows, rowBytes);
    const qint64 total = rowBytes * image.height;
    if (!mCut && total > mSize)
        refuse(QStringLiteral("the raw strips claim more bytes than the file holds"));
    if (mCut && mCutRows && *mCutRows)
        (*mCutRows)(*mCut);

    if (!rows) {
        image.samples = QByteArray(total, Qt::Uninitialized);
        for (qint64 strip = 0; strip < strips; ++strip) {
            readSamples(offsets[strip], image.samples.data() + strip * stripRows * rowBytes, rowsOf(strip) * rowBytes,
                        sampleSize);
        }
        return;
    }
    // Bands of whole rows of at most kBandBytes (one row where a row is larger), top to bottom,
    // across strips: an image cut into a strip a row is counted in as few bands as one in a
    // single strip. Pieces of strips that follow each other in the file are read at once.
    const qint64 bandRows = qMax<qint64>(1, kBandBytes / rowBytes);
    QByteArray band;
    // Kept, the bands are read into the samples in place; the pointer is taken once, before the
    // rows' receiver can share the samples, and the rows it has been handed are never written again.
    char *kept = nullptr;
    if (keepSamples) {
        image.samples = QByteArray(total, Qt::Uninitialized);
        kept = image.samples.data();
    }
    for (qint64 first = 0; first < image.height; first += bandRows) {
        if (stop && (*stop)())
            refuse(kRawReadingStopped);
        const qint64 count = qMin(bandRows, image.height - first);
        if (!kept)
            band.resize(count * rowBytes);
        char *const bandData = kept ? kept + first * rowBytes : band.data();
        qint64 pieceStart = -1; // the file position of the piece not yet read, and its length
        qint64 pieceLength = 0;
        char *pieceData = bandData;
        for (qint64 row = first; row < first + count;) {
            const qint64 strip = row / stripRows;
            const qint64 rowInStrip = row - strip * stripRows;
            const qint64 rowsHere = qMin(rowsOf(strip) - rowInStrip, first + count - row);
            const qint64 position = offsets[strip] + rowInStrip * rowBytes;
            if (position != pieceStart + pieceLength) {
                if (pieceLength > 0)
                    readSamples(pieceStart, pieceData, pieceLength, sampleSize);
                pieceData += pieceLength;
                pieceStart = position;
                pieceLength = 0;
            }
            pieceLength += rowsHere * rowBytes;
            row += rowsHere;
        }
        readSamples(pieceStart, pieceData, pieceLength, sampleSize);
        (*rows)(image, int(first), int(count), bandData);
    }
}

void Decoder::cutAtFileEnd(RawImage &image, const QList<quint32> &offsets, qint64 stripRows, qint64 rowBytes)
{
    for (qint64 strip = 0; strip < offsets.size(); ++strip) {
        const qint64 rows = qMin(stripRows, image.height - strip * stripRows);
        if (offsets[strip] + rowBytes * rows <= mSize)
            continue;
        const QString refusal = QStringLiteral("strip %1 runs past the end of the file").arg(strip + 1);
        if (!mCutRows)
            refuse(refusal);
        // The whole rows of this strip in the file, below those of the strips above it; never
        // more rows than the file's bytes hold, should strips share their bytes.
        const qint64 inFile = offsets[strip] < mSize ? (mSize - offsets[strip]) / rowBytes : 0;
        const qint64 height = qMin(strip * stripRows + inFile, mSize / rowBytes);
        // Less than a row of 2 × 2 blocks of the counted area has nothing to show or count.
        if (height < image.area.y() + 2)
            refuse(refusal);
        mCut = RawCut{image.height, image.area, int(strip + 1), int(offsets.size())};
        image.height = int(height);
        const QRect held(0, 0, image.width, image.height);
        image.activeArea &= held;
        image.area &= held;
        return;
    }
}

RawImage Decoder::decode(const RawRows *rows, bool keepSamples, const RawStop *stop)
{
    const Directory raw = findRawDirectory();
    RawImage image;
    readLayout(raw, image);
    readArea(raw, image);
    readLevels(raw, image);
    readTable(raw, image);
    readColourTags(image);
    readStrips(raw, image, rows, keepSamples, stop);
    return image;
}

// Only for drawing the photosites: a colour tag the file holds damaged, or for other than
// three colours, is left out, never a reason to refuse the raw image.
void Decoder::readColourTags(RawImage &image)
{
    // An entry with too many values throws inside reals, one with too few fails the size test, and
    // a missing one gives an empty list; all end as an empty list here, so the refusal does not
    // leave this method.
    const auto numbersOf = [this](quint16 tag, qsizetype count) {
        try {
            const QList<double> numbers = reals(mIfd0, tag, quint32(count));
            const bool whole = numbers.size() == count
                && std::all_of(numbers.cbegin(), numbers.cend(), [](double n) { return std::isfinite(n); });
            return whole ? numbers : QList<double>();
        } catch (const Refusal &) {
            return QList<double>();
        }
    };
    // The optional is created only once all nine numbers are at hand, so a value in it is always a
    // full matrix.
    if (const QList<double> matrix = numbersOf(Tag::ColorMatrix1, 9); !matrix.isEmpty())
        std::copy(matrix.cbegin(), matrix.cend(), image.colorMatrix1.emplace().begin());
    if (const QList<double> neutral = numbersOf(Tag::AsShotNeutral, 3); !neutral.isEmpty())
        std::copy(neutral.cbegin(), neutral.cend(), image.asShotNeutral.emplace().begin());
}

} // namespace

// Gives either the image or the reason there is none: a refusal is thrown before the assignment,
// so the image then stays unset.
RawReading readRaw(QIODevice *file)
{
    RawReading reading;
    try {
        reading.image = Decoder(file).decode();
    } catch (const Refusal &refusal) {
        reading.error = refusal.reason;
    }
    return reading;
}

RawReading readRaw(QIODevice *file, const RawRows &rows, const RawStop &stop, const RawCutRows &cut)
{
    RawReading reading;
    Decoder decoder(file);
    if (cut)
        decoder.keepRowsAboveCut(&cut);
    try {
        reading.image = decoder.decode(&rows, true, &stop);
        reading.cut = decoder.cut();
    } catch (const Refusal &refusal) {
        reading.error = refusal.reason;
    }
    return reading;
}

QString readRawRows(QIODevice *file, RawImage *layout, const RawRows &rows, const RawStop &stop)
{
    try {
        *layout = Decoder(file).decode(&rows, false, stop ? &stop : nullptr);
    } catch (const Refusal &refusal) {
        return refusal.reason;
    }
    return QString();
}

RawReading readRawFile(const QByteArray &path)
{
    QFile file;
    const QString error = openRegularFile(&file, path);
    if (!error.isEmpty())
        return {std::nullopt, error, std::nullopt};
    return readRaw(&file);
}
