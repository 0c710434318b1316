// The sensor check on frames the tests make: the dust spots and bright rings of a flat frame
// found and placed, none on a clean one; every hot photosite of a dark frame and no other;
// frames that cannot be judged named with their reason; the check made band by band is that
// of the whole image.

#include "raw/rawdecoder.h"
#include "raw/rawresult.h"
#include "raw/sensorcheck.h"
#include "tests/common/sensorframes.h"

#include <QBuffer>
#include <QtTest>

namespace {

// Half the camera's sensor each way: the blocks the frame's level is taken over are the
// same size, and the fall-off bends as much over each of them as over the camera's twice.
constexpr int kWidth = SensorFrames::kCameraWidth / 2;
constexpr int kHeight = SensorFrames::kCameraHeight / 2;

} // namespace

class TestSensorCheck : public QObject
{
    Q_OBJECT

private slots:
    void spotsFound_data();
    void spotsFound();
    void darkFrame();
    void unsuitable_data();
    void unsuitable();
    void bandsAreWhole();
    void tooLargeIsNotJudged();
};

void TestSensorCheck::spotsFound_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("monochrome");
    QTest::addColumn<bool>("clean");
    QTest::newRow("colour, seed 1") << 1u << false << false;
    QTest::newRow("colour, seed 2") << 2u << false << false;
    QTest::newRow("monochrome") << 3u << true << false;
    QTest::newRow("clean colour") << 4u << false << true;
    QTest::newRow("clean monochrome") << 5u << true << true;
}

// At least 95 % of the spots of 3 % or more found, each within its radius and of its kind;
// at most one reported where there is none.
void TestSensorCheck::spotsFound()
{
    QFETCH(quint32, seed);
    QFETCH(bool, monochrome);
    QFETCH(bool, clean);
    SensorFrames::Frame frame;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.seed = seed;
    frame.monochrome = monochrome;
    if (!clean)
        frame.spots = SensorFrames::randomSpots(kWidth, kHeight, seed, {6, 12, 30, 60}, {0.03, 0.05, 0.1, 0.2});
    const SensorCheck check = SensorFrames::checked(SensorFrames::flat(frame));
    QCOMPARE(check.reason, QString());
    QCOMPARE(check.frame, SensorFrame::Flat);
    int found = 0;
    for (const SensorFrames::Spot &spot : frame.spots) {
        const bool hit = std::any_of(check.spots.cbegin(), check.spots.cend(), [&](const SensorSpot &s) {
            return SensorFrames::placed(s, spot) && (s.kind == SensorSpotKind::Bright) == spot.bright;
        });
        found += hit;
        if (!hit)
            qInfo() << "missed" << spot.centre << spot.radius << spot.contrast << spot.bright;
    }
    QVERIFY2(100 * found >= 95 * frame.spots.size(),
             qPrintable(QStringLiteral("%1 of %2").arg(found).arg(frame.spots.size())));
    int falseSpots = 0;
    for (const SensorSpot &s : check.spots) {
        const bool real = std::any_of(frame.spots.cbegin(), frame.spots.cend(),
                                      [&](const SensorFrames::Spot &spot) { return SensorFrames::placed(s, spot); });
        falseSpots += !real;
        if (!real)
            qInfo() << "false" << sensorSpotText(s);
    }
    QVERIFY2(falseSpots <= 1, qPrintable(QString::number(falseSpots)));
}

void TestSensorCheck::darkFrame()
{
    // Row by row, as they are listed.
    const QList<QPair<QPoint, quint16>> hot{
        {{0, 0}, 255}, {{17, 3}, 40}, {{1000, 700}, 120}, {{1301, 802}, 64}, {{kWidth - 1, kHeight - 1}, 200}};
    const SensorCheck check = SensorFrames::checked(SensorFrames::dark(kWidth, kHeight, 6, hot));
    QCOMPARE(check.frame, SensorFrame::Dark);
    QCOMPARE(check.hot.size(), hot.size());
    for (qsizetype i = 0; i < hot.size(); ++i) {
        QCOMPARE(check.hot[i].position, hot[i].first);
        QCOMPARE(check.hot[i].value, quint16(hot[i].second * hot[i].second / 4));
    }
    QCOMPARE(check.hot[1].channel, RawChannel::B);
    QCOMPARE(check.hot[3].channel, RawChannel::G1);
    QCOMPARE(sensorTextLines(check).first().text, QStringLiteral("dark frame, 5 hot photosites"));
}

