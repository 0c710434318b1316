// The raw layer: photosites read as the builder wrote them, in any layout it can write; the
// counts and statistics per channel, against a count of every photosite and against values
// worked out by hand; and every layout it does not read refused with its reason.

#include "raw/rawdecoder.h"
#include "raw/rawresult.h"
#include "raw/rawstatistics.h"
#include "tests/common/dngbuilder.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

// Qt Test carries column values in QVariant, so both types need this before addColumn and QFETCH
// can use them. It has to stand in the global namespace, outside the unnamed one below.
Q_DECLARE_METATYPE(RawContents)
Q_DECLARE_METATYPE(RawPattern)

namespace {

// Reads a file held in memory. The buffer ends with this function, so the tests work only with
// what the returned reading holds itself.
RawReading decode(const QByteArray &file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return readRaw(&buffer);
}

// Puts the raw contents into a DNG beside a small preview, so each test sets only the fields it is
// about. The byte order holds for the whole file.
QByteArray fileWith(const RawContents &raw, QDataStream::ByteOrder order = QDataStream::LittleEndian)
{
    DngContents dng;
    dng.byteOrder = order;
    dng.preview = defaultPreview(16, 12);
    dng.raw = raw;
    return buildDng(dng);
}

// Codes spread over the whole range, the same for every run.
QList<quint16> scatteredCodes(int count, int bits, quint32 seed)
{
    // A generator with a given seed yields the same sequence each time, so a failing row can be
    // repeated. Tests use different seeds to get different codes.
    QRandomGenerator random(seed);
    QList<quint16> codes;
    // The bound is exclusive: 16 bits give 0 to 65535, which still fits quint16, and 14 bits give
    // 0 to 16383.
    for (int i = 0; i < count; ++i)
        codes << quint16(random.bounded(1u << bits));
    return codes;
}

// The statistics of a channel worked out from every photosite of the area, one by one.
RawChannelStatistics countedOneByOne(const RawImage &image, RawChannel channel)
{
    // The reference for the counting under test. It keeps every value of the channel in a list,
    // which is slow but leaves little to get wrong. The channel must have at least one photosite
    // in the area, as first and last below need a list that is not empty.
    RawChannelStatistics stats;
    QList<quint16> values;
    // Starts above every level, so the first photosite sets it.
    double lowestBlack = INFINITY;
    for (int y = image.area.top(); y <= image.area.bottom(); ++y) {
        for (int x = image.area.left(); x <= image.area.right(); ++x) {
            if (image.channel(x, y) != channel)
                continue;
            // The value is taken after the linearization table, the black level from the
            // photosite's own position in the repeat.
            const quint16 value = image.value(x, y);
            const double black = image.blackAt(x, y);
            values << value;
            lowestBlack = std::min(lowestBlack, black);
            // A comparison adds 0 or 1. A value equal to white already counts as clipped.
            stats.clipped += value >= image.white;
            // Dark means less than 1/256 of the range from black to white. Multiplying instead of
            // dividing keeps the limit exact: with black 3 and white 4000, 18 is dark as 256 · 15
            // = 3840 is below 3997, and 19 is not, as 256 · 16 = 4096. Values at or below black
            // are dark too.
            stats.dark += 256 * (value - black) < image.white - black;
        }
    }
    // Sorting gives the smallest, the largest and the ranked value by position alone.
    std::sort(values.begin(), values.end());
    stats.photosites = values.size();
    stats.min = values.first();
    stats.max = values.last();
    stats.mean = std::accumulate(values.cbegin(), values.cend(), 0.0) / double(values.size());
    // The smallest value with at least 99.9 % of the photosites at or below it.
    const qsizetype rank = (999 * values.size() + 999) / 1000;
    // The rank is 999/1000 of the count, rounded up, and counts from 1. For 1000 values it is 999,
    // so index 998; for one value it is (999 + 999) / 1000 = 1, so the index never falls below 0.
    stats.p999 = values.at(rank - 1);
    // Positions of one channel can have different black levels, as in LinearRaw with four of them.
    // The channel reports the lowest, though each photosite was tested for dark against its own.
    stats.black = lowestBlack;
    // Headroom is 0 once the ranked value reaches white, the distance to white in EV at 2 decimals
    // while it lies above black, and unset otherwise, where the logarithm has no finite value.
    if (stats.p999 >= image.white)
        stats.headroomEv = 0.0;
    else if (stats.p999 > lowestBlack)
        stats.headroomEv = std::round(100 * std::log2((image.white - lowestBlack) / (stats.p999 - lowestBlack))) / 100;
    return stats;
}

} // namespace

// Each slot ending in _data fills the table of rows for the slot named without that ending, which
// then runs once a row. readsAFileByItsPath has no table and runs once.
class TestRaw : public QObject
{
    Q_OBJECT

private slots:
    void readsPhotositesAsWritten_data();
    void readsPhotositesAsWritten();
    void countsEveryPhotositeOfTheArea_data();
    void countsEveryPhotositeOfTheArea();
    void countsInBandsAsTheRowsCome_data();
    void countsInBandsAsTheRowsCome();
    void countsARectangle_data();
    void countsARectangle();
    void cutOffStripKeepsItsRows_data();
    void cutOffStripKeepsItsRows();
    void statisticsWorkedOutByHand_data();
    void statisticsWorkedOutByHand();
    void channelsOfEachPattern_data();
    void channelsOfEachPattern();
    void refusesWithItsReason_data();
    void refusesWithItsReason();
    void everyTagIsNamed_data();
    void everyTagIsNamed();
    void readsAFileByItsPath();
    void colourTags_data();
    void colourTags();
};

