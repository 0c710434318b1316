#include "inspect/histogram.h"
#include "tests/common/distributionpicture.h"

#include <QImage>
#include <QTest>

#include <algorithm>

// A run of pixels with the same level in one channel.
struct Run
{
    int level;
    int count;
};
using Runs = QList<Run>;

Q_DECLARE_METATYPE(Runs)
Q_DECLARE_METATYPE(QList<Bar>)

namespace {

constexpr QRgb red = 0xFFFF0000;
constexpr QRgb green = 0xFF00FF00;
constexpr QRgb blue = 0xFF0000FF;

QList<int> levelsOf(const Runs &runs)
{
    QList<int> levels;
    for (const Run &run : runs)
        levels.append(QList<int>(run.count, run.level));
    return levels;
}

// An image whose red, green and blue levels are given channel by channel; all three channels
// must hold the same number of pixels. The pixels are laid out over several rows, so that
// the counting walks more than one line.
QImage imageOf(const Runs &redRuns, const Runs &greenRuns, const Runs &blueRuns)
{
    const QList<int> r = levelsOf(redRuns), g = levelsOf(greenRuns), b = levelsOf(blueRuns);
    Q_ASSERT(r.size() == g.size() && g.size() == b.size());
    const int width = r.size() % 4 == 0 ? 4 : 1;
    QImage image(width, int(r.size()) / width, QImage::Format_RGB32);
    for (int i = 0; i < r.size(); ++i)
        image.setPixel(i % width, i / width, qRgb(r[i], g[i], b[i]));
    return image;
}

// total pixels, perLevel of them at each level from firstLevel up.
Runs spread(int total, int firstLevel, int perLevel)
{
    Runs runs;
    for (int level = firstLevel; total > 0; ++level, total -= perLevel)
        runs << Run{level, qMin(perLevel, total)};
    return runs;
}

QList<qint64> countsOf(const Runs &runs)
{
    QList<qint64> counts(256, 0);
    for (const Run &run : runs)
        counts[run.level] += run.count;
    return counts;
}

QList<qint64> channelOf(const Histogram &histogram, int channel)
{
    const qint64 *counts = histogram.counts(channel);
    return QList<qint64>(counts, counts + histogram.levelCount());
}

} // namespace

class TestHistogram : public QObject
{
    Q_OBJECT

private slots:
    void distribution_data();
    void distribution();
    void overlappingBarsBlueOverGreenOverRed();
    void imageWithoutPixelsDrawsNoBars();
    void anyChannelsAndLevelsDrawnIntoThePicture();
    void loneCountDrawnFullHeight();
};

void TestHistogram::distribution_data()
{
    QTest::addColumn<Runs>("redRuns");
    QTest::addColumn<Runs>("greenRuns");
    QTest::addColumn<Runs>("blueRuns");
    QTest::addColumn<int>("scaleMax");
    QTest::addColumn<int>("secondMax");
    QTest::addColumn<QList<Bar>>("bars"); // height 0: an empty column

    QTest::newRow("one colour") << Runs{{10, 40}} << Runs{{20, 40}} << Runs{{30, 40}} << 40 << 40
                                << QList<Bar>{{10, 100, red}, {20, 100, green}, {30, 100, blue}, {0, 0},
                                              {9, 0},         {11, 0},          {254, 0}};
    // 600 is more than five times 100: the scale drops to 100 and the largest bar is cut off.
    QTest::newRow("600 over 100") << Runs{{200, 600}, {100, 100}, {50, 50}} << spread(750, 1, 5) << spread(750, 1, 5)
                                  << 100 << 100
                                  << QList<Bar>{
                                         {200, 100, red}, {100, 100, red}, {50, 50, red}, {149, 5, blue}, {0, 0}};
    QTest::newRow("exactly 500 over 100 keeps 500")
        << Runs{{200, 500}, {100, 100}, {50, 50}} << spread(650, 1, 5) << spread(650, 1, 5) << 500 << 100
        << QList<Bar>{{200, 100, red}, {100, 20, red}, {50, 10, red}, {129, 1, blue}};
    QTest::newRow("12.5 rounds up") << Runs{{200, 8}, {150, 2}, {100, 1}} << spread(11, 1, 1) << spread(11, 1, 1) << 8
                                    << 2 << QList<Bar>{{100, 13, red}, {150, 25, red}, {200, 100, red}, {11, 13, blue}};
    QTest::newRow("12.49 rounds down") << Runs{{200, 10000}, {100, 1249}} << Runs{{0, 10000}, {1, 1249}}
                                       << Runs{{0, 10000}, {1, 1249}} << 10000 << 10000
                                       << QList<Bar>{{100, 12, red}, {1, 12, blue}, {0, 100, blue}};
    // Level 255 sets the scale here but has no column of its own.
    QTest::newRow("level 255 counted, not drawn")
        << Runs{{255, 400}, {10, 100}} << spread(500, 20, 100) << spread(500, 20, 100) << 400 << 100
        << QList<Bar>{{10, 25, red}, {20, 25, blue}, {254, 0}};
}

