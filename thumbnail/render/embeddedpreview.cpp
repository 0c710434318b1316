/*
 * Walks the directories of a TIFF-structured file, lists those that describe a picture it can
 * decode, and turns a listed one into an image. TiffReader fetches the header, directories and
 * values, and previewOf judges each directory by them. The list holds only offsets and lengths, so
 * decodeEmbeddedPreview has to be given the same file again. It relies on the limits and bounds
 * that previewOf has already checked, and should be given only descriptions that come from there.
 */
#include "thumbnail/render/embeddedpreview.h"

#include "reader/tiffformat.h"
#include "thumbnail/thumbnaillimits.h"

#include <QBuffer>
#include <QIODevice>
#include <QImageReader>
#include <QSet>
#include <QtEndian>

#include <cmath>

namespace {

using TiffFormat::kEntrySize;
namespace Tag = TiffFormat::Tag;

namespace Compression {
// The TIFF Compression values handled here; a directory with any other is left out.
enum : quint32 { None = 1, OldJpeg = 6, Jpeg = 7 };
}

constexpr quint32 kPhotometricRgb = 2;
constexpr quint32 kSubfileRaw = 0; // the full-resolution image: in a DNG, the raw data

// One directory entry with its numbers already in the machine's byte order. field is still in the
// file's order and points into the storage that readDirectory filled, so an entry is good only
// until that storage is changed or reused.
struct Entry
{
    quint16 tag;
    quint16 type;
    quint32 count;
    const uchar *field;
};

// Reads numbers out of a TIFF file of either byte order; every read is checked against the
// file's size, and a failed one gives nothing.
class TiffReader
{
public:
    explicit TiffReader(QIODevice *file)
        : mFile(file)
        , mSize(file->size())
    {
    }

    // Has to succeed before directories or values are read, as it sets the byte order for them.
    // *firstDirectory may be written even where the result is false.
    bool readHeader(quint32 *firstDirectory)
    {
        const QByteArray header = read(0, 8);
        if (header.size() != 8)
            return false;
        const auto *p = reinterpret_cast<const uchar *>(header.constData());
        // Each mark is one byte twice, "II" or "MM", so it reads the same in either byte order and
        // can be tested before the order is known.
        const quint16 mark = qFromLittleEndian<quint16>(p);
        if (mark != TiffFormat::kLittleEndianMark && mark != TiffFormat::kBigEndianMark)
            return false;
        mLittle = mark == TiffFormat::kLittleEndianMark;
        *firstDirectory = u32(p + 4);
        return u16(p + 2) == TiffFormat::kMagic;
    }

    // The directory's entries (their bytes in *storage) and its link; false where it does not
    // lie whole in the file.
    bool readDirectory(quint32 position, QByteArray *storage, QList<Entry> *entries, quint32 *link)
    {
        // A directory is a count of two bytes, the entries, and a link of four bytes to the next
        // directory. On false, *entries may still hold those of an earlier call, whose bytes are
        // gone.
        const QByteArray countBytes = read(position, 2);
        if (countBytes.size() != 2)
            return false;
        const int count = u16(reinterpret_cast<const uchar *>(countBytes.constData()));
        if (count > ThumbnailLimits::kMaxEntries)
            return false;
        *storage = read(qint64(position) + 2, count * kEntrySize + 4);
        if (storage->size() != count * kEntrySize + 4)
            return false;
        const auto *p = reinterpret_cast<const uchar *>(storage->constData());
        entries->clear();
        for (int i = 0; i < count; ++i, p += kEntrySize)
            entries->append(Entry{u16(p), u16(p + 2), u32(p + 4), p + 8});
        *link = u32(p);
        return true;
    }

    // The whole numbers of an entry (BYTE, SHORT, LONG or IFD), at most maxCount of them; empty
    // where the entry is missing, of another type, or lies outside the file.
    QList<quint32> integers(const QList<Entry> &entries, quint16 tag, quint32 maxCount)
    {
        const auto found
            = std::find_if(entries.cbegin(), entries.cend(), [tag](const Entry &e) { return e.tag == tag; });
        // An entry with more than maxCount values gives none at all, not its first maxCount.
        if (found == entries.cend() || found->count == 0 || found->count > maxCount)
            return {};
        const int size = found->type == 1 ? 1 : found->type == 3 ? 2 : (found->type == 4 || found->type == 13) ? 4 : 0;
        if (size == 0)
            return {};
        // Reckoned in 64 bits, as a count from the file times 4 can exceed 32.
        const qint64 length = qint64(size) * found->count;
        // Values of up to four bytes stand in the entry itself; longer ones lie where the field
        // points. Two SHORTs fit, while the three of BitsPerSample take 6 bytes and are read from
        // their offset.
        QByteArray bytes = length <= 4 ? QByteArray(reinterpret_cast<const char *>(found->field), int(length))
                                       : read(u32(found->field), length);
        if (bytes.size() != length)
            return {};
        QList<quint32> numbers(found->count);
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
        for (quint32 i = 0; i < found->count; ++i, p += size)
            numbers[i] = size == 1 ? *p : size == 2 ? u16(p) : u32(p);
        return numbers;
    }