void TestSensorCheck::unsuitable_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");
    SensorFrames::Frame frame;
    frame.width = 512;
    frame.height = 384;
    frame.level = 1.5;
    QTest::newRow("clipped") << SensorFrames::file(SensorFrames::flat(frame)) << QStringLiteral("clipped (");
    frame.level = 0.01;
    QTest::newRow("too dark") << SensorFrames::file(SensorFrames::flat(frame)) << QStringLiteral("too dark (");
    // A scene: bands of light and shade across the frame.
    RawContents scene = SensorFrames::baseRaw(512, 384, false);
    for (int y = 0; y < scene.height; ++y) {
        for (int x = 0; x < scene.width; ++x)
            scene.codes << quint16((x / 40) % 2 ? 180 : 90);
    }
    QTest::newRow("structure") << SensorFrames::file(scene) << QStringLiteral("too much structure (");
    frame.width = 60;
    frame.height = 600;
    frame.level = SensorFrames::kLevel;
    QTest::newRow("too small") << SensorFrames::file(SensorFrames::flat(frame))
                               << QStringLiteral("the area is too small");
    RawContents compressed = SensorFrames::baseRaw(64, 64, false);
    compressed.entries << RawEntry{DngTag::Compression, Tiff::Short, {7}};
    // The raw data's own reason, word for word.
    QTest::newRow("not read") << SensorFrames::file(compressed) << QString();
}

void TestSensorCheck::unsuitable()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    const SensorCheck check = checkSensor(&buffer);
    QCOMPARE(check.frame, SensorFrame::Unsuitable);
    if (reason.isEmpty()) {
        buffer.seek(0);
        reason = examineRaw(&buffer).error;
        QVERIFY(!reason.isEmpty());
        QCOMPARE(check.reason, reason);
    }
    QVERIFY2(check.reason.startsWith(reason), qPrintable(check.reason));
    QVERIFY(check.spots.isEmpty() && check.hot.isEmpty());
    const QList<PanelLine> lines = sensorTextLines(check);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().text, QStringLiteral("unsuitable: ") + check.reason);
}

void TestSensorCheck::bandsAreWhole()
{
    SensorFrames::Frame frame;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.spots = SensorFrames::randomSpots(kWidth, kHeight, 7, {8, 40}, {0.05, 0.15});
    QByteArray bytes = SensorFrames::file(SensorFrames::flat(frame));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const RawReading reading = readRaw(&buffer);
    QVERIFY(reading.image);
    buffer.seek(0);
    const SensorCheck bands = checkSensor(&buffer);
    const SensorCheck whole = checkSensor(*reading.image);
    QCOMPARE(bands.frame, SensorFrame::Flat);
    QCOMPARE(bands.spots, whole.spots);
    QCOMPARE(bands.spots.size(), frame.spots.size());
}

// An area past the check's limit is refused before anything is allocated for it.
void TestSensorCheck::tooLargeIsNotJudged()
{
    RawImage layout;
    layout.width = 6000;
    layout.height = 6000;
    layout.bitsPerSample = 8;
    layout.pattern = RawPattern::RGGB;
    layout.white = 255;
    layout.activeArea = layout.area = QRect(0, 0, 6000, 6000);
    for (int code = 0; code < 256; ++code)
        layout.values << quint16(code);
    const SensorCheck check = checkSensor(layout);
    QCOMPARE(check.frame, SensorFrame::Unsuitable);
    QCOMPARE(check.reason, QStringLiteral("the area holds more photosites than the check judges (over 33554432)"));
}

QTEST_APPLESS_MAIN(TestSensorCheck)
#include "tst_sensorcheck.moc"
