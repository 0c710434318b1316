/*
 * Lays out a DNG file in memory and hands it back as bytes. A directory needs the positions of the
 * blobs it points to, so blobs are appended first and their positions gathered in TiffEntry lists,
 * while a directory that must lie before its blobs is reserved early and filled in last. One
 * TiffBuffer carries the byte order and the growing bytes through the preview, raw and EXIF steps;
 * the maker note grows in a second one and is appended whole. setCameraSizeRaw() only fills in a
 * DngContents beforehand, and buildDngCutInRawStrip() relies on two runs of buildDng() giving the
 * same layout.
 */
#include "tests/common/dngbuilder.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

// The type of value decides how many bytes come out, two for quint16 and four for quint32, so
// callers must pass exactly the width they want.
template <typename Number> QByteArray encoded(Number value, QDataStream::ByteOrder order)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    // QDataStream writes big-endian unless told otherwise, so the order must be set before the
    // value goes in.
    stream.setByteOrder(order);
    stream << value;
    return out;
}

} // namespace

TiffBuffer::TiffBuffer(QDataStream::ByteOrder order)
    : mOrder(order)
{
}

QByteArray TiffBuffer::u16(quint16 value) const
{
    return encoded(value, mOrder);
}
QByteArray TiffBuffer::u32(quint32 value) const
{
    return encoded(value, mOrder);
}

// The SHORT 1 gives the bytes 01 00 00 00 and the number 1 in little-endian, but 00 01 00 00 and
// the number 65536 in big-endian. writeDirectory() encodes that number in the same order and so
// restores the bytes.
quint32 TiffBuffer::shortInValueField(quint16 value) const
{
    // The value field is read back as one 32-bit number in the same order, so the two bytes
    // of the SHORT must come first in the file whatever the order.
    return inValueField(u16(value));
}

quint32 TiffBuffer::inValueField(const QByteArray &bytes) const
{
    // Shorter input is filled up with zero bytes behind it, since the stream needs four bytes to
    // read a quint32; anything past the fourth byte is dropped.
    const QByteArray field = bytes.left(4) + QByteArray(4 - qMin<qsizetype>(4, bytes.size()), '\0');
    QDataStream stream(field);
    stream.setByteOrder(mOrder);
    quint32 number = 0;
    stream >> number;
    return number;
}

// Two SHORTs take four bytes and stay in the entry; three take six, are appended, and the entry
// holds their position instead. An empty list gives count 0 and value 0. Types other than BYTE and
// SHORT are written as 32-bit numbers.
TiffEntry TiffBuffer::numbersEntry(quint16 tag, quint16 type, const QList<quint32> &numbers)
{
    QByteArray bytes;
    for (const quint32 number : numbers)
        bytes += type == Tiff::Byte ? QByteArray(1, char(number))
            : type == Tiff::Short   ? u16(quint16(number))
                                    : u32(number);
    const quint32 value = bytes.size() <= 4 ? inValueField(bytes) : append(bytes);
    return {tag, type, quint32(numbers.size()), value};
}

quint32 TiffBuffer::append(const QByteArray &data)
{
    // The pad byte goes in before the position is taken, so it belongs to no blob. The buffer
    // itself can still end on an odd size after the last blob.
    if (mBytes.size() % 2)
        mBytes.append('\0');
    const quint32 position = size();
    mBytes.append(data);
    return position;
}

// Takes signed fractions too, as their two's complement bits cast to quint32; the entry's type
// tells a reader which they are.
quint32 TiffBuffer::appendRational(quint32 numerator, quint32 denominator)
{
    return append(u32(numerator) + u32(denominator));
}

quint32 TiffBuffer::appendDirectory(const QList<TiffEntry> &entries, quint32 link)
{
    const quint32 position = reserveDirectory(int(entries.size()));
    writeDirectory(position, entries, link);
    return position;
}

// Two bytes for the count, twelve for each entry and four for the link: one entry takes 18 bytes.
// The zero bytes hold the place, so that blobs appended afterwards lie behind the directory.
quint32 TiffBuffer::reserveDirectory(int entryCount)
{
    return append(QByteArray(2 + 12 * entryCount + 4, '\0'));
}

