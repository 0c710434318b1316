#include "tests/common/hostilefiles.h"

#include "reader/readerlimits.h"
#include "tests/common/dngbuilder.h"

#include <QtEndian>

namespace {

constexpr quint32 kIfd0 = 8;
constexpr int kMaxCount = 65535;
constexpr quint16 kUnknownTag = 0x9999;

// How big the traps are made.
struct Scale
{
    int present; // entries a big directory or maker note holds; it claims kMaxCount
    int textRun; // bytes of the run without a zero byte
    int textStep; // bytes between the places the texts start at
    int chained; // overlapping chained directories
    int depth; // nested EXIF directories
    int longChain; // small directories chained one after another
    int subIfds; // raw image directories named; the list claims a million
    QImage preview; // of the camera files; a null image gives the builder's 320 × 240

    static Scale of(HostileSize size)
    {
        if (size == HostileSize::Full)
            return {kMaxCount, 4 * 1024 * 1024, 61, 4096, 4096, 500000, 1000000, QImage()};
        return {512, 16 * 1024, 31, 64, 1024, 256, 4096, defaultPreview(16, 12)};
    }
};

// A buffer holding an M9 file as the builder writes it, with the positions of its parts.
struct CameraFile
{
    CameraFile(QDataStream::ByteOrder order, const Scale &scale, DngContents dng = DngContents())
        : buffer(order)
    {
        dng.byteOrder = order;
        dng.preview = scale.preview;
        buffer.bytes() = buildDng(dng);
        exif = value(kIfd0, DngTag::ExifOffset);
        makerNote = value(exif, DngTag::MakerNotes);
    }
    // The value field of the first entry with the tag in the directory at directory.
    quint32 value(quint32 directory, quint16 tag) const
    {
        const QDataStream::ByteOrder order = buffer.byteOrder();
        return number32At(buffer.bytes(), order, valueFieldPosition(buffer.bytes(), order, directory, tag));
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
template <typename EntryAt> TiffBuffer bigDirectoryFile(QDataStream::ByteOrder order, EntryAt entryAt, int count)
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

TiffEntry unknownEntry(TiffBuffer &, int i)
{
    return {kUnknownTag, Tiff::Long, 1, quint32(i)};
}

// A directory of scale.present copies of entry that claims kMaxCount entries; appended last,
// the entries it does not hold lie beyond the end of the file.
quint32 appendClaimingDirectory(TiffBuffer &file, const Scale &scale, const TiffEntry &entry)
{
    const quint32 directory = file.appendDirectory(QList<TiffEntry>(scale.present, entry));
    file.put16(directory, quint16(kMaxCount));
    return directory;
}

} // namespace

QByteArray textRunFile(QDataStream::ByteOrder order, int runLength, int step, int entries)
{
    quint32 run = 0;
    TiffBuffer file = bigDirectoryFile(
        order,
        [&](TiffBuffer &buffer, int i) {
            if (run == 0)
                run = buffer.append(QByteArray(runLength, 'A'));
            return TiffEntry{DngTag::Make, Tiff::Ascii, 1, run + quint32(i) * quint32(step)};
        },
        entries);
    return file.bytes();
}

quint16 number16At(const QByteArray &file, QDataStream::ByteOrder order, quint32 position)
{
    const auto *p = reinterpret_cast<const uchar *>(file.constData()) + position;
    return order == QDataStream::LittleEndian ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
}

quint32 number32At(const QByteArray &file, QDataStream::ByteOrder order, quint32 position)
{
    const auto *p = reinterpret_cast<const uchar *>(file.constData()) + position;
    return order == QDataStream::LittleEndian ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
}

quint32 valueFieldPosition(const QByteArray &file, QDataStream::ByteOrder order, quint32 directory, quint16 tag,
                           int nth)
{
    const int count = number16At(file, order, directory);
    for (int i = 0; i < count; ++i) {
        const quint32 entry = directory + 2 + 12 * i;
        if (number16At(file, order, entry) == tag && nth-- == 0)
            return entry + 8;
    }
    return 0;
}

QList<HostileFile> hostileFiles(QDataStream::ByteOrder order, HostileSize size)
{
    const Scale scale = Scale::of(size);
    QList<HostileFile> files;

    { // The chain's first directory links to itself.
        CameraFile file(order, scale);
        file.buffer.put32(file.linkPosition(kIfd0), kIfd0);
        files.append({"chain links to itself", file.buffer.bytes(), true});
    }
    { // A → B → A.
        CameraFile file(order, scale);
        const quint32 second = file.buffer.appendDirectory({{kUnknownTag, Tiff::Long, 1, 0}}, kIfd0);
        file.buffer.put32(file.linkPosition(kIfd0), second);
        files.append({"chain cycle of two", file.buffer.bytes(), true});
    }
    { // The EXIF directory holds an ExifOffset entry pointing at itself, and one at IFD0.
        DngContents dng;
        dng.extraExifEntries = {{DngTag::ExifOffset, Tiff::Long, 1, 0}, {DngTag::ExifOffset, Tiff::Long, 1, kIfd0}};
        CameraFile file(order, scale, dng);
        file.buffer.put32(valueFieldPosition(file.buffer.bytes(), order, file.exif, DngTag::ExifOffset), file.exif);
        files.append({"ExifOffset loops", file.buffer.bytes(), true});
    }
    { // All four maker-note entries point at the maker note itself.
        CameraFile file(order, scale);
        for (int i = 0; i < 4; ++i)
            file.buffer.put32(file.makerNote + 18 + 12 * i, 0);
        files.append({"maker-note sub-directories at the maker note", file.buffer.bytes(), true});
    }
    { // All four point at the maker note's own entries, which are then walked as a sub-directory.
        CameraFile file(order, scale);
        for (int i = 0; i < 4; ++i)
            file.buffer.put32(file.makerNote + 18 + 12 * i, 8);
        files.append({"maker-note sub-directories at its own entries", file.buffer.bytes(), true});
    }
    {
        TiffBuffer file = bigDirectoryFile(order, unknownEntry, scale.present);
        file.put16(kIfd0, quint16(kMaxCount));
        files.append({"65535-entry directory", file.bytes(), true});
    }
    files.append({"65535 texts in a run without zero byte",
                  textRunFile(order, scale.textRun, scale.textStep, scale.present), true});
    { // A preview claim of 65535 × 65535 pixels with a 4 GB strip.
        DngContents dng;
        dng.extraIfd0Entries = {{DngTag::ImageWidth, Tiff::Long, 1, 65535},
                                {DngTag::ImageHeight, Tiff::Long, 1, 65535},
                                {DngTag::StripByteCounts, Tiff::Long, 1, 0xFFFFFFFFu}};
        files.append({"65535 x 65535 preview", CameraFile(order, scale, dng).buffer.bytes(), true});
    }
    { // A strip length of 4 GB for a preview of the usual size.
        DngContents dng;
        dng.extraIfd0Entries = {{DngTag::StripByteCounts, Tiff::Long, 1, 0xFFFFFFFFu}};
        files.append({"strip of 4 GB", CameraFile(order, scale, dng).buffer.bytes(), true});
    }
    { // The strip lies beyond the end of the file.
        DngContents dng;
        dng.extraIfd0Entries = {{DngTag::StripOffsets, Tiff::Long, 1, 0xFFFFFF00u}};
        files.append({"strip beyond the file", CameraFile(order, scale, dng).buffer.bytes(), true});
    }
    { // The strip starts inside the file, a quarter of its length before the end.
        CameraFile file(order, scale);
        const quint32 length = file.value(kIfd0, DngTag::StripByteCounts);
        file.buffer.put32(valueFieldPosition(file.buffer.bytes(), order, kIfd0, DngTag::StripOffsets),
                          file.buffer.size() - length / 4);
        files.append({"strip running past the end of the file", file.buffer.bytes(), true});
    }
    { // 65534 ExifOffset entries point at one 65535-entry directory.
        quint32 exif = 0;
        TiffBuffer file = bigDirectoryFile(
            order,
            [&](TiffBuffer &buffer, int) {
                if (exif == 0)
                    exif = appendClaimingDirectory(buffer, scale,
                                                   {DngTag::ISO, Tiff::Short, 1, buffer.shortInValueField(160)});
                return TiffEntry{DngTag::ExifOffset, Tiff::Long, 1, exif};
            },
            scale.present);
        files.append({"65534 ExifOffset entries to one big directory", file.bytes(), true});
    }
    { // 65534 MakerNotes entries point at one maker note of 65535 entries.
        quint32 note = 0;
        TiffBuffer file = bigDirectoryFile(
            order,
            [&](TiffBuffer &buffer, int) {
                if (note == 0) {
                    note = buffer.append(QByteArray("LEICA0\x03\0", 8));
                    appendClaimingDirectory(buffer, scale, {0x3400, Tiff::Undefined, 1, 8});
                }
                return TiffEntry{DngTag::MakerNotes, Tiff::Undefined, 1, note};
            },
            scale.present);
        files.append({"65534 MakerNotes entries to one big maker note", file.bytes(), true});
    }
    { // 4096 directories of 65535 entries each (at full size), one starting every 4 bytes, chained.
        const int directories = scale.chained;
        const int count = scale.present;
        TiffBuffer file(order);
        file.writeHeader(kIfd0);
        file.bytes().append(QByteArray(2 + 12 * count + 4 * directories + 4, '\xFF'));
        const quint32 firstLink = kIfd0 + 2 + 12 * count;
        Q_ASSERT(firstLink >= kIfd0 + 4 * directories); // the counts lie before the links
        for (int k = 0; k < directories; ++k) {
            file.put16(kIfd0 + 4 * k, quint16(count));
            file.put32(firstLink + 4 * k, k + 1 < directories ? kIfd0 + 4 * (k + 1) : 0);
        }
        files.append({"overlapping chained directories", file.bytes(), false});
    }
    { // A directory X whose walk was recorded is met again where that walk cannot be replayed,
      // and walked again with three of its four entries left in the budget for directories
      // that share bytes: the second walk is recorded in place of the first, both holding
      // more values than a record keeps in place. IFD0 enters X (which enters D, which meets X
      // again), then directories inside one big directory that spend the budget, then a nest
      // of EXIF directories whose last meets X too deep to replay the walk that entered D.
        const bool full = size == HostileSize::Full;
        const int bigCount = full ? 2048 : 64;
        const int nest = full ? ReaderLimits::kMaxNestedDirectories - 2 : 16;
        // The big directory is walked first; the one at its entry k (k > 0) claims 65535
        // entries and holds bigCount − k + 1, the last one cut: the big directory's link. Each
        // takes that many from the budget.
        QList<int> views;
        for (qint64 spend = full ? ReaderLimits::kMaxOverlappingEntries - 3 : 100, k = 1; spend > 0; ++k) {
            const qint64 held = qMin<qint64>(bigCount - k + 1, spend);
            views << int(bigCount + 1 - held);
            spend -= held;
        }
        TiffBuffer file(order);
        file.writeHeader(kIfd0);
        const quint32 ifd0 = file.reserveDirectory(3 + int(views.size()));
        const quint32 x = file.reserveDirectory(4);
        const quint32 d = file.appendDirectory({{DngTag::ExifOffset, Tiff::Long, 1, x}});
        file.writeDirectory(x,
                            {{DngTag::ISO, Tiff::Short, 1, file.shortInValueField(160)},
                             {DngTag::ExposureProgram, Tiff::Short, 1, file.shortInValueField(1)},
                             {DngTag::MeteringMode, Tiff::Short, 1, file.shortInValueField(2)},
                             {DngTag::ExifOffset, Tiff::Long, 1, d}});
        const quint32 firstNested = file.size();
        for (int k = 0; k < nest; ++k)
            file.appendDirectory({{DngTag::ExifOffset, Tiff::Long, 1, k + 1 < nest ? firstNested + 18 * (k + 1) : x}});
        // The last two bytes of each entry read as the count of the directory 12 bytes on.
        const quint32 big = file.appendDirectory(QList<TiffEntry>(bigCount, {kUnknownTag, Tiff::Long, 1, 0xFFFFFFFFu}));
        QList<TiffEntry> entries{{DngTag::ExifOffset, Tiff::Long, 1, x}, {DngTag::ExifOffset, Tiff::Long, 1, big}};
        for (const int k : views)
            entries << TiffEntry{DngTag::ExifOffset, Tiff::Long, 1, big + 12 * quint32(k)};
        entries << TiffEntry{DngTag::ExifOffset, Tiff::Long, 1, firstNested};
        file.writeDirectory(ifd0, entries);
        files.append({"directory walked again with part of its entries", file.bytes(), false});
    }
    { // 4096 EXIF directories (at full size), each pointing at the next.
        TiffBuffer file(order);
        file.writeHeader(kIfd0);
        const int depth = scale.depth;
        const quint32 first = file.size();
        for (int k = 0; k < depth; ++k)
            file.appendDirectory({{DngTag::ExifOffset, Tiff::Long, 1, k + 1 < depth ? first + 18 * (k + 1) : 0}});
        files.append({"deeply nested EXIF directories", file.bytes(), false});
    }
    { // 500000 one-entry directories (at full size), one after another, each linking to the next.
        TiffBuffer file(order);
        file.writeHeader(kIfd0);
        const int directories = scale.longChain;
        const quint32 first = file.size();
        for (int k = 0; k < directories; ++k) {
            const quint32 next = k + 1 < directories ? first + 18 * (k + 1) : 0;
            file.appendDirectory({{DngTag::Orientation, Tiff::Short, 1, file.shortInValueField(quint16(1 + k % 8))}},
                                 next);
        }
        files.append({"long chain of small directories", file.bytes(), false});
    }

    // Raw image layouts that claim far more than the file holds.
    const auto rawFile = [&](QList<RawEntry> entries) {
        DngContents dng;
        dng.raw = RawContents();
        dng.raw->entries = entries;
        return CameraFile(order, scale, dng).buffer.bytes();
    };
    using Tiff::Long;
    files.append({"raw image of 134 million photosites with a strip of 256 MiB past the end",
                  rawFile({{DngTag::ImageWidth, Long, {16384}},
                           {DngTag::ImageHeight, Long, {8192}},
                           {DngTag::StripByteCounts, Long, {0x10000000}}}),
                  true, "strip 1 runs past the end of the file"});
    // Each of 4096 rows of 16 KiB lies in the file; together they claim 64 MiB.
    files.append({"raw strips of 64 MiB all at one place",
                  rawFile({{DngTag::ImageWidth, Long, {8192}},
                           {DngTag::ImageHeight, Long, {4096}},
                           {DngTag::RowsPerStrip, Long, {1}},
                           {DngTag::StripOffsets, Long, QList<quint32>(4096, 8)},
                           {DngTag::StripByteCounts, Long, QList<quint32>(4096, 16384)}}),
                  true, "the raw strips claim more bytes than the file holds"});
    files.append({"raw image of 2 million one-row strips",
                  rawFile({{DngTag::ImageWidth, Long, {1}},
                           {DngTag::ImageHeight, Long, {2 << 20}},
                           {DngTag::RowsPerStrip, Long, {1}},
                           {DngTag::StripOffsets, Long, {8}, 2 << 20},
                           {DngTag::StripByteCounts, Long, {2}, 2 << 20}}),
                  true, "the raw image has 2097152 strips, more than 1048576"});
    files.append({"raw linearization table of 4 G entries",
                  rawFile({{DngTag::LinearizationTable, Tiff::Short, {0, 1, 2}, 0xFFFFFFFFu}}), true,
                  "LinearizationTable (50712) runs past the end of the file"});
    { // SubIFDs claims a million directories, each the same one of 65535 entries, none the raw image.
        DngContents dng;
        dng.rawStripBytes = 1;
        CameraFile file(order, scale, dng);
        const quint32 directory = appendClaimingDirectory(file.buffer, scale, {0x00FE, Tiff::Long, 1, 1});
        QByteArray list;
        for (int i = 0; i < scale.subIfds; ++i)
            list += file.buffer.u32(directory);
        const quint32 field = valueFieldPosition(file.buffer.bytes(), order, kIfd0, DngTag::SubIFDs);
        file.buffer.put32(field, file.buffer.append(list));
        file.buffer.put32(field - 4, 1000000);
        // The seed's directory claims more entries than it holds.
        files.append({"a million raw image directories named", file.buffer.bytes(), true,
                      size == HostileSize::Full ? "the file names no raw image directory"
                                                : "a directory named by SubIFDs (330) runs past the end of the file"});
    }
    return files;
}
