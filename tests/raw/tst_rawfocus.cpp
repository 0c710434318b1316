// The focus measure and the focus peaking marks on charts the tests make: a sharp frame
// scores above the same frame smoothed, more smoothing scores less, noise alone scores as
// flat; the marks lie on the fine stripes and not on a smooth sky; the measure made band by
// band is that of the whole image.

#include "raw/rawdecoder.h"
#include "raw/rawfocus.h"
#include "raw/rawresult.h"
#include "tests/common/focuschart.h"

#include <QBuffer>
#include <QtTest>

namespace {

RawImage decoded(const RawContents &raw)
{
    QByteArray bytes = FocusChart::file(raw);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    RawReading reading = readRaw(&buffer);
    return std::move(*reading.image);
}

RawFocusMarks marksOf(const RawImage &image)
{
    RawFocusMarks marks = emptyFocusMarks(image);
    for (int row = 0; row < rawFocusTileRows(image); ++row)
        markFocusTileRow(image, row, &marks);
    return marks;
}

// The share of the blocks of a part of the area (in photosites from its corner) that are marked.
double markedShare(const RawFocusMarks &marks, QRect part)
{
    int marked = 0;
    int blocks = 0;
    for (int by = part.top() / 2; by <= part.bottom() / 2 && by < marks.blocksY; ++by) {
        for (int bx = part.left() / 2; bx <= part.right() / 2 && bx < marks.blocksX; ++bx) {
            marked += marks.marked(bx, by);
            ++blocks;
        }
    }
    return double(marked) / blocks;
}

} // namespace

Q_DECLARE_METATYPE(RawContents)

class TestRawFocus : public QObject
{
    Q_OBJECT

private slots:
    void scoreFallsAsTheChartIsSmoothed_data();
    void scoreFallsAsTheChartIsSmoothed();
    void smallSubjectInFocusScoresHigh();
    void measuredBandByBandAsWhole();
    void sameScoreAtValuesOver15Bits_data();
    void sameScoreAtValuesOver15Bits();
    void tooSmallAnAreaIsNotMeasured();
    void everyKernelMeasuresTheSame_data();
    void everyKernelMeasuresTheSame();
    void marksOnTheStripesNotOnTheSky_data();
    void marksOnTheStripesNotOnTheSky();
};

void TestRawFocus::scoreFallsAsTheChartIsSmoothed_data()
{
    QTest::addColumn<bool>("mono");
    QTest::addColumn<double>("noise");
    QTest::newRow("M9") << false << 0.0;
    QTest::newRow("M9, noisy") << false << 0.01;
    QTest::newRow("Monochrom") << true << 0.0;
    QTest::newRow("Monochrom, noisy") << true << 0.01;
}

// Each smoothing more scores less, from the sharp chart's high score; a flat frame with more
// noise than the chart's scores under the most smoothed chart.
void TestRawFocus::scoreFallsAsTheChartIsSmoothed()
{
    QFETCH(bool, mono);
    QFETCH(double, noise);
    double previous = 101;
    for (const int radius : {0, 1, 2, 3, 5, 8}) {
        const RawContents raw = FocusChart::photosites(FocusChart::smoothed(FocusChart::chart(), radius), mono, noise);
        const RawFocus focus = measureFocus(decoded(raw));
        QVERIFY(focus.measured);
        QVERIFY2(focus.score < previous,
                 qPrintable(QStringLiteral("radius %1: %2 after %3").arg(radius).arg(focus.score).arg(previous)));
        if (radius == 0)
            QVERIFY2(focus.score > 40, qPrintable(QString::number(focus.score)));
        previous = focus.score;
    }
    const FocusChart::Scene flat(size_t(FocusChart::kWidth) * FocusChart::kHeight, 0.3f);
    const RawFocus flatFocus = measureFocus(decoded(FocusChart::photosites(flat, mono, 2 * noise + 0.02)));
    QVERIFY2(flatFocus.score < previous, qPrintable(QString::number(flatFocus.score)));
}