void TestHistogram::distribution()
{
    QFETCH(Runs, redRuns);
    QFETCH(Runs, greenRuns);
    QFETCH(Runs, blueRuns);
    QFETCH(int, scaleMax);
    QFETCH(int, secondMax);
    QFETCH(QList<Bar>, bars);

    const Histogram distribution = countRgbLevels(imageOf(redRuns, greenRuns, blueRuns));
    QCOMPARE(distribution.channelCount(), 3);
    QCOMPARE(channelOf(distribution, 0), countsOf(redRuns));
    QCOMPARE(channelOf(distribution, 1), countsOf(greenRuns));
    QCOMPARE(channelOf(distribution, 2), countsOf(blueRuns));
    QCOMPARE(distribution.scaleMax(), qint64(scaleMax));
    QCOMPARE(distribution.secondLargest(), qint64(secondMax));

    const QImage picture = drawRgbHistogram(distribution);
    QCOMPARE(picture.size(), QSize(255, 100));
    for (const Bar &expected : bars) {
        const Bar bar = barAt(picture, expected.column);
        QVERIFY2(
            bar.height == expected.height && bar.top == expected.top,
            qPrintable(
                QStringLiteral("column %1: height %2, top %3").arg(bar.column).arg(bar.height).arg(bar.top, 8, 16)));
    }
}

void TestHistogram::overlappingBarsBlueOverGreenOverRed()
{
    const Histogram distribution = countRgbLevels(imageOf({{40, 100}}, {{40, 60}, {41, 40}}, {{40, 30}, {42, 70}}));
    QCOMPARE(distribution.scaleMax(), qint64(100));

    const QImage picture = drawRgbHistogram(distribution);
    for (int row = 0; row < 100; ++row) {
        const QRgb expected = row >= 70 ? blue : row >= 40 ? green : red;
        QCOMPARE(picture.pixel(40, row), expected);
    }
}

void TestHistogram::imageWithoutPixelsDrawsNoBars()
{
    const Histogram distribution = countRgbLevels(QImage());
    QCOMPARE(channelOf(distribution, 0), QList<qint64>(256, 0));
    QCOMPARE(distribution.scaleMax(), qint64(0));

    const QImage picture = drawRgbHistogram(distribution);
    QCOMPARE(picture.size(), QSize(255, 100));
    for (int column = 0; column < picture.width(); ++column)
        QCOMPARE(barAt(picture, column).height, 0);
}

// The shape the raw data needs: four channels of more levels than the picture has columns,
// drawn over what the picture already holds.
void TestHistogram::anyChannelsAndLevelsDrawnIntoThePicture()
{
    Histogram histogram(4, 1000);
    histogram.counts(0)[1] = 40;
    histogram.counts(1)[2] = 20;
    histogram.counts(3)[2] = 10;
    histogram.counts(2)[999] = 400; // more than five times 40: cut off, and beyond the picture
    QCOMPARE(histogram.largest(), qint64(400));
    QCOMPARE(histogram.scaleMax(), qint64(40));

    const QRgb ground = qRgb(9, 9, 9);
    QImage picture(10, 20, QImage::Format_RGB32);
    picture.fill(ground);
    histogram.drawInto(picture, {red, green, blue, 0xFFFFFFFF});
    const auto column = [&](int x) {
        QList<QRgb> pixels;
        for (int y = 0; y < picture.height(); ++y)
            pixels << picture.pixel(x, y);
        return pixels;
    };
    QCOMPARE(column(0), QList<QRgb>(20, ground));
    QCOMPARE(column(1), QList<QRgb>(20, red));
    // Channel 3 is drawn last, over channel 1.
    QCOMPARE(column(2), QList<QRgb>(10, ground) + QList<QRgb>(5, green) + QList<QRgb>(5, 0xFFFFFFFF));
    QCOMPARE(column(9), QList<QRgb>(20, ground));
}

// One channel with every count in one level (a sensor without colour filter lit evenly): no
// second largest to cut off at, and the one bar fills its column.
void TestHistogram::loneCountDrawnFullHeight()
{
    Histogram histogram(1, 10);
    histogram.counts(0)[3] = 7;
    QCOMPARE(histogram.scaleMax(), qint64(7));

    QImage picture(10, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    histogram.drawInto(picture, {red});
    QCOMPARE(barAt(picture, 3).height, 20);
    QCOMPARE(barAt(picture, 2).height, 0);
}

QTEST_MAIN(TestHistogram)
#include "tst_histogram.moc"