// Overwrites in place, so a reserved directory must get no more entries than it was reserved for,
// or the blobs behind it are destroyed. With fewer, the link follows the last entry directly and
// the rest of the room is left as it was.
void TiffBuffer::writeDirectory(quint32 position, const QList<TiffEntry> &entries, quint32 link)
{
    QByteArray directory = u16(quint16(entries.size()));
    for (const TiffEntry &entry : entries)
        directory += u16(entry.tag) + u16(entry.type) + u32(entry.count) + u32(entry.value);
    directory += u32(link);
    put(position, directory);
}

void TiffBuffer::put16(quint32 position, quint16 value)
{
    put(position, u16(value));
}
void TiffBuffer::put32(quint32 position, quint32 value)
{
    put(position, u32(value));
}

// On an empty buffer this makes the first eight bytes, so the next append() lands at position 8.
// On a filled one it replaces the first eight.
void TiffBuffer::writeHeader(quint32 firstDirectory, quint16 magic)
{
    const QByteArray mark = mOrder == QDataStream::LittleEndian ? "II" : "MM";
    put(0, mark + u16(magic) + u32(firstDirectory));
}

void TiffBuffer::put(quint32 position, const QByteArray &data)
{
    // Growing first makes the replaced range exist in full. replace() then swaps equal lengths, so
    // nothing behind the range moves and positions already handed out stay valid.
    if (mBytes.size() < qsizetype(position) + data.size())
        mBytes.resize(qsizetype(position) + data.size(), '\0');
    mBytes.replace(position, data.size(), data);
}

QImage defaultPreview(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Each channel is kept within a byte by the modulo: pixel (300, 10) gets red 44, green 10 and
    // blue 54.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    return image;
}

namespace {

// Packs three bytes per pixel with no padding between rows, so a 320 × 240 image gives 230400
// bytes. Reading through pixel() leaves out the alpha byte and any padding of QImage's scan lines.
QByteArray rgbStrip(const QImage &image)
{
    QByteArray strip;
    strip.reserve(3 * image.width() * image.height());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            strip.append(char(qRed(pixel)));
            strip.append(char(qGreen(pixel)));
            strip.append(char(qBlue(pixel)));
        }
    }
    return strip;
}

// The count includes the closing zero byte that appendText() adds, so "1.196" counts 6.
TiffEntry textEntry(TiffBuffer &file, quint16 tag, const QByteArray &text)
{
    return {tag, Tiff::Ascii, quint32(text.size() + 1), file.appendText(text)};
}

TiffEntry rationalEntry(TiffBuffer &file, quint16 tag, quint16 type, quint32 numerator, quint32 denominator)
{
    return {tag, type, 1, file.appendRational(numerator, denominator)};
}

TiffEntry shortEntry(const TiffBuffer &file, quint16 tag, quint16 value)
{
    return {tag, Tiff::Short, 1, file.shortInValueField(value)};
}