    // The fallback also stands in for an entry of another type or with more than one value.
    quint32 integer(const QList<Entry> &entries, quint16 tag, quint32 fallback)
    {
        const QList<quint32> numbers = integers(entries, tag, 1);
        return numbers.isEmpty() ? fallback : numbers.first();
    }

    // length bytes at position; fewer where the file ends or cannot be read.
    QByteArray read(qint64 position, qint64 length)
    {
        // The length is compared with what is left after position, because a sum of the two could
        // overflow. A range that reaches past the end gives nothing, not the part that exists.
        if (position < 0 || length < 0 || position > mSize || length > mSize - position || !mFile->seek(position))
            return {};
        return mFile->read(length);
    }

    qint64 size() const { return mSize; }

private:
    quint16 u16(const uchar *p) const { return mLittle ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p); }
    quint32 u32(const uchar *p) const { return mLittle ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p); }

    QIODevice *mFile;
    qint64 mSize;
    bool mLittle = true;
};

// Whether every one of the strips lies in the file.
bool insideFile(const QList<quint32> &offsets, const QList<quint32> &counts, qint64 fileSize)
{
    if (offsets.isEmpty() || offsets.size() != counts.size())
        return false;
    // The offset is tested first, so the subtraction cannot go below zero. In a file of 1000
    // bytes, a strip at 900 may have 100 bytes but not 101.
    for (qsizetype i = 0; i < offsets.size(); ++i)
        if (counts[i] == 0 || offsets[i] > fileSize || counts[i] > fileSize - offsets[i])
            return false;
    return true;
}

// The preview a directory describes, if the thumbnailer can decode it.
std::optional<EmbeddedPreview> previewOf(TiffReader &tiff, const QList<Entry> &entries)
{
    // A directory without NewSubfileType gets the fallback of 1 and is still considered; a tiled
    // one is refused, as only strips are decoded.
    if (tiff.integer(entries, Tag::NewSubfileType, kSubfileRaw + 1) == kSubfileRaw
        || !tiff.integers(entries, Tag::TileWidth, 1).isEmpty())
        return std::nullopt;
    EmbeddedPreview preview;
    // Capped so that a huge value does not turn negative as an int. A missing side becomes 0,
    // which rules out RGB strips but not a JPEG, whose true size is read from its stream.
    preview.size = QSize(int(qMin<quint32>(tiff.integer(entries, Tag::ImageWidth, 0), INT_MAX)),
                         int(qMin<quint32>(tiff.integer(entries, Tag::ImageHeight, 0), INT_MAX)));
    const quint32 compression = tiff.integer(entries, Tag::Compression, Compression::None);
    constexpr quint32 kMaxStrips = 1 << 16;
    preview.offsets = tiff.integers(entries, Tag::StripOffsets, kMaxStrips);
    preview.byteCounts = tiff.integers(entries, Tag::StripByteCounts, kMaxStrips);

    if (compression == Compression::None) {
        // A product of two ints may need 64 bits, and the pixel limit has to see it whole.
        const qint64 pixels = qint64(preview.size.width()) * preview.size.height();
        if (preview.size.isEmpty() || pixels > ThumbnailLimits::kMaxRgbPixels
            || tiff.integer(entries, Tag::Photometric, 0) != kPhotometricRgb
            || tiff.integer(entries, Tag::SamplesPerPixel, 1) != 3
            || tiff.integers(entries, Tag::BitsPerSample, 3) != QList<quint32>{8, 8, 8}
            || tiff.integer(entries, Tag::PlanarConfiguration, 1) != 1
            || !insideFile(preview.offsets, preview.byteCounts, tiff.size()))
            return std::nullopt;
        qint64 bytes = 0;
        for (const quint32 count : preview.byteCounts)
            bytes += count;
        // The strips together must hold three bytes for each pixel: 160 × 120 needs 57,600. More
        // is accepted, and the surplus is not read.
        if (bytes < pixels * 3)
            return std::nullopt;
        preview.kind = EmbeddedPreview::Kind::RgbStrips;
        return preview;
    }
    if (compression != Compression::Jpeg && compression != Compression::OldJpeg)
        return std::nullopt;
    // A JPEG stream in one strip, or where the old form's JPEGInterchangeFormat puts it.
    if (preview.offsets.size() != 1) {
        preview.offsets = tiff.integers(entries, Tag::JpegInterchangeFormat, 1);
        preview.byteCounts = tiff.integers(entries, Tag::JpegInterchangeFormatLength, 1);
    }
    // The length is limited because decodeEmbeddedPreview takes the whole stream into memory.
    if (preview.offsets.size() != 1 || !insideFile(preview.offsets, preview.byteCounts, tiff.size())
        || preview.byteCounts.first() > ThumbnailLimits::kMaxJpegBytes)
        return std::nullopt;
    preview.kind = EmbeddedPreview::Kind::Jpeg;
    return preview;
}

} // namespace