void TestRaw::readsPhotositesAsWritten_data()
{
    // Rows differ in several properties at once, so that strip order, byte order, table and levels
    // are also tried together and not just one at a time.
    QTest::addColumn<RawContents>("raw");
    QTest::addColumn<QDataStream::ByteOrder>("order");
    QTest::addColumn<RawPattern>("pattern");

    RawContents plain;
    QTest::newRow("RGGB, 16 bits, one strip, little-endian") << plain << QDataStream::LittleEndian << RawPattern::RGGB;

    RawContents reversed;
    reversed.width = 9;
    reversed.height = 7;
    // Colours are numbered 0 for red, 1 for green and 2 for blue, row by row: 1, 0 over 2, 1 reads
    // green, red over blue, green.
    reversed.cfaPattern = {1, 0, 2, 1};
    reversed.codes = scatteredCodes(9 * 7, 16, 1);
    reversed.rowsPerStrip = 3; // the last strip holds one row
    reversed.stripOrder = {2, 0, 1}; // and lies first in the file
    QTest::newRow("GRBG, 16 bits, strips out of order, big-endian")
        << reversed << QDataStream::BigEndian << RawPattern::GRBG;

    RawContents table;
    table.bitsPerSample = 8;
    table.cfaPattern = {1, 2, 0, 1};
    table.codes = scatteredCodes(8 * 6, 8, 2);
    // The last entry is small on purpose: codes from 5 up must read 3, so taking the table's
    // largest value, or the code itself, would show.
    table.table = {0, 5, 7, 100, 65535, 3}; // codes past its end take its last entry
    table.rowsPerStrip = 2;
    table.stripOrder = {1, 2, 0};
    QTest::newRow("GBRG, 8 bits through a short table, strips out of order")
        << table << QDataStream::LittleEndian << RawPattern::GBRG;

    RawContents levels;
    levels.bitsPerSample = 8;
    levels.width = 12;
    levels.height = 10;
    levels.cfaPattern = {2, 1, 1, 0};
    levels.black = {10, 11, 12, 13};
    levels.white = 200;
    // The crop is measured from the active area's corner. From 1, 1 its origin 1, 2 comes to
    // column 2, row 3 of the image, and its 7 by 5 photosites stay inside the 10 by 8.
    levels.activeArea = QRect(1, 1, 10, 8);
    levels.defaultCrop = QRect(1, 2, 7, 5);
    QTest::newRow("BGGR, 8 bits, black per position, active area, crop, big-endian")
        << levels << QDataStream::BigEndian << RawPattern::BGGR;

    RawContents mono;
    // LinearRaw has one channel and no colour filter, so the pattern is emptied as well.
    mono.photometric = 34892;
    mono.cfaPattern = {};
    mono.bitsPerSample = 8;
    mono.codes = scatteredCodes(8 * 6, 8, 3);
    mono.table = QList<quint16>(256);
    // The largest entry is 255 · 255 / 4 = 16256, within 16 bits, and small codes share entries: 0
    // and 1 both give 0.
    for (int code = 0; code < 256; ++code)
        mono.table[code] = quint16(code * code / 4);
    QTest::newRow("LinearRaw, 8 bits through a full table, big-endian")
        << mono << QDataStream::BigEndian << RawPattern::Mono;
}

// Compares the decoded layout and every photosite with the contents the file was built from, so it
// relies on the builder and not on the counting.
void TestRaw::readsPhotositesAsWritten()
{
    QFETCH(RawContents, raw);
    QFETCH(QDataStream::ByteOrder, order);
    QFETCH(RawPattern, pattern);

    const RawReading reading = decode(fileWith(raw, order));
    // The image must be there before it is dereferenced below; the decoder's reason is shown if it
    // is not.
    QVERIFY2(reading.image, qPrintable(reading.error));
    const RawImage &image = *reading.image;
    QCOMPARE(image.width, raw.width);
    QCOMPARE(image.height, raw.height);
    QCOMPARE(image.bitsPerSample, raw.bitsPerSample);
    QCOMPARE(image.pattern, pattern);
    QCOMPARE(image.tableEntries, int(raw.table.size()));
    // Without a written white level the largest code of the sample size is expected, 255 for 8
    // bits and 65535 for 16, also where a table leads to values above it.
    QCOMPARE(image.white, raw.white.value_or((1u << raw.bitsPerSample) - 1));
    const QRect active = raw.activeArea.value_or(QRect(0, 0, raw.width, raw.height));
    QCOMPARE(image.activeArea, active);
    // The area to count is in image coordinates: the crop moved by the active area's corner, or
    // the whole active area if there is no crop.
    QCOMPARE(image.area, raw.defaultCrop ? raw.defaultCrop->translated(active.topLeft()) : active);
    // No black level means 0, and a single one stands for all four positions.
    for (int position = 0; position < 4; ++position)
        QCOMPARE(image.black[position], double(raw.black.isEmpty() ? 0 : raw.black.value(position, raw.black.first())));

    // The codes come back from the builder in image order, whatever order the strips lie in.
    const QList<quint16> codes = raw.writtenCodes();
    for (int y = 0; y < raw.height; ++y) {
        for (int x = 0; x < raw.width; ++x) {
            const quint16 code = codes.at(y * raw.width + x);
            // The index is held at the table's last entry, as a table may have fewer entries than
            // there are codes.
            const quint16 value
                = raw.table.isEmpty() ? code : raw.table.at(qMin<qsizetype>(code, raw.table.size() - 1));
            // The stored code and the value after the table are checked apart, so a table applied
            // twice or left out cannot pass.
            QCOMPARE(image.code(x, y), code);
            QCOMPARE(image.value(x, y), value);
        }
    }
}

void TestRaw::countsEveryPhotositeOfTheArea_data()
{
    // The rows need no expected numbers: the test works them out from the decoded image.
    QTest::addColumn<RawContents>("raw");

    // An odd area at an odd place: the repeat starts at the active area's corner, and rows
    // of odd length end on the first position of their pair.
    RawContents odd;
    odd.width = 41;
    odd.height = 29;
    odd.bitsPerSample = 8;
    odd.codes = scatteredCodes(41 * 29, 8, 4);
    odd.table = QList<quint16>(256);
    // 251 is a prime below 256, so codes 251 to 255 repeat the values of 0 to 4. Code 6 gives 222
    // · 16 = 3552 and code 7 only 8 · 16 = 128, so neither the order of codes nor one code a value
    // can be relied on. Values reach 4000, above the white of 3500.
    for (int code = 0; code < 256; ++code)
        odd.table[code] = quint16((code * 37) % 251 * 16); // not in order, and codes sharing values
    odd.black = {64, 80, 96, 112};
    odd.white = 3500;
    // With the crop below, counting starts at column 4, row 4 of the image. That is 1, 3 from the
    // active area's corner, so the first photosite has position 3 of the repeat and not position
    // 0.
    odd.activeArea = QRect(3, 1, 37, 27);
    odd.defaultCrop = QRect(1, 3, 33, 21);
    QTest::newRow("8 bits, table out of order, black per position, odd crop") << odd;

    RawContents wide;
    wide.width = 37;
    wide.height = 23;
    wide.cfaPattern = {1, 2, 0, 1};
    // Codes of 14 bits in 16-bit samples run to 16383, so some pass the white of 12000, and some
    // may lie below the black of 256.
    wide.codes = scatteredCodes(37 * 23, 14, 5);
    wide.black = {256};
    wide.white = 12000;
    QTest::newRow("16 bits, one black, values above white") << wide;

    // The same photosites, now in one channel: four black levels meet in it, the lowest being 64.
    RawContents mono = odd;
    mono.photometric = 34892;
    mono.cfaPattern = {};
    QTest::newRow("LinearRaw, black per position") << mono;

    RawContents clipped;
    clipped.width = 40;
    clipped.height = 25;
    clipped.bitsPerSample = 8;
    // The code 255 lies above the white of 250, so even the smallest value is clipped and headroom
    // must be 0.
    clipped.white = 250;
    clipped.codes = QList<quint16>(40 * 25, 255);
    QTest::newRow("every photosite clipped") << clipped;
}

