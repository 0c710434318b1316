// The raw decoder against LibRaw, which reads the same photosites by its own code: every
// photosite's value, the image's size and its white level agree for the layouts both read.
// LibRaw does not read strips stored out of order; the builder's own values check those
// (tst_raw).

#include "raw/rawdecoder.h"
#include "tests/common/dngbuilder.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtTest>

#include <libraw/libraw.h>

#include <memory>

// Lets a test table hold whole RawContents values in a column, which QTest stores and fetches
// through the meta-type system.
Q_DECLARE_METATYPE(RawContents)

class TestRawLibRaw : public QObject
{
    Q_OBJECT

private slots:
    void sameValuesAsLibRaw_data();
    void sameValuesAsLibRaw();
};

// Each row pairs a layout with the byte order the file is written in. The rows vary the colour
// pattern, sample depth, table, strips, black levels and active area.
void TestRawLibRaw::sameValuesAsLibRaw_data()
{
    QTest::addColumn<RawContents>("raw");
    QTest::addColumn<QDataStream::ByteOrder>("order");

    // LibRaw takes images from 22 photosites a side.
    const auto scene = [](int bits, QList<quint32> cfa, quint16 photometric, quint32 seed) {
        RawContents raw;
        raw.width = 64;
        raw.height = 48;
        raw.bitsPerSample = bits;
        raw.cfaPattern = cfa;
        raw.photometric = photometric;
        // A fixed seed gives the same codes on every run, so a mismatch can be reproduced.
        QRandomGenerator random(seed);
        // The bound is exclusive: 8-bit codes run from 0 to 255, and the 16-bit samples carry
        // values only up to 16383.
        for (int i = 0; i < raw.width * raw.height; ++i)
            raw.codes << quint16(random.bounded(bits == 8 ? 256u : 16384u));
        return raw;
    };
    constexpr quint16 kCfa = 32803;
    constexpr quint16 kLinearRaw = 34892;

    QTest::newRow("RGGB 16 bits little-endian") << scene(16, {0, 1, 1, 2}, kCfa, 1) << QDataStream::LittleEndian;
    QTest::newRow("BGGR 16 bits big-endian") << scene(16, {2, 1, 1, 0}, kCfa, 2) << QDataStream::BigEndian;

    RawContents table = scene(8, {0, 1, 1, 2}, kCfa, 3);
    // The division drops the fraction, so codes 0 and 1 both give 0, code 254 gives 16129 and code
    // 255 gives 16256.
    for (int code = 0; code < 256; ++code)
        table.table << quint16(code * code / 4);
    table.white = 16129;
    QTest::newRow("RGGB 8 bits through a table, as the M9") << table << QDataStream::LittleEndian;
    RawContents strips = table;
    // The 48 rows make three strips of 16.
    strips.rowsPerStrip = 16;
    strips.cfaPattern = {1, 0, 2, 1};
    QTest::newRow("GRBG 8 bits in strips, big-endian") << strips << QDataStream::BigEndian;

    RawContents mono = scene(8, {}, kLinearRaw, 4);
    mono.table = table.table;
    mono.white = 16129;
    QTest::newRow("LinearRaw 8 bits through a table, as the M Monochrom") << mono << QDataStream::BigEndian;
    RawContents levels = scene(16, {1, 2, 0, 1}, kCfa, 5);
    levels.black = {100, 110, 120, 130};
    levels.white = 15000;
    // Leaves a border of 2 photosites on every side of the 64 × 48 image. The even offset keeps
    // the 2 × 2 pattern in step with the image's corner.
    levels.activeArea = QRect(2, 2, 60, 44);
    QTest::newRow("GBRG 16 bits, black per position, active area") << levels << QDataStream::LittleEndian;
}

// Builds one DNG in memory, reads it with both decoders and compares levels, colours and then the
// photosites.
void TestRawLibRaw::sameValuesAsLibRaw()
{
    QFETCH(RawContents, raw);
    QFETCH(QDataStream::ByteOrder, order);
    DngContents dng;
    dng.byteOrder = order;
    dng.raw = raw;
    QByteArray file = buildDng(dng);

    // The buffer and LibRaw both read from these bytes, so the array must stay unchanged until
    // both are done.
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    const RawReading reading = readRaw(&buffer);
    QVERIFY2(reading.image, qPrintable(reading.error));
    // Refers into the reading, which has to outlive it.
    const RawImage &image = *reading.image;

    const auto libraw = std::make_unique<LibRaw>(0);
    // The file must be opened before unpack(), which fills the raw data compared below.
    QCOMPARE(libraw->open_buffer(file.data(), size_t(file.size())), LIBRAW_SUCCESS);
    QCOMPARE(libraw->unpack(), LIBRAW_SUCCESS);
    const libraw_rawdata_t &data = libraw->imgdata.rawdata;
    QVERIFY(data.raw_image);
    QCOMPARE(int(data.sizes.raw_width), image.width);
    QCOMPARE(int(data.sizes.raw_height), image.height);
    QCOMPARE(quint32(data.color.maximum), image.white);
    // Black per position of LibRaw's 2 × 2 repeat, or one for all.
    const unsigned *cblack = data.color.cblack;
    for (int position = 0; position < 4; ++position) {
        // Entries 4 and 5 hold the repeat's size and the levels follow from entry 6, row by row:
        // position 3 is entry 9.
        const unsigned black = cblack[4] == 2 && cblack[5] == 2 ? cblack[6 + position] : data.color.black;
        QCOMPARE(double(black), image.black[position]);
    }
    // The colour of each position, counted from the active area's corner as LibRaw's margins are.
    if (image.pattern != RawPattern::Mono) {
        QCOMPARE(int(data.sizes.left_margin), image.activeArea.x());
        QCOMPARE(int(data.sizes.top_margin), image.activeArea.y());
        for (int position = 0; position < 4; ++position) {
            // COLOR takes row and column, so position 2 is row 1, column 0.
            const int colour = libraw->COLOR(position / 2, position % 2);
            switch (image.channelAt(position)) {
            case RawChannel::R: QCOMPARE(colour, 0); break;
            case RawChannel::B: QCOMPARE(colour, 2); break;
            // LibRaw may number the second green 3 instead of 1.
            default: QVERIFY(colour == 1 || colour == 3);
            }
        }
    }
    // The pitch is in bytes and may include padding, so rows are stepped by it and not by the
    // width.
    const int pitch = int(data.sizes.raw_pitch / sizeof(ushort));
    // Counting first makes a failure report how many of the photosites differ, not just the first
    // one.
    int differing = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x)
            differing += data.raw_image[y * pitch + x] != image.value(x, y);
    }
    QCOMPARE(differing, 0);
}

QTEST_GUILESS_MAIN(TestRawLibRaw)
#include "tst_rawlibraw.moc"