// A sharp patch of one tile's size and more in a smoothed frame: the score is nearly the sharp
// chart's, and the sharpest tile lies inside the patch.
void TestRawFocus::smallSubjectInFocusScoresHigh()
{
    const FocusChart::Scene sharp = FocusChart::chart();
    FocusChart::Scene scene = FocusChart::smoothed(sharp, 5);
    const QRect patch(64, 64, 96, 96);
    for (int y = patch.top(); y <= patch.bottom(); ++y) {
        for (int x = patch.left(); x <= patch.right(); ++x)
            scene[size_t(y) * FocusChart::kWidth + size_t(x)] = sharp[size_t(y) * FocusChart::kWidth + size_t(x)];
    }
    const RawFocus whole = measureFocus(decoded(FocusChart::photosites(sharp, false)));
    const RawFocus subject = measureFocus(decoded(FocusChart::photosites(scene, false)));
    QVERIFY2(subject.score > 0.8 * whole.score,
             qPrintable(QStringLiteral("%1 of %2").arg(subject.score).arg(whole.score)));
    QVERIFY2(patch.contains(subject.centre),
             qPrintable(QStringLiteral("%1 %2").arg(subject.centre.x()).arg(subject.centre.y())));
}

// Strips of 3 rows hand on bands that end inside a block; the area starts at odd offsets. The
// same measure by the file's path.
void TestRawFocus::measuredBandByBandAsWhole()
{
    RawContents raw = FocusChart::photosites(FocusChart::smoothed(FocusChart::chart(), 1), false, 0.01);
    raw.rowsPerStrip = 3;
    raw.activeArea = QRect(1, 3, 509, 379);
    raw.defaultCrop = QRect(3, 1, 501, 371);
    QByteArray bytes = FocusChart::file(raw);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const RawResult banded = examineRaw(&buffer);
    QVERIFY2(banded.error.isEmpty(), qPrintable(banded.error));
    const RawFocus whole = measureFocus(decoded(raw));
    QVERIFY(whole.measured);
    QCOMPARE(banded.focus.score, whole.score);
    QCOMPARE(banded.focus.centre, whole.centre);
    QVERIFY(banded.image.area.contains(whole.centre));

    // By the file's path, without the count.
    QTemporaryDir dir;
    const RawFocus byPath = measureFocusFile(QFile::encodeName(writeFile(dir.path(), QStringLiteral("a.dng"), bytes)));
    QCOMPARE(byPath, whole);
    QVERIFY(!measureFocusFile(QFile::encodeName(dir.filePath(QStringLiteral("missing.dng")))).measured);
}

void TestRawFocus::sameScoreAtValuesOver15Bits_data()
{
    QTest::addColumn<bool>("mono");
    QTest::newRow("M9") << false;
    QTest::newRow("Monochrom") << true;
}

// A table four times as high (to 64516), white with it: the steps are as large to the levels,
// so the score is the same but for the values' rounding.
void TestRawFocus::sameScoreAtValuesOver15Bits()
{
    QFETCH(bool, mono);
    RawContents raw = FocusChart::photosites(FocusChart::smoothed(FocusChart::chart(), 1), mono, 0.01);
    const RawFocus plain = measureFocus(decoded(raw));
    for (quint16 &value : raw.table)
        value *= 4;
    raw.white = *raw.white * 4;
    const RawFocus high = measureFocus(decoded(raw));
    QVERIFY2(std::abs(high.score - plain.score) <= 0.2,
             qPrintable(QStringLiteral("%1 for %2").arg(high.score).arg(plain.score)));
    QCOMPARE(high.centre, plain.centre);
}

void TestRawFocus::tooSmallAnAreaIsNotMeasured()
{
    RawContents raw;
    raw.width = 40;
    raw.height = 3; // one row of blocks: none to step to below
    QByteArray bytes = FocusChart::file(raw);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const RawResult result = examineRaw(&buffer);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QVERIFY(!result.focus.measured);
    QCOMPARE(rawTextLines(result).last().text,
             QStringLiteral("not measured (the area is smaller than two rows of blocks)"));
}