// Counts each file twice, with countRaw and one photosite at a time, and compares channel by
// channel. Both work on the same decoded image, so faults in decoding are left to
// readsPhotositesAsWritten.
void TestRaw::countsEveryPhotositeOfTheArea()
{
    QFETCH(RawContents, raw);
    const RawReading reading = decode(fileWith(raw));
    QVERIFY2(reading.image, qPrintable(reading.error));
    const RawImage &image = *reading.image;
    const RawStatistics statistics = countRaw(image);
    QCOMPARE(statistics.channels.size(), rawChannels(image.pattern).size());
    qint64 photosites = 0;
    for (const RawChannelStatistics &counted : statistics.channels) {
        const RawChannelStatistics expected = countedOneByOne(image, counted.channel);
        // Kept in a variable as the messages below point into it; it tells which channel failed.
        const QByteArray name = rawChannelName(counted.channel);
        QVERIFY2(counted.photosites == expected.photosites, name);
        QVERIFY2(counted.min == expected.min && counted.max == expected.max, name);
        // Means summed in another way may differ in their last digits, so they are compared with a
        // tolerance. The other figures must agree exactly.
        QVERIFY2(qFuzzyCompare(counted.mean, expected.mean), name);
        QVERIFY2(counted.p999 == expected.p999, name);
        QVERIFY2(counted.clipped == expected.clipped && counted.dark == expected.dark, name);
        QVERIFY2(counted.black == expected.black, name);
        // Both are rounded to 2 decimals before this. Two unset values also compare equal, so a
        // headroom missing on one side only fails.
        QVERIFY2(counted.headroomEv == expected.headroomEv, name);
        photosites += counted.photosites;

        qint64 inCounts = 0;
        // The counts by value must add up to the channel's photosites, or a value was dropped or
        // entered twice.
        for (const RawValueCount &entry : statistics.channelCounts(counted.channel))
            inCounts += entry.count;
        QCOMPARE(inCounts, counted.photosites);
    }
    // Taken together the channels cover the area once: no photosite is missed and none is counted
    // for two channels.
    QCOMPARE(photosites, qint64(image.area.width()) * image.area.height());
}

// A file of several bands of rows, in strips out of order: the counts made as the rows come
// are those of the whole image, photosite by photosite, where a band ends inside a strip and
// where it takes many strips, some of them lying one after the other in the file.
void TestRaw::countsInBandsAsTheRowsCome_data()
{
    QTest::addColumn<int>("rowsPerStrip");
    QTest::addColumn<QList<int>>("stripOrder");
    QTest::addColumn<QDataStream::ByteOrder>("byteOrder");

    // 1203 rows make strips of 500, 500 and 203 rows, written with the short one first.
    QTest::newRow("strips of 500 rows, last first") << 500 << QList<int>{2, 1, 0} << QDataStream::BigEndian;
    QList<int> halves; // the upper half's rows in order, then the lower half's last row first
    // Row 600 of the list is 1202 and row 1202 is 600, so each strip appears exactly once, as a
    // strip order must have it.
    for (int row = 0; row < 1203; ++row)
        halves << (row < 600 ? row : 1202 - (row - 600));
    QTest::newRow("a strip a row, half of them out of order") << 1 << halves << QDataStream::LittleEndian;
    // The empty list leaves the strips in the order of the rows.
    QTest::newRow("a strip a row, in order") << 1 << QList<int>() << QDataStream::BigEndian;
}

// Reads one file in several ways and holds each against the first, whole reading: counted without
// keeping samples, kept while bands are handed on, and stopped early.
void TestRaw::countsInBandsAsTheRowsCome()
{
    QFETCH(int, rowsPerStrip);
    QFETCH(QList<int>, stripOrder);
    QFETCH(QDataStream::ByteOrder, byteOrder);
    RawContents raw;
    // The size gives 2101 · 1203 · 2 bytes, about 5 MB. The frame must take more than one band, or
    // the stops further down would have no next band to prevent; keep that in mind when making it
    // smaller.
    raw.width = 2101;
    raw.height = 1203;
    raw.codes = scatteredCodes(raw.width * raw.height, 12, 6);
    raw.black = {3, 5, 7, 11};
    // Codes of 12 bits reach 4095, so a white of 4000 leaves some clipped photosites to count.
    raw.white = 4000;
    raw.rowsPerStrip = rowsPerStrip;
    raw.stripOrder = stripOrder;
    // Active area and crop put the counted area at column 6, row 4 and end it at row 1194, so the
    // first and last bands also hold rows that must not be counted.
    raw.activeArea = QRect(1, 3, 2099, 1199);
    raw.defaultCrop = QRect(5, 1, 2081, 1191);
    QByteArray file = fileWith(raw, byteOrder);

    const RawReading reading = decode(file);
    QVERIFY2(reading.image, qPrintable(reading.error));
    const RawStatistics whole = countRaw(*reading.image);
    // The buffer works on the array itself and not on a copy, so the file has to stay alive and
    // unchanged while the buffer is in use.
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    const RawResult banded = examineRaw(&buffer);
    QVERIFY2(banded.error.isEmpty(), qPrintable(banded.error));
    // Counting as the rows come gives the layout and the counts but must not keep the samples.
    QVERIFY(banded.image.samples.isEmpty());
    QCOMPARE(banded.image.area, reading.image->area);
    // Counts by position are compared before the channels, so a mix-up of two positions shows even
    // where a channel's sums would hide it.
    QCOMPARE(banded.statistics.positionCounts, whole.positionCounts);
    for (const RawChannelStatistics &channel : banded.statistics.channels) {
        const RawChannelStatistics expected = countedOneByOne(*reading.image, channel.channel);
        QCOMPARE(channel.photosites, expected.photosites);
        QCOMPARE(channel.p999, expected.p999);
        QCOMPARE(channel.dark, expected.dark);
        QCOMPARE(channel.clipped, expected.clipped);
        QCOMPARE(channel.mean, expected.mean);
    }

    // Kept whole as the bands come: the same samples, every band handed on once, in order,
    // while its rows are in place; and stopped when asked, before the next band.
    buffer.seek(0);
    // The row at which the next band has to start. The callback moves it on, so a gap, a repeat or
    // a band out of order clears inPlace for good.
    int nextRow = 0;
    bool inPlace = true;
    const RawReading kept = readRaw(
        &buffer,
        [&](const RawImage &image, int firstRow, int rowCount, const char *codes) {
            // Three conditions for each band: it starts where the last one ended, its pointer
            // leads into the image's own samples at 2 bytes a photosite, and those bytes already
            // equal the whole reading's. The last is checked during the call, as samples filled in
            // later would go unnoticed at the end.
            inPlace = inPlace && firstRow == nextRow
                && codes == image.samples.constData() + qsizetype(firstRow) * image.width * 2
                && std::memcmp(codes, reading.image->samples.constData() + (codes - image.samples.constData()),
                               size_t(rowCount) * size_t(image.width) * 2)
                    == 0;
            nextRow = firstRow + rowCount;
        },
        [] { return false; });
    QVERIFY2(kept.image, qPrintable(kept.error));
    QVERIFY(inPlace);
    // Bands run over every row of the image, also those outside the counted area.
    QCOMPARE(nextRow, raw.height);
    QCOMPARE(kept.image->samples, reading.image->samples);
    buffer.seek(0);
    int bands = 0;
    // The stop is asked for once the first band has arrived. A reading that went on regardless
    // would raise the count to 2.
    const RawReading stopped = readRaw(
        &buffer, [&](const RawImage &, int, int, const char *) { ++bands; }, [&bands] { return bands == 1; });
    QVERIFY(!stopped.image);
    QCOMPARE(stopped.error, kRawReadingStopped);
    QCOMPARE(bands, 1);

    // The count without the samples stops the same way: after its first band, with no counts.
    buffer.seek(0);
    bands = 0;
    RawImage layout;
    QCOMPARE(readRawRows(
                 &buffer, &layout, [&](const RawImage &, int, int, const char *) { ++bands; },
                 [&bands] { return bands == 1; }),
             kRawReadingStopped);
    QCOMPARE(bands, 1);
    buffer.seek(0);
    // The answer turns to yes at the second question. That asked stays at 2 shows that nothing
    // asks again after a yes.
    int asked = 0;
    const RawResult stoppedCount = examineRaw(&buffer, [&asked] { return ++asked == 2; });
    QCOMPARE(stoppedCount.error, kRawReadingStopped);
    QCOMPARE(asked, 2);
    // A stopped count gives no channels at all, so figures for a part of the image cannot pass for
    // the whole.
    QVERIFY(stoppedCount.statistics.channels.isEmpty());
}