// The maker note as its own buffer: every offset inside it counts from its first byte, so it
// can be placed anywhere in the file.
QByteArray buildMakerNote(const DngContents &dng)
{
    TiffBuffer note(dng.byteOrder);
    // The length is given because the last of the eight bytes is zero, where a plain C string
    // would end. These bytes put the main directory at position 8 of the note.
    note.append(QByteArray("LEICA0\x03\0", 8));
    // Reserved ahead of its blobs because the positions of the four sub-directories are known only
    // once they have been appended.
    const quint32 directory = note.reserveDirectory(4);

    QList<TiffEntry> identity; // sub-directory 0x3100
    if (dng.serialNumber)
        identity << textEntry(note, LeicaTag::SerialNumber, *dng.serialNumber);
    if (dng.firmwareVersion)
        identity << textEntry(note, LeicaTag::FirmwareVersion, *dng.firmwareVersion);

    QList<TiffEntry> shot; // sub-directory 0x3400
    // Signed values keep their bit pattern in the cast: -50000 becomes 0xFFFF3CB0, which reads
    // back as -50000 under the SLong type.
    if (dng.cameraTemperature)
        shot << TiffEntry{LeicaTag::CameraTemperature, Tiff::SLong, 1, quint32(*dng.cameraTemperature)};
    if (dng.lensType)
        shot << TiffEntry{LeicaTag::LensType, Tiff::Long, 1, quint32(*dng.lensType)};
    if (dng.approximateFNumber)
        shot << rationalEntry(note, LeicaTag::ApproximateFNumber, Tiff::Rational, dng.approximateFNumber->first,
                              dng.approximateFNumber->second);
    if (dng.measuredLV)
        shot << TiffEntry{LeicaTag::MeasuredLV, Tiff::SLong, 1, quint32(*dng.measuredLV)};
    if (dng.externalSensorBrightness)
        shot << TiffEntry{LeicaTag::ExternalSensorBrightnessValue, Tiff::SLong, 1,
                          quint32(*dng.externalSensorBrightness)};

    // Sub-directories 0x3000 and 0x3900 hold values the reader does not take.
    const quint32 dir3000 = note.appendDirectory({{0x3001, Tiff::Short, 1, note.shortInValueField(1)}});
    // A sub-directory whose values are all unset is still written, with a count of 0, so the main
    // directory keeps its four entries.
    const quint32 dir3100 = note.appendDirectory(identity);
    const quint32 dir3400 = note.appendDirectory(shot);
    const quint32 dir3900 = note.appendDirectory({{0x3901, Tiff::Long, 1, 7}});
    // Each entry's count is its sub-directory's size in bytes, as the cameras write it.
    const auto size = [](const QList<TiffEntry> &entries) { return quint32(2 + 12 * entries.size() + 4); };
    // size({{}}) measures a list of one default entry, 2 + 12 + 4 = 18 bytes, which matches the
    // single entry in 0x3000 and 0x3900.
    note.writeDirectory(directory,
                        {{LeicaTag::SubDir3000, Tiff::Undefined, size({{}}), dir3000},
                         {LeicaTag::SubDir3100, Tiff::Undefined, size(identity), dir3100},
                         {LeicaTag::SubDir3400, Tiff::Undefined, size(shot), dir3400},
                         {LeicaTag::SubDir3900, Tiff::Undefined, size({{}}), dir3900}});
    return note.bytes();
}

// The codes from first to end (photosites counted row by row) as a strip holds them.
QByteArray sampleBytes(const RawContents &raw, const QList<quint16> &codes, qsizetype first, qsizetype end,
                       QDataStream::ByteOrder order)
{
    QByteArray bytes;
    const bool little = order == QDataStream::LittleEndian;
    for (qsizetype i = first; i < end; ++i) {
        const quint16 code = codes.at(i);
        // Only a depth of 8 is stored in one byte; every other depth takes two bytes per code,
        // unpacked. The code 0x1234 becomes 34 12 in little-endian and 12 34 in big-endian.
        if (raw.bitsPerSample == 8) {
            bytes.append(char(code));
        } else {
            bytes.append(char(little ? code & 0xFF : code >> 8));
            bytes.append(char(little ? code >> 8 : code & 0xFF));
        }
    }
    return bytes;
}

