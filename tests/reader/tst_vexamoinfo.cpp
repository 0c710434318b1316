// vexamo-info run as a program, on files built by the tests' DNG builder.

#include "dngbuilder.h"
#include "hostilefiles.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Outcome of one tool run. The initial -1 matches none of the codes 0, 1 and 2 that the tests
// expect.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runInfo(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The tool must choose the offscreen platform by itself.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Without the display variables a run inside a desktop session behaves like one on a machine
    // with no display.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    // The tool is taken from the directory of the test executable, so both must be built into the
    // same place.
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/vexamo-info"), arguments);
    if (!process.waitForFinished(60000))
        process.kill();
    // An exit code means nothing after a crash, so a crash is reported as -1 and fails the
    // caller's comparison.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

} // namespace

// initTestCase() runs before the other slots and their data functions and writes the three sample
// files. The tests share these through the path members, and mDir deletes them when the object is
// destroyed.
class TestVexamoInfo : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    QString mM9;
    QString mMonochrom;
    QString mOther;

private slots:
    void initTestCase();
    void textBlocks();
    void json();
    void exitStatus_data();
    void exitStatus();
    void hostileFilesEnd();
    void reportPdf_data();
    void reportPdf();
};

void TestVexamoInfo::initTestCase()
{
    // The builder's default contents serve as the accepted sample. textBlocks() expects this exact
    // file name in its output.
    mM9 = writeFile(mDir.path(), QStringLiteral("L1000001.DNG"), buildDng());
    DngContents monochrom;
    monochrom.byteOrder = QDataStream::BigEndian;
    monochrom.model = QByteArray("M Monochrom");
    // The zero denominator makes the focal length 50/0, which json() expects to be shown as "n.a".
    monochrom.focalLength = qMakePair(50u, 0u);
    monochrom.approximateFNumber.reset();
    mMonochrom = writeFile(mDir.path(), QStringLiteral("L1000002.DNG"), buildDng(monochrom));
    DngContents other;
    // Only the model is changed, so the rejection that the tests expect comes from the camera name
    // alone.
    other.model = QByteArray("M8 Digital Camera");
    mOther = writeFile(mDir.path(), QStringLiteral("other.dng"), buildDng(other));
}

void TestVexamoInfo::textBlocks()
{
    // One accepted and one rejected file in the same run: a single rejection is enough for exit
    // code 1, yet the accepted file must still be printed in full.
    const Run run = runInfo({mM9, mOther});
    QCOMPARE(run.exitCode, 1);
    const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'));
    // The first block: the path, then 18 aligned lines; a blank line; the rejected file.
    QCOMPARE(lines.at(0), mM9);
    QCOMPARE(lines.at(1), QStringLiteral("  FileName:                 L1000001.DNG"));
    QCOMPARE(lines.at(3), QStringLiteral("  Exp.Time:                 1/250 sec"));
    // This label has no colon, but its value starts in the same column as the others. Two spaces,
    // 11 characters and 15 spaces make 28, as do two spaces, the 25 characters of
    // "ExternalSensorBrightness:" and one space.
    QCOMPARE(lines.at(10), QStringLiteral("  Exp.Program               Av [Aperture-priority]"));
    QCOMPARE(lines.at(17), QStringLiteral("  ExternalSensorBrightness: -0.50"));
    QCOMPARE(lines.at(18), QStringLiteral("  SensorTemperature:        21C"));
    QCOMPARE(lines.at(19), QString());
    QCOMPARE(lines.at(20), mOther);
    QCOMPARE(lines.at(21), QStringLiteral("  Fehler bei der Verarbeitung. Keine native DNG-Datei!"));
}