void TestRawFocus::everyKernelMeasuresTheSame_data()
{
    QTest::addColumn<RawContents>("raw");
    QTest::newRow("M9, smoothed and noisy")
        << FocusChart::photosites(FocusChart::smoothed(FocusChart::chart(), 1), false, 0.01);
    QTest::newRow("Monochrom, sharp and noisy") << FocusChart::photosites(FocusChart::chart(), true, 0.01);
    // Every code, a random one a block of the area (an area that starts on an odd column, its
    // rows ending in the middle of a vector), through a table that jumps about all 15 bits.
    RawContents random = FocusChart::photosites(FocusChart::chart(), false);
    random.defaultCrop = QRect(3, 2, FocusChart::kWidth - 77, FocusChart::kHeight - 9);
    random.white = 32767;
    QRandomGenerator generator(7);
    for (quint16 &value : random.table)
        value = quint16(generator.bounded(32768));
    RawContents wide = random;
    wide.bitsPerSample = 16;
    wide.table.clear();
    wide.white = 65535;
    for (int y = 0; y < random.height; ++y) {
        for (int x = 0; x < random.width; ++x) {
            const quint32 block = quint32((y / 2) * random.width + (x - 1) / 2 + 1);
            random.codes[y * random.width + x] = quint16(block * 2654435761u >> 24);
            wide.codes[y * random.width + x] = quint16(block * 2654435761u >> 16);
        }
    }
    QTest::newRow("8 bits, every code") << random;
    // 16-bit codes go through the table one at a time in every kernel, their steps in vectors.
    QTest::newRow("16 bits, no table") << wide;
}

// The vector kernels are the plain loops compiled for other instruction sets, and an 8-bit
// table looked up 32 at a time: each must give the plain kernel's score and sharpest tile.
void TestRawFocus::everyKernelMeasuresTheSame()
{
    QFETCH(RawContents, raw);
    const RawImage image = decoded(raw);
    const std::vector<RawFocusKernel> kernels = rawFocusKernels();
    QCOMPARE(kernels.front(), RawFocusKernel::Plain);
    const RawFocus plain = measureFocus(image, RawFocusKernel::Plain);
    QVERIFY(plain.measured);
    QVERIFY(plain.score > 0);
    for (const RawFocusKernel kernel : kernels) {
        const RawFocus focus = measureFocus(image, kernel);
        QVERIFY2(focus == plain, qPrintable(QStringLiteral("kernel %1: %2 at %3, %4 for %5 at %6, %7")
                                                .arg(int(kernel))
                                                .arg(focus.score)
                                                .arg(focus.centre.x())
                                                .arg(focus.centre.y())
                                                .arg(plain.score)
                                                .arg(plain.centre.x())
                                                .arg(plain.centre.y())));
    }
    if (kernels.size() == 1)
        qInfo("only the plain kernel runs on this processor");
}

void TestRawFocus::marksOnTheStripesNotOnTheSky_data()
{
    QTest::addColumn<bool>("mono");
    QTest::addColumn<float>("brightness");
    QTest::addColumn<double>("noise");
    QTest::newRow("M9") << false << 1.0f << 0.0;
    QTest::newRow("M9, noisy") << false << 1.0f << 0.01;
    QTest::newRow("M9, dim and noisy") << false << 0.05f << 0.01;
    QTest::newRow("Monochrom, noisy") << true << 1.0f << 0.01;
    QTest::newRow("Monochrom, dim and noisy") << true << 0.05f << 0.01;
}

// Every block on the fine stripes (but the tile rows' last) is marked; an edge every 8 rows marks
// a quarter of the block rows; the sky and a flat noisy frame (nearly) none.
void TestRawFocus::marksOnTheStripesNotOnTheSky()
{
    QFETCH(bool, mono);
    QFETCH(float, brightness);
    QFETCH(double, noise);
    FocusChart::Scene scene = FocusChart::chart();
    for (float &level : scene)
        level *= brightness;
    const RawFocusMarks marks = marksOf(decoded(FocusChart::photosites(scene, mono, noise)));
    QCOMPARE(marks.blocksX, FocusChart::kWidth / 2);
    QVERIFY2(markedShare(marks, QRect(0, 0, 254, 190)) > 0.95,
             qPrintable(QString::number(markedShare(marks, QRect(0, 0, 254, 190)))));
    QVERIFY(std::abs(markedShare(marks, QRect(256, 0, 254, 192)) - 0.25) < 0.01);
    // The noise of a dim sky may mark a stray block; never without noise.
    const double sky = markedShare(
        marks, QRect(0, FocusChart::kSkyTop + 8, FocusChart::kWidth, FocusChart::kHeight - FocusChart::kSkyTop - 8));
    QVERIFY2(sky <= (noise > 0 ? 0.001 : 0), qPrintable(QString::number(sky)));

    const FocusChart::Scene flat(scene.size(), 0.3f * brightness);
    QVERIFY(markedShare(marksOf(decoded(FocusChart::photosites(flat, mono, 2 * noise))),
                        QRect(0, 0, FocusChart::kWidth, FocusChart::kHeight))
            < 0.002);
}

QTEST_APPLESS_MAIN(TestRawFocus)
#include "tst_rawfocus.moc"