// The raw image directory and its strips; returns the directory's position.
quint32 appendRaw(TiffBuffer &file, const RawContents &raw)
{
    const QList<quint16> codes = raw.writtenCodes();
    const int rows = raw.rowsPerStrip > 0 ? raw.rowsPerStrip : raw.height;
    // Rounded up so that a shorter last strip counts: 6 rows at 4 per strip give 2 strips.
    const int strips = (raw.height + rows - 1) / rows;
    QList<int> order = raw.stripOrder;
    if (order.isEmpty()) {
        for (int strip = 0; strip < strips; ++strip)
            order << strip;
    }
    // Indexed by strip number, not by place in the file, so both lists stay in image order however
    // stripOrder shuffles the strips. A strip left out of stripOrder keeps offset 0 and count 0.
    QList<quint32> offsets(strips), counts(strips);
    for (const int strip : order) {
        const qsizetype first = qsizetype(strip) * rows * raw.width;
        // The last strip stops at the image's height. With width 8, height 6 and 4 rows per strip,
        // strip 0 holds codes 0 to 31 and strip 1 holds 32 to 47.
        const qsizetype end = qsizetype(qMin(raw.height, (strip + 1) * rows)) * raw.width;
        const QByteArray bytes = sampleBytes(raw, codes, first, end, file.byteOrder());
        offsets[strip] = file.append(bytes);
        counts[strip] = quint32(bytes.size());
    }

    QList<TiffEntry> entries{
        {0x00FE, Tiff::Long, 1, 0},
        {DngTag::ImageWidth, Tiff::Long, 1, quint32(raw.width)},
        {DngTag::ImageHeight, Tiff::Long, 1, quint32(raw.height)},
        shortEntry(file, DngTag::BitsPerSample, quint16(raw.bitsPerSample)),
        shortEntry(file, DngTag::Compression, 1),
        shortEntry(file, DngTag::Photometric, raw.photometric),
        file.numbersEntry(DngTag::StripOffsets, Tiff::Long, offsets),
        shortEntry(file, DngTag::SamplesPerPixel, 1),
    };
    if (raw.rowsPerStrip > 0)
        entries << TiffEntry{DngTag::RowsPerStrip, Tiff::Long, 1, quint32(raw.rowsPerStrip)};
    entries << file.numbersEntry(DngTag::StripByteCounts, Tiff::Long, counts);
    // The repeat is written as 2 × 2 whatever the list holds, so a pattern needs four values; as
    // four BYTEs they fit in the entry itself.
    if (!raw.cfaPattern.isEmpty()) {
        entries << file.numbersEntry(DngTag::CFARepeatPatternDim, Tiff::Short, {2, 2})
                << file.numbersEntry(DngTag::CFAPattern, Tiff::Byte, raw.cfaPattern);
    }
    if (!raw.table.isEmpty())
        entries << file.numbersEntry(DngTag::LinearizationTable, Tiff::Short,
                                     QList<quint32>(raw.table.cbegin(), raw.table.cend()));
    // Four values need their 2 × 2 repeat stated; a single value is written without it and holds
    // for the whole image.
    if (raw.black.size() == 4)
        entries << file.numbersEntry(DngTag::BlackLevelRepeatDim, Tiff::Short, {2, 2});
    if (!raw.black.isEmpty())
        entries << file.numbersEntry(DngTag::BlackLevel, Tiff::Long, raw.black);
    if (raw.white)
        entries << TiffEntry{DngTag::WhiteLevel, Tiff::Long, 1, *raw.white};
    if (raw.defaultCrop) {
        const QRect crop = *raw.defaultCrop;
        entries << file.numbersEntry(DngTag::DefaultCropOrigin, Tiff::Long, {quint32(crop.x()), quint32(crop.y())})
                << file.numbersEntry(DngTag::DefaultCropSize, Tiff::Long,
                                     {quint32(crop.width()), quint32(crop.height())});
    }
    if (raw.activeArea) {
        const QRect area = *raw.activeArea;
        // QRect's bottom() and right() name the last row and column inside, while the tag wants
        // the edges just past them. QRect(2, 1, 4, 3) is written as 1, 2, 4, 6.
        entries << file.numbersEntry(
            DngTag::ActiveArea, Tiff::Long,
            {quint32(area.top()), quint32(area.left()), quint32(area.bottom() + 1), quint32(area.right() + 1)});
    }
    for (const RawEntry &extra : raw.entries) {
        // Removing the tag first leaves at most one entry for it, so of two extras with the same
        // tag the later one wins. A blob the removed entry pointed to stays in the file, unused.
        entries.removeIf([&](const TiffEntry &entry) { return entry.tag == extra.tag; });
        // No numbers and no count means the tag is left out altogether; no numbers with a count
        // still writes an entry, with value 0.
        if (extra.numbers.isEmpty() && !extra.count)
            continue;
        TiffEntry entry = file.numbersEntry(extra.tag, extra.type, extra.numbers);
        if (extra.count)
            entry.count = *extra.count;
        entries << entry;
    }
    // TIFF wants directory entries in ascending tag order, and the extras were added at the end
    // whatever their tag.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TiffEntry &a, const TiffEntry &b) { return a.tag < b.tag; });
    return file.appendDirectory(entries);
}

} // namespace