void TestRaw::cutOffStripKeepsItsRows_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QRect>("crop"); // from the active area's corner
    QTest::addColumn<int>("rowsKept");
    QTest::addColumn<int>("rowsRead"); // 0: refused
    // The crop spans rows 4 to 39. With 23 rows in the file, rows 4 to 22 are left to count, 19 of
    // its 36.
    QTest::newRow("8 bits, cut in the crop") << 8 << QRect(2, 4, 60, 36) << 23 << 23;
    QTest::newRow("16 bits, cut in the crop") << 16 << QRect(2, 4, 60, 36) << 30 << 30;
    // The crop ends at row 23, above the cut at 30, so the cut takes nothing from the counts.
    QTest::newRow("cut below the crop: every row counted") << 16 << QRect(2, 4, 60, 20) << 30 << 30;
    // Five rows reach just to row 4, the first of the crop. One row is not enough, as it holds
    // only half of the repeat.
    QTest::newRow("one row of the crop: refused") << 16 << QRect(2, 4, 60, 36) << 5 << 0;
    // The crop starts at row 10, below the 8 rows in the file.
    QTest::newRow("cut above the crop: refused") << 8 << QRect(2, 10, 60, 30) << 8 << 0;
}

// A file that ends inside its raw strip: refused where nothing asks for what it holds; else its
// rows above the cut, counted as a count of these rows in the test counts them.
void TestRaw::cutOffStripKeepsItsRows()
{
    QFETCH(int, bits);
    QFETCH(QRect, crop);
    QFETCH(int, rowsKept);
    QFETCH(int, rowsRead);
    RawContents raw;
    raw.width = 64;
    raw.height = 48;
    raw.bitsPerSample = bits;
    raw.codes = scatteredCodes(raw.width * raw.height, bits, 7);
    // No active area is set, so the crop's coordinates are also those of the image.
    raw.defaultCrop = crop;
    DngContents dng;
    dng.preview = defaultPreview(16, 12);
    dng.raw = raw;
    QBuffer buffer;
    buffer.setData(buildDngCutInRawStrip(dng, rowsKept));
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // Without a callback for the cut, the same file is refused like any other with a strip past
    // its end.
    QCOMPARE(readRaw(&buffer).error, QStringLiteral("strip 1 runs past the end of the file"));

    // told receives the cut. toldFirst turns false if a band arrives while told is still empty,
    // since the caller has to know of the cut before the first rows.
    std::optional<RawCut> told;
    bool toldFirst = true;
    const RawReading reading = readRaw(
        &buffer, [&](const RawImage &, int, int, const char *) { toldFirst = toldFirst && told; }, [] { return false; },
        [&](const RawCut &cut) { told = cut; });
    // With too little of the crop left, the reason is the same as without the callback, and the
    // checks below do not apply.
    if (rowsRead == 0) {
        QCOMPARE(reading.error, QStringLiteral("strip 1 runs past the end of the file"));
        return;
    }
    QVERIFY2(reading.image, qPrintable(reading.error));
    QVERIFY(toldFirst && told && reading.cut);
    // The cut keeps the height and crop the file claims, while the image itself is shortened to
    // the rows that are there.
    QCOMPARE(reading.cut->claimedHeight, 48);
    QCOMPARE(reading.cut->claimedArea, crop);
    QCOMPARE(reading.cut->strips, 1);
    const RawImage &image = *reading.image;
    QCOMPARE(image.height, rowsRead);
    // Cut at 23 rows, a crop of 60 by 36 at 2, 4 becomes 60 by 19 at the same corner.
    QCOMPARE(image.area, crop & QRect(0, 0, 64, rowsRead));
    for (int y = 0; y < rowsRead; ++y) {
        for (int x = 0; x < 64; ++x)
            QCOMPARE(image.code(x, y), raw.codes[y * 64 + x]);
    }
    // Counted here: each channel's photosites of the crop's rows the file holds.
    const RawStatistics statistics = countRaw(image);
    for (const RawChannelStatistics &channel : statistics.channels) {
        qint64 sites = 0;
        // QRect's bottom is the last row inside, so the other limit is rowsRead - 1: for a cut at
        // 23 the loop ends at row 22 and not at 39.
        for (int y = crop.top(); y <= std::min(crop.bottom(), rowsRead - 1); ++y) {
            for (int x = crop.left(); x <= crop.right(); ++x)
                sites += image.channel(x, y) == channel.channel;
        }
        QCOMPARE(channel.photosites, sites);
    }
}

void TestRaw::countsARectangle_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::newRow("odd offsets and size") << QRect(7, 5, 13, 9);
    // One photosite belongs to one channel, so the other three stay at none.
    QTest::newRow("one photosite") << QRect(10, 11, 1, 1);
    // The frame is larger than the active area, so only the 62 by 46 photosites from 1, 1 may be
    // counted.
    QTest::newRow("the whole frame") << QRect(0, 0, 64, 48);
    // The rectangle covers columns -5 to 6 and rows -3 to 5; within the active area 6 by 5
    // photosites from 1, 1 are left.
    QTest::newRow("over the area's corner") << QRect(-5, -3, 12, 9);
    // Columns 50 to 62 and rows 40 to 46 are left, 13 by 7 photosites.
    QTest::newRow("past the bottom right") << QRect(50, 40, 100, 100);
    QTest::newRow("outside") << QRect(70, 0, 5, 5);
}