void TestVexamoInfo::json()
{
    const QString missing = mDir.filePath(QStringLiteral("missing.dng"));
    // The order of the arguments fixes the indexes used below: 0 and 1 are accepted, 2 is rejected
    // and 3 does not exist.
    const Run run = runInfo({QStringLiteral("--json"), mM9, mMonochrom, mOther, missing});
    QCOMPARE(run.exitCode, 1);
    QJsonParseError error;
    const QJsonArray files = QJsonDocument::fromJson(run.out, &error).array();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(files.size(), 4);

    const QJsonObject m9 = files.at(0).toObject();
    QCOMPARE(m9.value("file").toString(), mM9);
    QCOMPARE(m9.value("accepted").toBool(), true);
    // A missing key would read as an empty string through value(), so absence is tested with
    // contains().
    QVERIFY(!m9.contains("error"));
    const QJsonObject panel = m9.value("panel").toObject();
    QCOMPARE(panel.size(), 18);
    QCOMPARE(panel.value("lblCamera").toString(), QStringLiteral("M9 Digital Camera"));
    QCOMPARE(panel.value("lblLens").toString(), QStringLiteral("Summicron-M 50mm f/2 (IV, V)"));
    QCOMPARE(panel.value("lblShutterID").toString(), QStringLiteral("6699"));
    const QJsonObject record = m9.value("record").toObject();
    QCOMPARE(record.value("mExifISO").toInt(), 160);
    QCOMPARE(record.value("mLeicaLensType").toInt(), 135);
    QCOMPARE(record.value("mExifExposureTimeNum").toInt(), 1);
    // The negative numerator shows that the sign survives both reading and JSON output.
    QCOMPARE(record.value("mExifExposureCompensationNum").toInt(), -2);
    // QCOMPARE allows doubles a relative difference of about 1e-12. A float widened to double,
    // about 8.10000038, would therefore fail against 8.1.
    QCOMPARE(record.value("mLeicaMeasuredLV").toDouble(), 8.1);
    QCOMPARE(record.value("mExifModel").toString(), QStringLiteral("M9 Digital Camera"));
    QCOMPARE(record.value("mPreviewImage").toObject(), QJsonObject({{"width", 320}, {"height", 240}}));

    // Zero denominators give one text for the value, without unit.
    const QJsonObject monochrom = files.at(1).toObject().value("panel").toObject();
    QCOMPARE(monochrom.value("lblCamera").toString(), QStringLiteral("M Monochrom"));
    QCOMPARE(monochrom.value("lblFocalLength").toString(), QStringLiteral("n.a"));
    QCOMPARE(monochrom.value("lblApprAperture").toString(), QStringLiteral("n.a"));

    const QJsonObject other = files.at(2).toObject();
    // toBool() also gives false for a missing key, so the error text below is what proves the
    // rejection.
    QCOMPARE(other.value("accepted").toBool(), false);
    QCOMPARE(other.value("error").toString(), QStringLiteral("Fehler bei der Verarbeitung. Keine native DNG-Datei!"));
    QVERIFY(!other.contains("panel"));
    QCOMPARE(other.value("record").toObject().value("mExifModel").toString(), QStringLiteral("M8 Digital Camera"));
    // isNull() is false for a missing key, so the record must hold mPreviewImage with an explicit
    // null.
    QVERIFY(other.value("record").toObject().value("mPreviewImage").isNull());

    const QJsonObject absent = files.at(3).toObject();
    QCOMPARE(absent.value("accepted").toBool(), false);
    QCOMPARE(absent.value("error").toString(), QStringLiteral("No such file or directory"));
    // An unread record keeps its placeholder "n.a." with a final dot, unlike the panel's "n.a".
    QCOMPARE(absent.value("record").toObject().value("mExifModel").toString(), QStringLiteral("n.a."));
}

void TestVexamoInfo::exitStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("usageOnStderr");
    // FILE1, FILE2 and OTHER are placeholders that exitStatus() replaces with real paths. Code 1
    // stands for a file that was not accepted, code 2 for a wrong command line.
    QTest::newRow("all accepted") << QStringList{QStringLiteral("FILE1"), QStringLiteral("FILE2")} << 0 << false;
    QTest::newRow("one rejected") << QStringList{QStringLiteral("--json"), QStringLiteral("OTHER"), QStringLiteral("FILE1")} << 1 << false;
    QTest::newRow("no file") << QStringList{QStringLiteral("--json")} << 2 << true;
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--yaml"), QStringLiteral("FILE1")} << 2 << true;
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << false;
}