// Given codes are returned as they are, so they must cover width × height; sampleBytes() indexes
// into them without checking. Generated codes wrap at the depth: with 8 bits, x = 200 and y = 20
// give 260 & 255 = 4.
QList<quint16> RawContents::writtenCodes() const
{
    if (!codes.isEmpty())
        return codes;
    QList<quint16> generated;
    const int mask = (1 << bitsPerSample) - 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            generated << quint16((x + 3 * y) & mask);
    return generated;
}

void setCameraSizeRaw(DngContents &dng, const QImage &scene)
{
    constexpr int kWidth = 5216;
    constexpr int kHeight = 3472;
    RawContents raw;
    raw.width = kWidth;
    raw.height = kHeight;
    raw.bitsPerSample = 8;
    raw.white = 16129;
    // Code 254 maps to 254 × 254 / 4 = 16129, exactly the white level.
    for (int code = 0; code < 256; ++code)
        raw.table << quint16(code * code / 4);
    // At half size each pixel covers one 2 × 2 block of photosites, so the four colours of a block
    // come from the same spot of the scene. The 32-bit format is needed because the scan lines are
    // read as QRgb below.
    const QImage blocks = scene.convertToFormat(QImage::Format_RGB32)
                              .scaled(kWidth / 2, kHeight / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The camera's white balance: red and blue photosites see less of a neutral scene.
    const double sensitivity[3] = {0.5, 1, 0.66};
    raw.codes.reserve(qsizetype(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(blocks.constScanLine(y / 2));
        for (int x = 0; x < kWidth; ++x) {
            const QRgb pixel = line[x / 2];
            // Even row and column give red, odd row and column blue, the mixed ones green, which
            // agrees with the default cfaPattern that raw keeps.
            const int colour = (y & 1) + (x & 1); // 0 red, 1 green, 2 blue
            const int level = colour == 0 ? qRed(pixel) : colour == 1 ? qGreen(pixel) : qBlue(pixel);
            const double linear = std::pow(level / 255.0, 2.2) * sensitivity[colour] * 1.6;
            // Inverts the table: value = code² / 4 gives code = 2 · √value. Full green has linear
            // 1.6 and would reach code 321, so it is held at 254, the code for white; full red has
            // linear 0.8 and gets 227.
            raw.codes << quint16(std::min(254.0, std::round(2 * std::sqrt(linear * 16129))));
        }
    }
    // buildDng() looks at rawStripBytes first, so this raw image is written only while that is 0.
    dng.raw = raw;
    dng.colorMatrix1 = {{836, 1000}, {-266, 1000}, {-107, 1000}, {-356, 1000}, {1173, 1000},
                        {215, 1000}, {-19, 1000},  {123, 1000},  {803, 1000}};
    // The neutral follows the sensitivities used above, 0.5, 1 and about 0.66, so that dividing by
    // it brings a grey scene back to grey.
    dng.asShotNeutral = {{1, 2}, {1, 1}, {2, 3}};
}

// IFD0 is reserved right behind the header, at the position 8 the header names, and written last,
// when the positions of the preview, raw, EXIF and colour blobs are known. Its entries are not
// sorted, so the steps below add them in ascending tag order and must go on doing so;
// extraIfd0Entries follow as given.
QByteArray buildDng(const DngContents &dng)
{
    TiffBuffer file(dng.byteOrder);
    file.writeHeader(8);

    QList<TiffEntry> ifd0;
    ifd0 << TiffEntry{0x00FE, Tiff::Long, 1, 1}; // NewSubFileType: reduced-resolution image
    // An upper bound, taken before the entries exist: at most 17 of those added below fall under
    // the 20, and the matrix, the neutral and the extras are counted apart. A new entry has to fit
    // in this number.
    const int ifd0Size
        = 20 + int(!dng.colorMatrix1.isEmpty()) + int(!dng.asShotNeutral.isEmpty()) + int(dng.extraIfd0Entries.size());
    const quint32 ifd0Position = file.reserveDirectory(ifd0Size);

    const QImage preview = dng.preview.isNull() ? defaultPreview() : dng.preview;
    const QByteArray strip = rgbStrip(preview);
    const quint32 stripPosition = file.append(strip);
    // Three SHORTs take six bytes, too many for the value field, so the entry points to them here.
    const quint32 bitsPerSample = file.append(file.u16(8) + file.u16(8) + file.u16(8));

    ifd0 << TiffEntry{DngTag::ImageWidth, Tiff::Long, 1, quint32(preview.width())}
         << TiffEntry{DngTag::ImageHeight, Tiff::Long, 1, quint32(preview.height())}
         << TiffEntry{DngTag::BitsPerSample, Tiff::Short, 3, bitsPerSample} << shortEntry(file, DngTag::Compression, 1)
         << shortEntry(file, DngTag::Photometric, 2);
    if (dng.make)
        ifd0 << textEntry(file, DngTag::Make, *dng.make);
    if (dng.model)
        ifd0 << textEntry(file, DngTag::Model, *dng.model);
    ifd0 << TiffEntry{DngTag::StripOffsets, Tiff::Long, 1, stripPosition};
    if (dng.orientation)
        ifd0 << shortEntry(file, DngTag::Orientation, *dng.orientation);
    ifd0 << shortEntry(file, DngTag::SamplesPerPixel, 3)
         << TiffEntry{0x0116, Tiff::Long, 1, quint32(preview.height())} // RowsPerStrip
         << TiffEntry{DngTag::StripByteCounts, Tiff::Long, 1, quint32(strip.size())};
    if (dng.software)
        ifd0 << textEntry(file, DngTag::Software, *dng.software);

    // Takes precedence over raw. The strip is filler of the requested length, which need not match
    // the width and height written beside it.
    if (dng.rawStripBytes > 0) {
        const quint32 rawPosition = file.append(QByteArray(qsizetype(dng.rawStripBytes), '\x5a'));
        const quint32 rawDirectory
            = file.appendDirectory({{0x00FE, Tiff::Long, 1, 0},
                                    {DngTag::ImageWidth, Tiff::Long, 1, 5212},
                                    {DngTag::ImageHeight, Tiff::Long, 1, 3472},
                                    {DngTag::StripOffsets, Tiff::Long, 1, rawPosition},
                                    {DngTag::StripByteCounts, Tiff::Long, 1, dng.rawStripBytes}});
        ifd0 << TiffEntry{DngTag::SubIFDs, Tiff::Long, 1, rawDirectory};
    } else if (dng.raw) {
        ifd0 << TiffEntry{DngTag::SubIFDs, Tiff::Long, 1, appendRaw(file, *dng.raw)};
    }

    // Without EXIF the maker note and the image ID are left out too, as they are reached only
    // through this directory.
    if (dng.withExif) {
        QList<TiffEntry> exif;
        if (dng.exposureTime)
            exif << rationalEntry(file, DngTag::ExposureTime, Tiff::Rational, dng.exposureTime->first,
                                  dng.exposureTime->second);
        if (dng.exposureProgram)
            exif << shortEntry(file, DngTag::ExposureProgram, *dng.exposureProgram);
        if (dng.iso)
            exif << shortEntry(file, DngTag::ISO, *dng.iso);
        if (dng.dateTimeOriginal)
            exif << textEntry(file, DngTag::DateTimeOriginal, *dng.dateTimeOriginal);
        // The signed pair passes through as bits: the default -2/3 is stored as 0xFFFFFFFE and 3,
        // and SRational marks it as signed.
        if (dng.exposureCompensation)
            exif << rationalEntry(file, DngTag::ExposureCompensation, Tiff::SRational,
                                  quint32(dng.exposureCompensation->first), quint32(dng.exposureCompensation->second));
        if (dng.meteringMode)
            exif << shortEntry(file, DngTag::MeteringMode, *dng.meteringMode);
        if (dng.focalLength)
            exif << rationalEntry(file, DngTag::FocalLength, Tiff::Rational, dng.focalLength->first,
                                  dng.focalLength->second);
        if (dng.withMakerNote) {
            // Can be appended as one blob because its offsets count from its own start; a given
            // makerNote goes in byte for byte.
            const QByteArray note = dng.makerNote ? *dng.makerNote : buildMakerNote(dng);
            exif << TiffEntry{DngTag::MakerNotes, Tiff::Undefined, quint32(note.size()), file.append(note)};
        }
        if (dng.imageUniqueID)
            exif << textEntry(file, DngTag::ImageUniqueID, *dng.imageUniqueID);
        exif << dng.extraExifEntries;
        ifd0 << TiffEntry{DngTag::ExifOffset, Tiff::Long, 1, file.appendDirectory(exif)};
    }

    // Both numbers come out as the bytes 1, 1, 0, 0: the entry holds four BYTEs, which must not
    // change with the byte order.
    ifd0 << TiffEntry{DngTag::DNGVersion, Tiff::Byte, 4,
                      dng.byteOrder == QDataStream::LittleEndian ? 0x00000101u : 0x01010000u};
    // Generic because the matrix has signed pairs and the neutral unsigned ones. Each pair takes
    // eight bytes, so the nine of the matrix make a blob of 72.
    const auto rationals = [&file](quint16 tag, quint16 type, const auto &numbers) {
        QByteArray bytes;
        for (const auto &[numerator, denominator] : numbers)
            bytes += file.u32(quint32(numerator)) + file.u32(quint32(denominator));
        return TiffEntry{tag, type, quint32(numbers.size()), file.append(bytes)};
    };
    if (!dng.colorMatrix1.isEmpty())
        ifd0 << rationals(DngTag::ColorMatrix1, Tiff::SRational, dng.colorMatrix1);
    if (!dng.asShotNeutral.isEmpty())
        ifd0 << rationals(DngTag::AsShotNeutral, Tiff::Rational, dng.asShotNeutral);
    ifd0 << dng.extraIfd0Entries;
    // The directory holds exactly the entries listed; reserved room it does not use stays
    // as zero bytes behind its link.
    Q_ASSERT(ifd0.size() <= ifd0Size);
    file.writeDirectory(ifd0Position, ifd0, 0);
    return file.bytes();
}

QByteArray buildDngCutInRawStrip(const DngContents &dng, int rowsKept)
{
    Q_ASSERT(dng.raw && dng.raw->rowsPerStrip == 0 && rowsKept < dng.raw->height);
    // Built twice, the second time with the strip's offset at the first one's (even) end, where
    // the strip is written again: a single offset lies in its entry, so nothing else moves.
    const QByteArray whole = buildDng(dng);
    const qsizetype end = whole.size() + whole.size() % 2;
    DngContents moved = dng;
    // Appended last so that it wins over any earlier StripOffsets entry in the list. The strip at
    // its old place stays in the file, but no entry points to it any more.
    moved.raw->entries.append({DngTag::StripOffsets, Tiff::Long, {quint32(end)}});
    QByteArray cut = buildDng(moved);
    Q_ASSERT(cut.size() == whole.size());
    // Adds the pad byte when the size is odd, so that the strip begins exactly at the offset
    // written above.
    cut.resize(end, '\0');
    const RawContents &raw = *dng.raw;
    // Counted in codes, not bytes: at width 8 with 2 rows kept, 2 × 8 + 4 = 20 codes, or 40 bytes
    // at 16 bits. The builder's StripByteCounts still states the full strip, so the file ends
    // before the strip does.
    const qsizetype kept = qsizetype(rowsKept) * raw.width + raw.width / 2;
    return cut + sampleBytes(raw, raw.writtenCodes(), 0, kept, dng.byteOrder);
}

QString writeFile(const QString &dir, const QString &name, const QByteArray &data)
{
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    // Opening with WriteOnly empties an existing file of that name; the directory itself must
    // already exist. A failed open or a short write ends the program through qFatal(), so a caller
    // need not check the returned path.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write test file %s", qPrintable(path));
    return path;
}