// Exactly the photosites inside the rectangle and the counted area, against a count of each.
void TestRaw::countsARectangle()
{
    QFETCH(QRect, rect);
    RawContents raw;
    raw.width = 64;
    raw.height = 48;
    raw.codes = scatteredCodes(raw.width * raw.height, 12, 9);
    raw.black = {3, 5, 7, 11};
    raw.white = 4000;
    raw.activeArea = QRect(1, 1, 62, 46);
    const RawReading reading = decode(fileWith(raw));
    QVERIFY2(reading.image, qPrintable(reading.error));
    const RawStatistics counted = countRawArea(*reading.image, rect);
    // A copy with its area narrowed to the rectangle lets the one-by-one count serve here
    // unchanged.
    RawImage inside = *reading.image;
    inside.area &= rect;
    // With nothing in common there are no channels, and the text is a single line. The checks
    // below would find nothing to compare.
    if (inside.area.isEmpty()) {
        QVERIFY(counted.channels.isEmpty());
        QCOMPARE(rawAreaLines(*reading.image, rect, counted), QStringList{QStringLiteral("Area: no photosites")});
        return;
    }
    // All four channels are listed once any photosite lies inside, even those with none.
    QCOMPARE(counted.channels.size(), 4);
    qint64 photosites = 0;
    qsizetype lines = 1; // the rectangle, then two lines a channel, one for a channel with none
    for (const RawChannelStatistics &channel : counted.channels) {
        photosites += channel.photosites;
        lines += channel.photosites > 0 ? 2 : 1;
        // The one-by-one count cannot take a channel without photosites, so it is skipped after
        // its line has been counted.
        if (channel.photosites == 0)
            continue;
        const RawChannelStatistics expected = countedOneByOne(inside, channel.channel);
        QCOMPARE(channel.photosites, expected.photosites);
        QCOMPARE(channel.max, expected.max);
        QCOMPARE(channel.mean, expected.mean);
        QCOMPARE(channel.clipped, expected.clipped);
        QCOMPARE(channel.dark, expected.dark);
    }
    QCOMPARE(photosites, qint64(inside.area.width()) * inside.area.height());
    const QStringList text = rawAreaLines(*reading.image, rect, counted);
    QCOMPARE(text.size(), lines);
    // The text gives the rectangle as cut to the counted area, not as it was asked for.
    QCOMPARE(text.first(),
             QStringLiteral("Area: %1 x %2 at %3, %4")
                 .arg(inside.area.width())
                 .arg(inside.area.height())
                 .arg(inside.area.x())
                 .arg(inside.area.y()));
}

void TestRaw::statisticsWorkedOutByHand_data()
{
    QTest::addColumn<QList<quint16>>("values"); // 1000 photosites, as value × count
    QTest::addColumn<quint32>("white");
    QTest::addColumn<quint32>("black");
    QTest::addColumn<quint16>("p999");
    QTest::addColumn<qint64>("clipped");
    QTest::addColumn<qint64>("dark");
    QTest::addColumn<double>("mean");
    QTest::addColumn<QVariant>("headroom"); // null for none

    // Writes out each pair of value and count, so a row's 1000 photosites can be read at a glance.
    // The counts of a row have to add up to 1000.
    const auto of = [](std::initializer_list<std::pair<quint16, int>> runs) {
        QList<quint16> values;
        for (const auto &[value, count] : runs)
            values += QList<quint16>(count, value);
        return values;
    };
    // 999 of 1000 at or below 100 is enough: 1000 · 999 ≥ 999 · 1000.
    QTest::newRow("p999 on the last of 99.9 %") << of({{100, 999}, {200, 1}}) << 1600u << 0u << quint16(100)
                                                << qint64(0) << qint64(0) << 100.1 << QVariant(4.0);
    // 998 values are one short of the 999 needed, so the result moves on to 200. log2(1600 / 200)
    // = 3, and the mean is (99800 + 400) / 1000 = 100.2.
    QTest::newRow("p999 past 99.8 %") << of({{100, 998}, {200, 2}}) << 1600u << 0u << quint16(200) << qint64(0)
                                      << qint64(0) << 100.2 << QVariant(3.0);
    // Ten values at white are more than the one in 1000 that may lie above the result, so it is
    // 1600 itself and headroom is 0. The mean is (99000 + 16000) / 1000 = 115.
    QTest::newRow("clipped at white, no headroom") << of({{100, 990}, {1600, 10}}) << 1600u << 0u << quint16(1600)
                                                   << qint64(10) << qint64(0) << 115.0 << QVariant(0.0);
    // The 999 values at black are 0 above it and so dark; 200 is not, as 256 · 100 is well above
    // 1500. A result equal to black has no ratio to white, hence no headroom.
    QTest::newRow("p999 at black, headroom none") << of({{100, 999}, {200, 1}}) << 1600u << 100u << quint16(100)
                                                  << qint64(0) << qint64(999) << 100.1 << QVariant();
    // 256 · 16 = 4096 is not below 4096: exactly 8 EV under white is not dark.
    QTest::newRow("dark below 8 EV under white") << of({{15, 500}, {16, 500}}) << 4096u << 0u << quint16(16)
                                                 << qint64(0) << qint64(500) << 15.5 << QVariant(8.0);
    // log2(1600 / 300) = 2.41504
    QTest::newRow("headroom to 2 decimals")
        << of({{300, 1000}}) << 1600u << 0u << quint16(300) << qint64(0) << qint64(0) << 300.0 << QVariant(2.42);
    // Black is taken off both sides: (1700 - 100) / (300 - 100) = 8, which is 3 EV.
    QTest::newRow("headroom above black")
        << of({{300, 1000}}) << 1700u << 100u << quint16(300) << qint64(0) << qint64(0) << 300.0 << QVariant(3.0);
}

void TestRaw::statisticsWorkedOutByHand()
{
    QFETCH(QList<quint16>, values);
    QFETCH(quint32, white);
    QFETCH(quint32, black);

    RawContents raw;
    // LinearRaw puts all photosites into one channel, so the listed values are exactly those
    // counted.
    raw.photometric = 34892;
    raw.cfaPattern = {};
    // 40 by 25 holds the 1000 values of each row.
    raw.width = 40;
    raw.height = 25;
    raw.codes = values;
    raw.white = white;
    raw.black = {black};
    const RawReading reading = decode(fileWith(raw));
    QVERIFY2(reading.image, qPrintable(reading.error));
    const RawStatistics statistics = countRaw(*reading.image);
    QCOMPARE(statistics.channels.size(), 1);
    const RawChannelStatistics gray = statistics.channels.first();
    QCOMPARE(gray.channel, RawChannel::Gray);
    QCOMPARE(gray.photosites, qint64(1000));
    QCOMPARE(gray.min, *std::min_element(values.cbegin(), values.cend()));
    QCOMPARE(gray.max, *std::max_element(values.cbegin(), values.cend()));
    // QTEST fetches the expected value from the column named and compares it, so these columns
    // need no QFETCH above.
    QTEST(gray.p999, "p999");
    QTEST(gray.clipped, "clipped");
    QTEST(gray.dark, "dark");
    QTEST(gray.mean, "mean");
    QFETCH(QVariant, headroom);
    // Whether there is a headroom is compared first, as only then may its value be read.
    QCOMPARE(gray.headroomEv.has_value(), !headroom.isNull());
    if (gray.headroomEv)
        QCOMPARE(*gray.headroomEv, headroom.toDouble());
}