EmbeddedPreviews findEmbeddedPreviews(QIODevice *file)
{
    EmbeddedPreviews found;
    TiffReader tiff(file);
    quint32 first = 0;
    if (!tiff.readHeader(&first))
        return found;
    // IFD0 and its chain, and the directories IFD0's SubIFDs name; each once.
    QList<quint32> pending{first};
    // Links may lead back to an earlier directory; remembering each position ends such a loop and
    // also counts towards the limit on directories.
    QSet<quint32> seen;
    bool ifd0 = true;
    QByteArray storage;
    QList<Entry> entries;
    while (!pending.isEmpty() && seen.size() < ThumbnailLimits::kMaxDirectories) {
        // A position of 0 is TIFF's mark for the end of a chain.
        const quint32 position = pending.takeFirst();
        if (position == 0 || seen.contains(position))
            continue;
        seen.insert(position);
        quint32 link = 0;
        if (!tiff.readDirectory(position, &storage, &entries, &link))
            continue;
        // Orientation and SubIFDs are taken from IFD0 alone. If IFD0 cannot be read, nothing is
        // pending and the loop ends.
        if (ifd0) {
            found.orientation = quint16(qMin<quint32>(tiff.integer(entries, Tag::Orientation, 1), 0xFFFF));
            pending += tiff.integers(entries, Tag::SubIFDs, ThumbnailLimits::kMaxDirectories);
            ifd0 = false;
        }
        // The links of SubIFDs are followed as well as those of IFD0's chain.
        pending.append(link);
        if (const std::optional<EmbeddedPreview> preview = previewOf(tiff, entries))
            found.previews.append(*preview);
    }
    return found;
}

QImage decodeEmbeddedPreview(QIODevice *file, const EmbeddedPreview &preview, int longestSide, QString *error)
{
    // No header is read here, so the byte order is not known; only read(), which does not
    // interpret bytes, may be used on this reader.
    TiffReader tiff(file);
    // RGB strips are returned at their full size; longestSide matters only for a JPEG.
    if (preview.kind == EmbeddedPreview::Kind::RgbStrips) {
        QImage image(preview.size, QImage::Format_RGB888);
        if (image.isNull()) {
            *error = QStringLiteral("no memory for a preview of %1 × %2")
                         .arg(preview.size.width())
                         .arg(preview.size.height());
            return {};
        }
        // The strips' bytes follow one another, row after row, three a pixel.
        const qint64 rowBytes = qint64(preview.size.width()) * 3;
        qint64 done = 0;
        const qint64 total = rowBytes * preview.size.height();
        QByteArray pixels;
        pixels.reserve(total);
        // The last strip is cut to what is still missing, so pixels never grows beyond total.
        for (qsizetype i = 0; i < preview.offsets.size() && pixels.size() < total; ++i) {
            const QByteArray strip
                = tiff.read(preview.offsets[i], qMin<qint64>(preview.byteCounts[i], total - pixels.size()));
            if (strip.isEmpty())
                break;
            pixels += strip;
        }
        if (pixels.size() < total) {
            *error = QStringLiteral("the preview's strips end early");
            return {};
        }
        // Copied line by line, because QImage pads its lines to four bytes while the strips have
        // no gaps.
        for (int y = 0; y < preview.size.height(); ++y, done += rowBytes)
            memcpy(image.scanLine(y), pixels.constData() + done, size_t(rowBytes));
        return image;
    }

    QByteArray stream = tiff.read(preview.offsets.first(), preview.byteCounts.first());
    QBuffer buffer(&stream);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // The size comes from the JPEG's own header, before any pixels are decoded, so an oversized
    // picture is refused without memory being taken for it.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > ThumbnailLimits::kMaxJpegSide
        || size.height() > ThumbnailLimits::kMaxJpegSide) {
        *error = QStringLiteral("the JPEG preview cannot be read: %1").arg(reader.errorString());
        return {};
    }
    // Decoded at a scale of 1/2, 1/4 or 1/8 where that still gives longestSide.
    int scale = 1;
    // For 1600 × 1200 and a longestSide of 512, half gives 800 and is taken; a quarter would give
    // 400, so the scale stays at 2.
    while (scale < 8 && std::max(size.width(), size.height()) / (scale * 2) >= longestSide)
        scale *= 2;
    // Rounded up, so 1601 at 1/2 becomes 801 and a very narrow side does not fall to 0.
    if (scale > 1)
        reader.setScaledSize(QSize((size.width() + scale - 1) / scale, (size.height() + scale - 1) / scale));
    QImage image = reader.read();
    if (image.isNull())
        *error = QStringLiteral("the JPEG preview cannot be read: %1").arg(reader.errorString());
    return image;
}
