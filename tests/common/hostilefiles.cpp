#include "hostilefiles.h"

#include "dngbuilder.h"

#include <QtEndian>

namespace {

constexpr quint32 kIfd0 = 8;
constexpr int kMaxCount = 65535;
constexpr quint16 kUnknownTag = 0x9999;

quint16 number16At(const QByteArray &file, QDataStream::ByteOrder order, quint32 position)
{
    const auto *p = reinterpret_cast<const uchar *>(file.constData()) + position;
    return order == QDataStream::LittleEndian ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
}

// A buffer holding an M9 file as the builder writes it, with the positions of its parts.
struct CameraFile
{
    explicit CameraFile(QDataStream::ByteOrder order, DngSpec spec = DngSpec()) : buffer(order)
    {
        spec.byteOrder = order;
        buffer.bytes() = buildDng(spec);
        exif = number32At(buffer.bytes(), order, valueFieldPosition(buffer.bytes(), order, kIfd0, DngTag::ExifOffset));
        makerNote = number32At(buffer.bytes(), order, valueFieldPosition(buffer.bytes(), order, exif, DngTag::MakerNotes));
    }
    quint32 linkPosition(quint32 directory) const
    {
        return directory + 2 + 12 * number16At(buffer.bytes(), buffer.byteOrder(), directory);
    }

    TiffBuffer buffer;
    quint32 exif = 0;
    quint32 makerNote = 0;
};

// The header and a first directory of count entries: the Model entry first, then the
// entries that entryAt gives for the others.
template <typename EntryAt>
TiffBuffer bigDirectoryFile(QDataStream::ByteOrder order, EntryAt entryAt, int count = kMaxCount)
{
    TiffBuffer file(order);
    file.writeHeader(kIfd0);
    const quint32 directory = file.reserveDirectory(count);
    QList<TiffEntry> entries;
    entries.reserve(count);
    entries << TiffEntry{DngTag::Model, Tiff::Ascii, 18, file.appendText("M9 Digital Camera")};
    for (int i = 1; i < count; ++i)
        entries << entryAt(file, i);
    file.writeDirectory(directory, entries);
    return file;
}

TiffEntry unknownEntry(TiffBuffer &, int i) { return {kUnknownTag, Tiff::Long, 1, quint32(i)}; }

} // namespace

QByteArray textRunFile(QDataStream::ByteOrder order, int runLength, int step)
{
    quint32 run = 0;
    TiffBuffer file = bigDirectoryFile(order, [&](TiffBuffer &buffer, int i) {
        if (run == 0)
            run = buffer.append(QByteArray(runLength, 'A'));
        return TiffEntry{DngTag::Make, Tiff::Ascii, 1, run + quint32(i) * quint32(step)};
    });
    return file.bytes();
}

quint32 number32At(const QByteArray &file, QDataStream::ByteOrder order, quint32 position)
{
    const auto *p = reinterpret_cast<const uchar *>(file.constData()) + position;
    return order == QDataStream::LittleEndian ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
}

quint32 valueFieldPosition(const QByteArray &file, QDataStream::ByteOrder order, quint32 directory, quint16 tag, int nth)
{
    const int count = number16At(file, order, directory);
    for (int i = 0; i < count; ++i) {
        const quint32 entry = directory + 2 + 12 * i;
        if (number16At(file, order, entry) == tag && nth-- == 0)
            return entry + 8;
    }
    return 0;
}