void TestRaw::channelsOfEachPattern_data()
{
    QTest::addColumn<QList<quint32>>("cfa");
    // The channel of the positions 0 to 3, row by row: G1 shares its row with red.
    QTest::addColumn<QList<RawChannel>>("channels");
    using C = RawChannel;
    QTest::newRow("RGGB") << QList<quint32>{0, 1, 1, 2} << QList<C>{C::R, C::G1, C::G2, C::B};
    QTest::newRow("GRBG") << QList<quint32>{1, 0, 2, 1} << QList<C>{C::G1, C::R, C::B, C::G2};
    QTest::newRow("GBRG") << QList<quint32>{1, 2, 0, 1} << QList<C>{C::G2, C::B, C::R, C::G1};
    QTest::newRow("BGGR") << QList<quint32>{2, 1, 1, 0} << QList<C>{C::B, C::G2, C::G1, C::R};
}

void TestRaw::channelsOfEachPattern()
{
    QFETCH(QList<quint32>, cfa);
    QFETCH(QList<RawChannel>, channels);
    RawContents raw;
    raw.cfaPattern = cfa;
    // Here the photosite at 1, 1 has position 0. Counted from the image's corner it would have
    // position 3, and every pattern would come out turned.
    raw.activeArea = QRect(1, 1, 6, 4); // the repeat starts at the active area's corner
    const RawReading reading = decode(fileWith(raw));
    QVERIFY2(reading.image, qPrintable(reading.error));
    for (int position = 0; position < 4; ++position) {
        QCOMPARE(reading.image->channelAt(position), channels[position]);
        // The channel is asked for by position and by coordinates, which have to agree: position 3
        // lies at column 2, row 2 of the image.
        QCOMPARE(reading.image->channel(1 + position % 2, 1 + position / 2), channels[position]);
    }
}