void TestVexamoInfo::exitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(bool, usageOnStderr);
    arguments.replaceInStrings(QStringLiteral("FILE1"), mM9);
    arguments.replaceInStrings(QStringLiteral("FILE2"), mMonochrom);
    arguments.replaceInStrings(QStringLiteral("OTHER"), mOther);
    const Run run = runInfo(arguments);
    QCOMPARE(run.exitCode, exitCode);
    // Compared in both directions: a usage text on the error stream also fails the rows that do
    // not expect one, including "help".
    QCOMPARE(run.err.contains("Usage:"), usageOnStderr);
    // After a usage error nothing may reach standard output, where a caller would look for
    // results.
    if (usageOnStderr)
        QVERIFY(run.out.isEmpty());
}

void TestVexamoInfo::hostileFilesEnd()
{
    QStringList paths{QStringLiteral("--json")};
    const QList<HostileFile> files = hostileFiles();
    for (int i = 0; i < files.size(); ++i)
        paths << writeFile(mDir.path(), QStringLiteral("hostile%1.dng").arg(i), files.at(i).bytes);
    // All files go through one process, so a crash on any of them loses the whole run instead of
    // one entry.
    const Run run = runInfo(paths);
    QCOMPARE(run.exitCode, 1); // two of them name no camera
    const QJsonArray results = QJsonDocument::fromJson(run.out).array();
    // The sizes must agree before the loop, because at() past the end yields an undefined value
    // that would pass as "not accepted".
    QCOMPARE(results.size(), files.size());
    for (int i = 0; i < files.size(); ++i)
        QCOMPARE(results.at(i).toObject().value("accepted").toBool(), files.at(i).accepted);
}

void TestVexamoInfo::reportPdf_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QByteArray>("message");

    // Paths can be used directly here, since initTestCase() has already filled the members. An
    // empty message accepts any error output.
    QTest::newRow("M9") << mM9 << 0 << true << QByteArray();
    QTest::newRow("M Monochrom") << mMonochrom << 0 << true << QByteArray();
    QTest::newRow("other camera") << mOther << 1 << false << QByteArray("Keine native DNG-Datei!");
    QTest::newRow("missing file") << mDir.filePath(QStringLiteral("missing.dng")) << 1 << false
                                  << QByteArray("No such file or directory");
    const QString pipe = mDir.filePath(QStringLiteral("pipe.dng"));
    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so
    // the tool has to recognise the file type instead of waiting. An existing pipe is reused
    // because mkfifo() fails on a name already taken.
    QVERIFY(QFile::exists(pipe) || mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    QTest::newRow("named pipe") << pipe << 1 << false << QByteArray("Not a regular file");
}

void TestVexamoInfo::reportPdf()
{
    QFETCH(QString, file);
    QFETCH(int, exitCode);
    QFETCH(bool, written);
    QFETCH(QByteArray, message);

    const QString out = mDir.filePath(QStringLiteral("report.pdf"));
    // All rows share this output path. A report left by the "M9" row would otherwise make "other
    // camera" look as if it had been written.
    QFile::remove(out);
    const Run run = runInfo({QStringLiteral("--report-pdf"), out, file});
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), run.err.constData());
    QFile pdf(out);
    QCOMPARE(pdf.exists(), written);
    if (written) {
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // Only the signature at the start is checked, not the pages.
        QCOMPARE(pdf.read(5), QByteArray("%PDF-"));
    }
}

// A QCoreApplication is enough: the test opens no window, and runInfo() needs it for
// applicationDirPath().
QTEST_GUILESS_MAIN(TestVexamoInfo)
#include "tst_vexamoinfo.moc"