QList<HostileFile> hostileFiles(QDataStream::ByteOrder order)
{
    QList<HostileFile> files;

    { // The chain's first directory links to itself.
        CameraFile file(order);
        file.buffer.put32(file.linkPosition(kIfd0), kIfd0);
        files.append({"chain links to itself", file.buffer.bytes(), true});
    }
    { // A → B → A.
        CameraFile file(order);
        const quint32 second = file.buffer.appendDirectory({{kUnknownTag, Tiff::Long, 1, 0}}, kIfd0);
        file.buffer.put32(file.linkPosition(kIfd0), second);
        files.append({"chain cycle of two", file.buffer.bytes(), true});
    }
    { // The EXIF directory holds an ExifOffset entry pointing at itself, and one at IFD0.
        DngSpec spec;
        spec.extraExifEntries = {{DngTag::ExifOffset, Tiff::Long, 1, 0}, {DngTag::ExifOffset, Tiff::Long, 1, kIfd0}};
        CameraFile file(order, spec);
        file.buffer.put32(valueFieldPosition(file.buffer.bytes(), order, file.exif, DngTag::ExifOffset), file.exif);
        files.append({"ExifOffset loops", file.buffer.bytes(), true});
    }
    { // All four maker-note entries point at the maker note itself.
        CameraFile file(order);
        for (int i = 0; i < 4; ++i)
            file.buffer.put32(file.makerNote + 18 + 12 * i, 0);
        files.append({"maker-note sub-directories at the maker note", file.buffer.bytes(), true});
    }
    files.append({"65535-entry directory", bigDirectoryFile(order, unknownEntry).bytes(), true});
    files.append({"65535 texts in a run without zero byte", textRunFile(order, 4 * 1024 * 1024, 61), true});
    { // A preview claim of 65535 × 65535 pixels with a 4 GB strip.
        DngSpec spec;
        spec.extraIfd0Entries = {{DngTag::ImageWidth, Tiff::Long, 1, 65535},
                                 {DngTag::ImageHeight, Tiff::Long, 1, 65535},
                                 {DngTag::StripByteCounts, Tiff::Long, 1, 0xFFFFFFFFu}};
        files.append({"65535 x 65535 preview", CameraFile(order, spec).buffer.bytes(), true});
    }
    { // The strip lies beyond the end of the file.
        DngSpec spec;
        spec.extraIfd0Entries = {{DngTag::StripOffsets, Tiff::Long, 1, 0xFFFFFF00u}};
        files.append({"strip beyond the file", CameraFile(order, spec).buffer.bytes(), true});
    }
    { // 65534 ExifOffset entries point at one 65535-entry directory.
        quint32 exif = 0;
        TiffBuffer file = bigDirectoryFile(order, [&exif](TiffBuffer &buffer, int) {
            if (exif == 0) {
                QList<TiffEntry> entries(kMaxCount, TiffEntry{DngTag::ISO, Tiff::Short, 1, buffer.shortInValueField(160)});
                exif = buffer.appendDirectory(entries);
            }
            return TiffEntry{DngTag::ExifOffset, Tiff::Long, 1, exif};
        });
        files.append({"65534 ExifOffset entries to one big directory", file.bytes(), true});
    }
    { // 65534 MakerNotes entries point at one maker note of 65535 entries.
        quint32 note = 0;
        TiffBuffer file = bigDirectoryFile(order, [&note](TiffBuffer &buffer, int) {
            if (note == 0) {
                note = buffer.append(QByteArray("LEICA0\x03\0", 8));
                QList<TiffEntry> entries(kMaxCount, TiffEntry{0x3400, Tiff::Undefined, 1, 8});
                buffer.appendDirectory(entries);
            }
            return TiffEntry{DngTag::MakerNotes, Tiff::Undefined, 1, note};
        });
        files.append({"65534 MakerNotes entries to one big maker note", file.bytes(), true});
    }
    { // 4096 directories of 65535 entries each, one starting every 4 bytes, chained.
        constexpr int kDirectories = 4096;
        TiffBuffer file(order);
        file.writeHeader(kIfd0);
        file.bytes().append(QByteArray(2 + 12 * kMaxCount + 4 * kDirectories + 4, '\xFF'));
        const quint32 firstLink = kIfd0 + 2 + 12 * kMaxCount;
        for (int k = 0; k < kDirectories; ++k)
            file.put32(firstLink + 4 * k, k + 1 < kDirectories ? kIfd0 + 4 * (k + 1) : 0);
        files.append({"overlapping chained directories", file.bytes(), false});
    }
    { // 4096 EXIF directories, each pointing at the next.
        TiffBuffer file(order);
        file.writeHeader(kIfd0);
        constexpr int kDepth = 4096;
        const quint32 first = file.size();
        for (int k = 0; k < kDepth; ++k)
            file.appendDirectory({{DngTag::ExifOffset, Tiff::Long, 1, k + 1 < kDepth ? first + 18 * (k + 1) : 0}});
        files.append({"deeply nested EXIF directories", file.bytes(), false});
    }
    return files;
}