void TestRaw::refusesWithItsReason_data()
{
    QTest::addColumn<RawContents>("raw");
    QTest::addColumn<QString>("reason");

    // Adds entries that stand in for the builder's own of the same tag. As the expected reasons
    // show, an entry without values leaves the tag out, while one with a count of 0 is written and
    // found empty. A fourth number states the count where it differs from the numbers listed, as
    // for fractions, which take two each.
    const auto with = [](QList<RawEntry> entries, RawContents raw = RawContents()) {
        raw.entries += entries;
        return raw;
    };
    using namespace Tiff;
    // Kept in a list of its own because two rows use it, the second with a compression added.
    const QList<RawEntry> tiles{{0x0142, Long, {16}}, {0x0143, Long, {16}}, {0x0144, Long, {8}}};
    QTest::newRow("tiles") << with(tiles) << "tiled raw data is not read";
    QTest::newRow("compressed") << with({{DngTag::Compression, Short, {7}}})
                                << "compressed raw data is not read (compression 7)";
    // The compression is what a reader of tiles would have to know first.
    QTest::newRow("compressed, in tiles") << with(tiles + QList<RawEntry>{{DngTag::Compression, Short, {7}}})
                                          << "compressed raw data is not read (compression 7, in tiles)";
    QTest::newRow("12 bits") << with({{DngTag::BitsPerSample, Short, {12}}})
                             << "raw data of 12 bits a sample is not read";
    // A tag the raw data cannot be read without is missing, not taken at a default.
    QTest::newRow("no BitsPerSample") << with({{DngTag::BitsPerSample, Short, {}}}) << "no BitsPerSample (258)";
    QTest::newRow("no ImageWidth") << with({{DngTag::ImageWidth, Long, {}}}) << "no ImageWidth (256)";
    QTest::newRow("no PhotometricInterpretation")
        << with({{DngTag::Photometric, Short, {}}}) << "no PhotometricInterpretation (262)";
    QTest::newRow("no CFARepeatPatternDim")
        << with({{DngTag::CFARepeatPatternDim, Short, {}}}) << "no CFARepeatPatternDim (33421)";
    QTest::newRow("CFARepeatPatternDim of one value")
        << with({{DngTag::CFARepeatPatternDim, Short, {2}}}) << "CFARepeatPatternDim (33421) holds 1 value, not 2";
    QTest::newRow("CFAPattern of two values")
        << with({{DngTag::CFAPattern, Byte, {0, 1}}}) << "CFAPattern (33422) holds 2 values, not 4";
    QTest::newRow("empty CFAPattern") << with({{DngTag::CFAPattern, Byte, {}, 0}}) << "CFAPattern (33422) is empty";
    QTest::newRow("BitsPerSample of a type not read")
        << with({{DngTag::BitsPerSample, Undefined, {16}}}) << "BitsPerSample (258) is of type 7, which is not read";
    QTest::newRow("3 samples") << with({{DngTag::SamplesPerPixel, Short, {3}}})
                               << "raw data of 3 samples a photosite is not read";
    // The tag is SampleFormat, as everyTagIsNamed lists it.
    QTest::newRow("floating point") << with({{0x0153, Short, {3}}}) << "raw samples of format 3 are not read";
    QTest::newRow("RGB") << with({{DngTag::Photometric, Short, {2}}})
                         << "raw data of photometric interpretation 2 is not read";
    QTest::newRow("pattern of four colours")
        << with({{DngTag::CFAPattern, Byte, {0, 1, 2, 3}}}) << "the colour filter pattern is not a Bayer pattern";
    QTest::newRow("two reds") << with({{DngTag::CFAPattern, Byte, {0, 0, 1, 2}}})
                              << "the colour filter pattern is not a Bayer pattern";
    QTest::newRow("no pattern") << with({{DngTag::CFAPattern, Byte, {}}}) << "no CFAPattern (33422)";
    QTest::newRow("6 × 6 repeat") << with({{DngTag::CFARepeatPatternDim, Short, {6, 6}}})
                                  << "a colour filter repeat of 6 × 6 is not read";
    // A NewSubfileType of 1 marks a reduced image in TIFF, so no directory is left that holds the
    // full one.
    QTest::newRow("no raw image directory") << with({{0x00FE, Long, {1}}}) << "the file names no raw image directory";
    // 16384 · 16384 is 2^28, twice the limit of 2^27. The file itself stays small: only the claim
    // is large.
    QTest::newRow("2^28 photosites") << with(
        {{DngTag::ImageWidth, Long, {16384}}, {DngTag::ImageHeight, Long, {16384}}})
                                     << "the raw image claims 268435456 photosites, more than 134217728";
    QTest::newRow("no photosites") << with({{DngTag::ImageHeight, Long, {0}}}) << "the raw image has no photosites";
    QTest::newRow("strip of 0 bytes") << with({{DngTag::StripByteCounts, Long, {0}}}) << "a raw strip of 0 bytes";
    // 8 photosites a row, 2 bytes each and 6 rows make 96 bytes, so 95 is the largest length that
    // must be refused.
    QTest::newRow("short strip") << with({{DngTag::StripByteCounts, Long, {95}}})
                                 << "strip 1 holds 95 bytes, its rows need 96";
    // Apart from the number, this row checks that one byte is not written as a plural.
    QTest::newRow("strip of 1 byte") << with({{DngTag::StripByteCounts, Long, {1}}})
                                     << "strip 1 holds 1 byte, its rows need 96";
    // Three strips of two rows; the third lies past the end.
    RawContents three;
    // Each of the three strips needs 2 · 8 · 2 = 32 bytes, the length used in the rows on strip
    // counts.
    three.rowsPerStrip = 2;
    // The offset lies above the range of a signed 32-bit int, the one in the next row within it.
    // Both have to be compared with the file's size without turning negative.
    QTest::newRow("strip 3 past the end")
        << with({{DngTag::StripOffsets, Long, {8, 8, 0xFFFFFF00}}}, three) << "strip 3 runs past the end of the file";
    QTest::newRow("strip ending past the end")
        << with({{DngTag::StripOffsets, Long, {8, 8, 0x7FFF0000}}}, three) << "strip 3 runs past the end of the file";
    QTest::newRow("too few strips") << with({{DngTag::StripOffsets, Long, {8}}, {DngTag::StripByteCounts, Long, {32}}},
                                            three)
                                    << "StripOffsets (273) holds 1 value, not the 3 that 6 rows need";
    QTest::newRow("too many strip lengths") << with({{DngTag::StripByteCounts, Long, {32, 32, 32, 32}}}, three)
                                            << "StripByteCounts (279) holds 4 values, not the 3 that 6 rows need";
    QTest::newRow("no strips") << with({{DngTag::StripOffsets, Long, {}}}) << "no StripOffsets (273)";
    QTest::newRow("no strip lengths") << with({{DngTag::StripByteCounts, Long, {}}}) << "no StripByteCounts (279)";
    QTest::newRow("empty StripByteCounts")
        << with({{DngTag::StripByteCounts, Long, {}, 0}}) << "StripByteCounts (279) is empty";
    // Three 4-byte values do not fit the entry itself, so TIFF has the field hold their offset
    // instead: here the single number given, far past the end.
    QTest::newRow("strip offsets past the end") << with({{DngTag::StripOffsets, Long, {0xFFFFFFF0}, 3}}, three)
                                                << "StripOffsets (273) runs past the end of the file";
    QTest::newRow("rows per strip 0") << with({{DngTag::RowsPerStrip, Long, {0}}}) << "RowsPerStrip (278) is 0";
    // 4096 strips of 8 KiB at one place: each lies in the file, together they do not.
    QTest::newRow("strips claiming more than the file")
        << with({{DngTag::ImageWidth, Long, {4096}},
                 {DngTag::ImageHeight, Long, {4096}},
                 {DngTag::RowsPerStrip, Long, {1}},
                 {DngTag::StripOffsets, Long, QList<quint32>(4096, 8)},
                 {DngTag::StripByteCounts, Long, QList<quint32>(4096, 8192)}})
        << "the raw strips claim more bytes than the file holds";
    // The sides are top, left, bottom and right. A bottom of 7 is one more than the image's 6
    // rows.
    QTest::newRow("active area outside") << with({{DngTag::ActiveArea, Long, {0, 0, 7, 8}}})
                                         << "the active area lies outside the image";
    // Top and bottom are both 2, which leaves no row.
    QTest::newRow("empty active area") << with({{DngTag::ActiveArea, Long, {2, 2, 2, 8}}})
                                       << "the active area lies outside the image";
    QTest::newRow("active area of two sides")
        << with({{DngTag::ActiveArea, Long, {0, 0}}}) << "ActiveArea (50829) holds 2 values, not 4";
    QTest::newRow("crop origin of one value")
        << with({{DngTag::DefaultCropOrigin, Long, {1}}}) << "DefaultCropOrigin (50719) holds 1 value, not 2";
    // The active area has columns 0 to 7, so a crop that starts at 8 lies just beside it.
    QTest::newRow("crop beside the active area")
        << with({{DngTag::DefaultCropOrigin, Long, {8, 0}}, {DngTag::DefaultCropSize, Long, {4, 4}}})
        << "the default crop holds no photosite of the active area";
    QTest::newRow("crop of 0 by 0") << with({{DngTag::DefaultCropSize, Long, {0, 0}}})
                                    << "the default crop holds no photosite of the active area";
    // Equal levels are refused as well: the range between them is what dark and headroom are
    // measured in, and it would be 0.
    QTest::newRow("white at black") << with({{DngTag::BlackLevel, Long, {4000}}, {DngTag::WhiteLevel, Long, {4000}}})
                                    << "the white level 4000 is not above the black level 4000";
    // Levels are written whole, as the file holds them.
    QTest::newRow("black of 2^32 - 1") << with({{DngTag::BlackLevel, Long, {0xFFFFFFFF}}})
                                       << "the white level 65535 is not above the black level 4294967295";
    // 131071 / 2 = 65535.5. Cut to a whole number it would equal white, and the reason would name
    // the wrong level.
    QTest::newRow("black of a half above white")
        << with({{DngTag::BlackLevel, Rational, {131071, 2}, 1}, {DngTag::WhiteLevel, Long, {65535}}})
        << "the white level 65535 is not above the black level 65535.5";
    QTest::newRow("black repeat of 2 × 3")
        << with({{DngTag::BlackLevelRepeatDim, Short, {2, 3}}, {DngTag::BlackLevel, Long, {0, 0, 0, 0, 0, 0}}})
        << "a black level repeat of 2 × 3 is not read";
    QTest::newRow("2 black levels for 2 × 2")
        << with({{DngTag::BlackLevelRepeatDim, Short, {2, 2}}, {DngTag::BlackLevel, Long, {0, 0}}})
        << "2 black levels for a repeat of 2 × 2";
    QTest::newRow("black repeat of one value")
        << with({{DngTag::BlackLevelRepeatDim, Short, {2}}}) << "BlackLevelRepeatDim (50713) holds 1 value, not 2";
    // Six fractions, one a row, of which only the first is not 0.
    QTest::newRow("black levels by row") << with({{0xC61C, SRational, {1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, 6}})
                                         << "black levels that change by row or column are not read";
    // All values are 0 and would change nothing, but seven are more than the image's 6 rows, so
    // the count is refused first.
    QTest::newRow("black levels by row, more than rows")
        << with({{0xC61C, Short, {0, 0, 0, 0, 0, 0, 0}}}) << "BlackLevelDeltaV (50716) holds 7 values, more than 6";
    // The entry claims 2^30 values of 2 bytes each, 2 GiB, though three are given.
    QTest::newRow("table past the end") << with({{DngTag::LinearizationTable, Short, {0, 1, 2}, 0x40000000}})
                                        << "LinearizationTable (50712) runs past the end of the file";
    QTest::newRow("empty table") << with({{DngTag::LinearizationTable, Short, {}, 0}})
                                 << "LinearizationTable (50712) is empty";
    QTest::newRow("table of 32-bit values") << with({{DngTag::LinearizationTable, Long, {0, 1, 2}}})
                                            << "a LinearizationTable (50712) of other than 16-bit values is not read";
    // 8/1 is a whole number in value; it is the type that is refused.
    QTest::newRow("fraction for a whole number")
        << with({{DngTag::ImageWidth, Rational, {8, 1}, 1}}) << "ImageWidth (256) is a fraction, not a whole number";
    // The two fractions are 0/0 and 0/1, so a numerator of 0 does not excuse the division.
    QTest::newRow("crop dividing by 0") << with({{DngTag::DefaultCropOrigin, Rational, {0, 0, 0, 1}, 2}})
                                        << "DefaultCropOrigin (50719) divides by 0";
}

void TestRaw::refusesWithItsReason()
{
    QFETCH(RawContents, raw);
    const RawReading reading = decode(fileWith(raw));
    // A refusal gives no image, and the whole text of the reason is compared, so a change of
    // wording in the decoder has to be made in the table too.
    QVERIFY(!reading.image);
    QTEST(reading.error, "reason");
}

void TestRaw::everyTagIsNamed_data()
{
    QTest::addColumn<quint16>("tag");
    QTest::addColumn<QString>("name");
    const QList<QPair<quint16, const char *>> tags{
        {0x00FE, "NewSubfileType (254)"},        {0x0100, "ImageWidth (256)"},
        {0x0101, "ImageHeight (257)"},           {0x0102, "BitsPerSample (258)"},
        {0x0103, "Compression (259)"},           {0x0106, "PhotometricInterpretation (262)"},
        {0x0111, "StripOffsets (273)"},          {0x0115, "SamplesPerPixel (277)"},
        {0x0116, "RowsPerStrip (278)"},          {0x0117, "StripByteCounts (279)"},
        {0x0153, "SampleFormat (339)"},          {0x828D, "CFARepeatPatternDim (33421)"},
        {0x828E, "CFAPattern (33422)"},          {0xC616, "CFAPlaneColor (50710)"},
        {0xC617, "CFALayout (50711)"},           {0xC618, "LinearizationTable (50712)"},
        {0xC619, "BlackLevelRepeatDim (50713)"}, {0xC61A, "BlackLevel (50714)"},
        {0xC61B, "BlackLevelDeltaH (50715)"},    {0xC61C, "BlackLevelDeltaV (50716)"},
        {0xC61D, "WhiteLevel (50717)"},          {0xC61F, "DefaultCropOrigin (50719)"},
        {0xC620, "DefaultCropSize (50720)"},     {0xC68D, "ActiveArea (50829)"},
    };
    // The name serves both as the row's title and as the start of the expected reason.
    for (const auto &[tag, name] : tags)
        QTest::newRow(name) << tag << QString::fromLatin1(name);
}

// Every tag the raw image is read from is named by its name and number: an entry of it that
// holds nothing is refused as empty, whatever else would be asked of it.
void TestRaw::everyTagIsNamed()
{
    QFETCH(quint16, tag);
    QFETCH(QString, name);
    RawContents raw;
    // Every tag gets the same type, also those that would normally hold another, so emptiness has
    // to be noticed before the type is judged.
    raw.entries = {{tag, Tiff::Short, {}, 0}};
    const RawReading reading = decode(fileWith(raw));
    QVERIFY(!reading.image);
    QCOMPARE(reading.error, name + QStringLiteral(" is empty"));
}

void TestRaw::readsAFileByItsPath()
{
    // The directory is removed with its contents when the test ends, also after a failed check.
    QTemporaryDir dir;
    const QString path = writeFile(dir.path(), "L1000001.DNG", fileWith(RawContents()));
    // The path is handed over as bytes in the file system's encoding, not as a QString.
    const RawReading reading = readRawFile(QFile::encodeName(path));
    QVERIFY2(reading.image, qPrintable(reading.error));
    QCOMPARE(reading.image->value(7, 5), quint16(7 + 15));
    // A directory exists but holds no raw data, so it needs a reason other than that of a missing
    // file.
    QCOMPARE(readRawFile(QFile::encodeName(dir.path())).error, QStringLiteral("Not a regular file"));
    QCOMPARE(readRawFile(QFile::encodeName(dir.filePath("missing.dng"))).error,
             QStringLiteral("No such file or directory"));
}

using Matrix = QList<QPair<qint32, qint32>>;
using Neutral = QList<QPair<quint32, quint32>>;

void TestRaw::colourTags_data()
{
    QTest::addColumn<Matrix>("matrix");
    QTest::addColumn<Neutral>("neutral");
    QTest::addColumn<bool>("matrixRead");
    QTest::addColumn<bool>("neutralRead");
    // Nine fractions, row by row: three colours by three. Negative entries are why the pairs are
    // signed, unlike those of the neutral.
    const Matrix matrix{{836, 1000}, {-266, 1000}, {-107, 1000}, {-356, 1000}, {1173, 1000},
                        {215, 1000}, {-19, 1000},  {123, 1000},  {803, 1000}};
    const Neutral neutral{{1, 2}, {1, 1}, {2, 3}};
    QTest::newRow("both") << matrix << neutral << true << true;
    QTest::newRow("none") << Matrix() << Neutral() << false << false;
    Matrix byZero = matrix;
    // Only the fifth fraction, 1173/0, is spoiled, and the whole matrix has to be left out for it.
    byZero[4].second = 0;
    QTest::newRow("matrix divides by 0") << byZero << neutral << false << true;
    // Twelve values would be the matrix of four colours, while only nine are taken. The neutral is
    // still read, as each tag is judged by itself.
    QTest::newRow("four colours") << (matrix + matrix.mid(0, 3)) << neutral << false << true;
    QTest::newRow("two neutral values") << matrix << neutral.mid(0, 2) << true << false;
}

// ColorMatrix1 and AsShotNeutral of IFD0 are taken for drawing; damaged ones are left out
// and the photosites are read all the same.
void TestRaw::colourTags()
{
    QFETCH(Matrix, matrix);
    QFETCH(Neutral, neutral);
    QFETCH(bool, matrixRead);
    QFETCH(bool, neutralRead);
    DngContents dng;
    dng.preview = defaultPreview(16, 12);
    dng.raw = RawContents();
    dng.colorMatrix1 = matrix;
    dng.asShotNeutral = neutral;
    const RawReading reading = decode(buildDng(dng));
    // A damaged colour tag is no reason to refuse the file, so this must hold in every row.
    QVERIFY2(reading.image, qPrintable(reading.error));
    QCOMPARE(reading.image->colorMatrix1.has_value(), matrixRead);
    QCOMPARE(reading.image->asShotNeutral.has_value(), neutralRead);
    // Values are looked at only where the tag was taken; elsewhere the optional is empty. Index 1
    // is -266/1000, which also shows that the sign was kept.
    if (matrixRead)
        QCOMPARE(reading.image->colorMatrix1->at(1), -0.266);
    if (neutralRead)
        QCOMPARE(reading.image->asShotNeutral->at(2), 2.0 / 3);
}

// Starts the tests with a QCoreApplication alone, so they run without a display; nothing in them
// may need a GUI application, as a QPixmap would.
QTEST_GUILESS_MAIN(TestRaw)
#include "tst_raw.moc"
