// vexamo-info run as a program, on files built by the tests' DNG builder.

#include "cli/jsontext.h"
#include "common/programinfo.h"
#include "sidecar/verdict.h"
#include "tests/common/addresssanitizer.h"
#include "tests/common/dngbuilder.h"
#include "tests/common/hostilefiles.h"
#include "tests/common/missingpackage.h"
#include "tests/common/nativefile.h"
#include "tests/common/sensorframes.h"
#include "tests/common/xmpsidecars.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <QStandardPaths>

#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One finished run of the tool. An exit code of -1 stands for a program ended by a signal, or for
// a run that could not be set up, and matches none of the codes the tests expect.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The tool is expected beside the test program, as the build places both.
QString infoProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/vexamo-info");
}

// Runs program (vexamo-info unless told) with arguments; platform, when given, is the Qt
// platform it is told to use.
Run run(const QStringList &arguments, const QString &platform = QString(), const QString &program = infoProgram())
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The tool must choose the offscreen platform by itself.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Without a display in the environment a tool that relied on the session would fail here even
    // on a developer's desktop.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Set after the removal above, so the platform a test asks for wins and an inherited one never
    // does.
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// Lets a test call its result "run": inside such a declaration the name already means the new
// variable and hides the function. Tests that need the platform or another program write ::run
// instead.
Run runInfo(const QStringList &arguments)
{
    return run(arguments);
}

#ifdef __linux__
// vexamo-info run on the first core this process may use and no other.
Run runInfoOnOneCore(const QStringList &arguments)
{
    cpu_set_t allowed;
    // The first core is looked up and not taken to be 0, since a container or taskset may keep the
    // process off core 0. If the set cannot be read, the default Run with -1 makes the caller's
    // comparison fail.
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return {};
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    QProcess process;
    // The modifier runs in the child between fork and exec. The affinity it sets survives the
    // exec, so the tool finds a single core from its start, while the test process keeps all of
    // its own.
    process.setChildProcessModifier([first] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        sched_setaffinity(0, sizeof one, &one);
    });
    process.start(infoProgram(), arguments);
    if (!process.waitForFinished(60000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}
#endif

// Output that is not JSON gives an empty array and a warning showing the text, so the caller's
// check of a size or a name fails with the cause in the log.
QJsonArray jsonOf(const Run &run)
{
    QJsonParseError error;
    const QJsonArray array = QJsonDocument::fromJson(run.out, &error).array();
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON: %s", run.out.constData());
    return array;
}

// Keeps the order of the output, which several tests compare with the order of the arguments.
QStringList filesOf(const QJsonArray &results)
{
    QStringList files;
    for (const QJsonValue &result : results)
        files << result.toObject().value("file").toString();
    return files;
}

// An RFC 4180 reader: rows of fields; quoted fields may hold separators, quotes and line breaks.
QList<QStringList> parseCsv(const QString &text)
{
    // A row is complete only at a CR LF outside quotes. Text after the last one is dropped, so a
    // table whose last line lacks its ending comes out one row short, and the tests' row counts
    // notice it.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes a doubled quote is one quote of the text, and the second is skipped.
            // The field "47,""11""" is read as 47,"11": the comma is kept as text, each pair gives
            // one quote, and the last quote closes the field.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"'))
                field += text.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            // A CR or LF on its own outside quotes falls through to the last branch and stays in
            // the field.
            row << field;
            rows << row;
            row.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

// An M9 file whose 4 × 4 photosites hold one value a channel: R 1000, G1 2000, G2 3000 and B
// at white, 4095.
QByteArray rawFile()
{
    RawContents raw;
    raw.width = 4;
    raw.height = 4;
    raw.white = 4095;
    // Even rows alternate 1000 and 2000, odd rows 3000 and 4095, which gives each of the four
    // channels four photosites. The known values make the expected figures easy to work out: R has
    // log2(4095 / 1000) = 2.03 EV of headroom, G1 1.03, G2 0.45 and B none.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            raw.codes << quint16(y % 2 ? (x % 2 ? 4095 : 3000) : (x % 2 ? 2000 : 1000));
    DngContents dng;
    dng.raw = raw;
    return buildDng(dng);
}

// A file of a body with the given serial number, shutter number, lens code and date/time.
QByteArray bodyFile(const QByteArray &serial, quint32 shutter, qint32 lensType, const QByteArray &dateTime)
{
    DngContents dng;
    dng.serialNumber = serial;
    // The ID is 32 characters long with the shutter number as hexadecimal in the last eight: 0x11F
    // becomes 24 zeros followed by "0000011F".
    dng.imageUniqueID = QByteArray(24, '0') + QByteArray::number(shutter, 16).rightJustified(8, '0').toUpper();
    dng.lensType = lensType;
    dng.dateTimeOriginal = dateTime;
    return buildDng(dng);
}

// A run of vexamo-info whose own peak memory the kernel tells, and which may be held to a limit
// of its address space.
struct MeasuredRun
{
    int exitCode = -1;
    // Zero when the child could not be started or waited for; the exit code is then -1, so tests
    // check that code before the memory.
    qint64 peakResidentBytes = 0;
};

// Forks and executes by hand because wait4() gives the resource usage of this one child, which
// QProcess does not offer. Standard output goes to a file, so a text of many megabytes does not
// pile up in the test process; standard error is the test's own.
MeasuredRun runMeasured(const QStringList &arguments, const QString &outFile, rlim_t addressSpace = RLIM_INFINITY)
{
    QList<QByteArray> argumentBytes{QFile::encodeName(infoProgram())};
    for (const QString &argument : arguments)
        argumentBytes << QFile::encodeName(argument);
    // The pointers lead into the byte arrays of argumentBytes, which must stay alive and unchanged
    // until the exec.
    std::vector<char *> argv;
    for (QByteArray &argument : argumentBytes)
        argv.push_back(argument.data());
    // execv() finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    // Encoded before the fork, so the child makes nothing but system calls on memory that is
    // ready.
    const QByteArray out = QFile::encodeName(outFile);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        // Both the soft and the hard limit are set, so the tool cannot raise it again. The limit
        // is set before the exec and holds for the program that follows.
        const rlimit limit{addressSpace, addressSpace};
        setrlimit(RLIMIT_AS, &limit);
        execv(argv[0], argv.data());
        // Reached only if the exec fails. _exit() leaves the parent's buffers and exit handlers
        // alone, which exit() would run a second time in the child.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return {};
    // Linux gives ru_maxrss in KiB, so it is multiplied to bytes.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, qint64(usage.ru_maxrss) * 1024};
}

} // namespace

// Runs vexamo-info as a separate process and judges it by its exit code, its two output channels
// and the files it leaves. Three files written once by initTestCase() serve as common input; tests
// that need special names, sidecars or folders make a temporary folder of their own, so they do
// not disturb each other.
class TestVexamoInfo : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and holds the common files. Tests may add files to it but
    // must leave the three below and their sidecar names alone, since other tests expect them
    // accepted or rejected and without a verdict.
    QTemporaryDir mDir;
    // The builder's default contents; the tool accepts it.
    QString mM9;
    // Accepted too, but with big-endian byte order and values the panel cannot show.
    QString mMonochrom;
    // A well-formed file of a camera model that the tool rejects, which brings the exit code to 1.
    QString mOther;

private slots:
    void initTestCase();
    void textBlocks();
    void json();
    void jsonNumbersInShortestForm();
    void jsonStringsAsQJsonDocument();
    void exitStatus_data();
    void exitStatus();
    void hostileFilesEnd();
    void reportPdf_data();
    void reportPdf();
    void reportNeverReplacesItsInput_data();
    void reportNeverReplacesItsInput();
    void reportNeedsFonts_data();
    void reportNeedsFonts();
    void reportOutsideASession_data();
    void reportOutsideASession();
    void reportNeverReplacesSpecialFiles_data();
    void reportNeverReplacesSpecialFiles();
    void writeError();
    void folderSearch();
    void unreadableFolder();
    void progressOnTerminalOnly();
    void nameNotInUtf8();
    void csvQuoting();
    void csvDefusesFormulas_data();
    void csvDefusesFormulas();
    void summaryOfTwoBodies();
    void controlCharactersShownVisibly();
    void rawInEveryForm();
    void rawSummary();
    void sensorInEveryForm();
    void sensorKeptFromCheckToCheck();
    void verdictsInEveryForm();
    void verdictSelection_data();
    void verdictSelection();
    void rawOnEveryCoreInTheOrderGiven_data();
    void rawOnEveryCoreInTheOrderGiven();
    void hugeTextFitsInMemory();

private:
    // A card of five files with their sidecars: 5 stars and red, rejected, 3 stars in
    // Lightroom's FILE.xmp, blue alone, and none.
    QStringList writeRatedCard(const QString &folder);
};

// Runs once before the first test function and before the data functions, which is why those may
// use the three paths in their rows.
void TestVexamoInfo::initTestCase()
{
    mM9 = writeFile(mDir.path(), QStringLiteral("L1000001.DNG"), buildDng());
    DngContents monochrom;
    monochrom.byteOrder = QDataStream::BigEndian;
    monochrom.model = QByteArray("M Monochrom");
    // A denominator of zero: 50/0 has no value, and json() checks that the panel then shows its
    // text for a missing one.
    monochrom.focalLength = qMakePair(50u, 0u);
    monochrom.approximateFNumber.reset();
    mMonochrom = writeFile(mDir.path(), QStringLiteral("L1000002.DNG"), buildDng(monochrom));
    DngContents other;
    other.model = QByteArray("M8 Digital Camera");
    mOther = writeFile(mDir.path(), QStringLiteral("other.dng"), buildDng(other));
}

// Pins the text form by line number. The longest label, ExternalSensorBrightness:, sets the
// column, so a value starts after 28 characters. The rejected second file brings the exit code to
// 1 although the first is shown in full.
void TestVexamoInfo::textBlocks()
{
    const Run run = runInfo({mM9, mOther});
    QCOMPARE(run.exitCode, 1);
    const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'));
    // The first block: the path, then 18 aligned lines and the verdict's; a blank line; the
    // rejected file, which has no verdict.
    QCOMPARE(lines.at(0), mM9);
    QCOMPARE(lines.at(1), QStringLiteral("  FileName:                 L1000001.DNG"));
    QCOMPARE(lines.at(3), QStringLiteral("  Exp.Time:                 1/250 sec"));
    QCOMPARE(lines.at(10), QStringLiteral("  Exp.Program               Av [Aperture-priority]"));
    QCOMPARE(lines.at(17), QStringLiteral("  ExternalSensorBrightness: -0.50"));
    QCOMPARE(lines.at(18), QStringLiteral("  SensorTemperature:        21C"));
    QCOMPARE(lines.at(19), QStringLiteral("  Verdict:                  none"));
    QCOMPARE(lines.at(20), QString());
    QCOMPARE(lines.at(21), mOther);
    QCOMPARE(lines.at(22), QStringLiteral("  Fehler bei der Verarbeitung. Keine native DNG-Datei!"));
}

// Four inputs must give four members of the array in the same order, even where a file is rejected
// or does not exist, so that a reader can match results to arguments.
void TestVexamoInfo::json()
{
    const QString missing = mDir.filePath(QStringLiteral("missing.dng"));
    const Run run = runInfo({QStringLiteral("--json"), mM9, mMonochrom, mOther, missing});
    QCOMPARE(run.exitCode, 1);
    QJsonParseError error;
    const QJsonArray files = QJsonDocument::fromJson(run.out, &error).array();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(files.size(), 4);
    // The output is parsed and written again by Qt; equality byte for byte fixes the indentation,
    // the escapes and the order of the members, which QJsonObject keeps sorted by name.
    QCOMPARE(run.out, QJsonDocument(files).toJson(QJsonDocument::Indented));

    const QJsonObject m9 = files.at(0).toObject();
    QCOMPARE(m9.value("file").toString(), mM9);
    QCOMPARE(m9.value("accepted").toBool(), true);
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
    // The numerator is stored signed: read as unsigned it would come out as a number above four
    // thousand million.
    QCOMPARE(record.value("mExifExposureCompensationNum").toInt(), -2);
    QCOMPARE(record.value("mLeicaMeasuredLV").toDouble(), 8.1);
    QCOMPARE(record.value("mExifModel").toString(), QStringLiteral("M9 Digital Camera"));
    // Of the preview the record tells its size and not its pixels.
    QCOMPARE(record.value("mPreviewImage").toObject(), QJsonObject({{"width", 320}, {"height", 240}}));

    // Zero denominators give one text for the value, without unit.
    const QJsonObject monochrom = files.at(1).toObject().value("panel").toObject();
    QCOMPARE(monochrom.value("lblCamera").toString(), QStringLiteral("M Monochrom"));
    QCOMPARE(monochrom.value("lblFocalLength").toString(), QStringLiteral("n.a"));
    QCOMPARE(monochrom.value("lblApprAperture").toString(), QStringLiteral("n.a"));

    // A rejected file has an error in place of the panel but keeps the record, so a user can see
    // which model was refused.
    const QJsonObject other = files.at(2).toObject();
    QCOMPARE(other.value("accepted").toBool(), false);
    QCOMPARE(other.value("error").toString(), QStringLiteral("Fehler bei der Verarbeitung. Keine native DNG-Datei!"));
    QVERIFY(!other.contains("panel"));
    QCOMPARE(other.value("record").toObject().value("mExifModel").toString(), QStringLiteral("M8 Digital Camera"));
    QVERIFY(other.value("record").toObject().value("mPreviewImage").isNull());

    // A file that cannot be opened still has a record, filled with defaults. Note the two texts:
    // "n.a." with a final dot in the record, "n.a" without one in the panel.
    const QJsonObject absent = files.at(3).toObject();
    QCOMPARE(absent.value("accepted").toBool(), false);
    QCOMPARE(absent.value("error").toString(), QStringLiteral("No such file or directory"));
    QCOMPARE(absent.value("record").toObject().value("mExifModel").toString(), QStringLiteral("n.a."));
}

// vexamo-info writes its JSON itself, a double in the shortest text that reads back as it, as
// QByteArray::number writes it for QJsonDocument: the same digits and the same choice of the
// exponent form, for doubles of every size; null where it is not finite.
void TestVexamoInfo::jsonNumbersInShortestForm()
{
    QByteArray written;
    // The sink appends to written by reference, so one Output serves all values: each check clears
    // the text first and flushes before it compares, because pieces may still wait in the Output.
    JsonText::Output out([&written](const QByteArray &piece) { written += piece; });
    // The fixed seed gives the same sequence in each run, so a failure can be repeated.
    QRandomGenerator random(20270104);
    QByteArray firstDifference;
    // Keeps the first difference instead of failing at once: QVERIFY in a lambda would return from
    // the lambda alone and let the loop go on. The value is noted with 17 digits, enough to tell
    // any double from its neighbours.
    const auto check = [&](double value) {
        written.clear();
        out.appendNumber(value);
        out.flush();
        const QByteArray expected = std::isfinite(value)
            ? QByteArray::number(value, 'g', QLocale::FloatingPointShortest)
            : QByteArray("null");
        if (written != expected && firstDifference.isEmpty())
            firstDifference = QByteArray::number(value, 'g', 17) + ": " + written + ", not " + expected;
    };
    // The edges: both zeros, powers of ten near the changes between plain and exponent form, the
    // end of the exactly stored integers at 2^53, the smallest and the largest double, and
    // infinity and NaN, which become null.
    for (const double value : {0.0, -0.0, 1.0, -0.5, 1e-5, 1e-4, 1e5, 1e15, 0x1p53 - 1, 0x1p53, 1e17, 1e21, 1e22,
                               5e-324, 1.7976931348623157e308, 0.1, 8.12, HUGE_VAL, std::nan("")})
        check(value);
    for (int i = 0; i < 100000; ++i) {
        double value;
        if (i % 2 == 0) { // any double at all
            // Random bits reach subnormal numbers, infinities and NaNs as well, which a random
            // number in a range would hardly meet.
            const quint64 bits = random.generate64();
            std::memcpy(&value, &bits, sizeof value);
        } else { // a stored rational, of every size
            // The "| 1" makes the divisor odd and so never zero. The power of ten lies between -20
            // and 19, so the quotient is spread over both forms of writing.
            value = double(qint32(random.generate())) / double(qint32(random.generate() | 1))
                * std::pow(10.0, int(random.bounded(40)) - 20);
        }
        check(value);
    }
    QVERIFY2(firstDifference.isEmpty(), firstDifference.constData());
}

// A text in vexamo-info's JSON is escaped as QJsonDocument escapes it, byte for byte, whatever
// it holds and wherever in it: texts of every length, of plain ASCII with now and then a quote,
// a backslash, a control character, DEL, a letter beyond ASCII or a pair of surrogates.
void TestVexamoInfo::jsonStringsAsQJsonDocument()
{
    QByteArray written;
    JsonText::Output out([&written](const QByteArray &piece) { written += piece; });
    QRandomGenerator random(20270104);
    const char16_t odd[] = {u'"', u'\\', u'\n', u'\t', 0x01, 0x1F, 0x7F, 0xE9, 0x2026, 0xFFFD};
    for (int i = 0; i < 20000; ++i) {
        QString text;
        // Zero to 39 characters, so the empty text and texts of many lengths are covered, with a
        // character to be escaped at varying places.
        const int length = int(random.bounded(40));
        for (int at = 0; at < length; ++at) {
            // Of 100 picks 90 give a character from space to "~", 8 one from the odd list and 2 a
            // surrogate pair, so stretches of plain text are broken now and then.
            const quint32 pick = random.bounded(100);
            if (pick < 90)
                text += QChar(char16_t(' ' + random.bounded(0x7F - ' ')));
            else if (pick < 98)
                text += QChar(odd[random.bounded(int(std::size(odd)))]);
            else
                text += QStringLiteral("\U0001F4F7"); // a camera, beyond the BMP
        }
        written.clear();
        out.appendString(text);
        out.flush();
        // Qt writes a text as part of a document, so it is put into an array of one and the
        // brackets are cut off again: ["a\"b"] becomes "a\"b", with its quotes.
        const QByteArray expected = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
        QCOMPARE(written, expected);
    }
}

// The three codes: 0 when all files were accepted, 1 when one was rejected or could not be read, 2
// when the command line itself is wrong. For 2 the usage goes to standard error. FILE1, FILE2 and
// OTHER are replaced by the common files' paths in exitStatus().
void TestVexamoInfo::exitStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("usageOnStderr");
    QTest::newRow("all accepted") << QStringList{QStringLiteral("FILE1"), QStringLiteral("FILE2")} << 0 << false;
    QTest::newRow("one rejected") << QStringList{QStringLiteral("--json"), QStringLiteral("OTHER"),
                                                 QStringLiteral("FILE1")}
                                  << 1 << false;
    QTest::newRow("no file") << QStringList{QStringLiteral("--json")} << 2 << true;
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--yaml"), QStringLiteral("FILE1")} << 2 << true;
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << false;
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0 << false;
    QTest::newRow("csv with json") << QStringList{QStringLiteral("--csv"), QStringLiteral("--json"),
                                                  QStringLiteral("FILE1")}
                                   << 2 << true;
    QTest::newRow("report with csv") << QStringList{QStringLiteral("--csv"), QStringLiteral("--report-pdf"),
                                                    QStringLiteral("x.pdf"), QStringLiteral("FILE1")}
                                     << 2 << true;
    // The option is the last argument, so the name of its file is missing.
    QTest::newRow("report without its file") << QStringList{QStringLiteral("--report-pdf")} << 2 << true;
    // After "--" the word is a file name. No such file exists, which is a failed file and not a
    // wrong command line.
    QTest::newRow("option after --") << QStringList{QStringLiteral("--"), QStringLiteral("--json")} << 1 << false;
    // Neither file has raw data to read: that changes no exit status.
    QTest::newRow("raw data not read") << QStringList{QStringLiteral("--raw"), QStringLiteral("FILE1"),
                                                      QStringLiteral("FILE2")}
                                       << 0 << false;
    QTest::newRow("report with raw") << QStringList{QStringLiteral("--raw"), QStringLiteral("--report-pdf"),
                                                    QStringLiteral("x.pdf"), QStringLiteral("FILE1")}
                                     << 2 << true;
    QTest::newRow("six stars") << QStringList{QStringLiteral("--rating-min"), QStringLiteral("6"),
                                              QStringLiteral("FILE1")}
                               << 2 << true;
    QTest::newRow("stars not a number") << QStringList{QStringLiteral("--rating-min=three"), QStringLiteral("FILE1")}
                                        << 2 << true;
    // FILE1 comes first here: at the end of the line the option finds no value and must not take
    // the file before it.
    QTest::newRow("stars missing") << QStringList{QStringLiteral("FILE1"), QStringLiteral("--rating-min")} << 2 << true;
    QTest::newRow("label of no colour") << QStringList{QStringLiteral("--label"), QStringLiteral("purple"),
                                                       QStringLiteral("FILE1")}
                                        << 2 << true;
    QTest::newRow("rejected with stars") << QStringList{QStringLiteral("--rejected"), QStringLiteral("--rating-min=1"),
                                                        QStringLiteral("FILE1")}
                                         << 2 << true;
    QTest::newRow("report with selection") << QStringList{QStringLiteral("--rejected"), QStringLiteral("--report-pdf"),
                                                          QStringLiteral("x.pdf"), QStringLiteral("FILE1")}
                                           << 2 << true;
    // A selection that no file meets is still a success. The colour is given in capitals and must
    // be understood all the same.
    QTest::newRow("selection of none") << QStringList{QStringLiteral("--label=RED"), QStringLiteral("FILE1")} << 0
                                       << false;
    // A frame that cannot be judged changes no exit status either.
    QTest::newRow("sensor not judged") << QStringList{QStringLiteral("--sensor"), QStringLiteral("FILE1")} << 0
                                       << false;
    QTest::newRow("sensor with summary") << QStringList{QStringLiteral("--sensor"), QStringLiteral("--summary"),
                                                        QStringLiteral("FILE1")}
                                         << 2 << true;
    QTest::newRow("keep without sensor") << QStringList{QStringLiteral("--keep"), QStringLiteral("FILE1")} << 2 << true;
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
    QCOMPARE(run.err.contains("Usage: vexamo-info"), usageOnStderr);
    // A wrong command line must write nothing to standard output, where a script would take it for
    // a result.
    if (usageOnStderr)
        QVERIFY(run.out.isEmpty());
    if (arguments == QStringList{QStringLiteral("--help")})
        QVERIFY(run.out.startsWith("Usage: vexamo-info"));
    if (arguments == QStringList{QStringLiteral("--version")})
        QCOMPARE(run.out, (QStringLiteral("vexamo-info ") + ProgramInfo::version + QLatin1Char('\n')).toUtf8());
}

// Gives all hostile files to a single run, so a crash or a hang at one of them would cost the
// results of all. The array must have one member a file, in the order given, so the index alone
// connects a result with the file's expected acceptance.
void TestVexamoInfo::hostileFilesEnd()
{
    QStringList paths{QStringLiteral("--json")};
    const QList<HostileFile> files = hostileFiles();
    for (int i = 0; i < files.size(); ++i)
        paths << writeFile(mDir.path(), QStringLiteral("hostile%1.dng").arg(i), files.at(i).bytes);
    const Run run = runInfo(paths);
    QCOMPARE(run.exitCode, 1); // two of them name no camera
    const QJsonArray results = QJsonDocument::fromJson(run.out).array();
    QCOMPARE(results.size(), files.size());
    // Written exactly as Qt writes the same array, odd texts and numbers included.
    QCOMPARE(run.out, QJsonDocument(results).toJson(QJsonDocument::Indented));
    for (int i = 0; i < files.size(); ++i)
        QCOMPARE(results.at(i).toObject().value("accepted").toBool(), files.at(i).accepted);
}

// Covers the reports that are written and the inputs for which none may be; the message column is
// searched for in standard error.
void TestVexamoInfo::reportPdf_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("M9") << QStringList() << mM9 << 0 << true << QByteArray();
    QTest::newRow("M Monochrom") << QStringList() << mMonochrom << 0 << true << QByteArray();
    // --json has always been taken and passed over beside --report-pdf.
    QTest::newRow("M9, with --json") << QStringList{QStringLiteral("--json")} << mM9 << 0 << true << QByteArray();
    QTest::newRow("other camera") << QStringList() << mOther << 1 << false << QByteArray("Keine native DNG-Datei!");
    QTest::newRow("missing file") << QStringList() << mDir.filePath(QStringLiteral("missing.dng")) << 1 << false
                                  << QByteArray("No such file or directory");
    const QString pipe = mDir.filePath(QStringLiteral("pipe.dng"));
    // Nobody writes to this pipe, so a tool that opened it like a file would wait for ever; it
    // must look at the kind of file first. The exists() check lets the pipe stay if the rows are
    // made a second time.
    QVERIFY(QFile::exists(pipe) || mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    QTest::newRow("named pipe") << QStringList() << pipe << 1 << false << QByteArray("Not a regular file");
}

void TestVexamoInfo::reportPdf()
{
    QFETCH(QStringList, options);
    QFETCH(QString, file);
    QFETCH(int, exitCode);
    QFETCH(bool, written);
    QFETCH(QByteArray, message);

    const QString out = mDir.filePath(QStringLiteral("report.pdf"));
    // The rows share one output name. Removing the last row's report makes the check below speak
    // of this run.
    QFile::remove(out);
    const Run run = runInfo(options + QStringList{QStringLiteral("--report-pdf"), out, file});
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), run.err.constData());
    QFile pdf(out);
    QCOMPARE(pdf.exists(), written);
    if (written) {
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // The signature with which a PDF file begins.
        QCOMPARE(pdf.read(5), QByteArray("%PDF-"));
    }
}

void TestVexamoInfo::reportNeverReplacesItsInput_data()
{
    QTest::addColumn<QString>("link"); // how OUT names the input: "same", "hard" or "symbolic"
    QTest::newRow("the same name") << QStringLiteral("same");
    QTest::newRow("a hard link") << QStringLiteral("hard");
    QTest::newRow("a symbolic link") << QStringLiteral("symbolic");
}

// The output path leads to the input in three ways, and comparing the two names would detect only
// the first. The tool has to compare the files themselves, refuse, and leave every byte of the
// picture as it was.
void TestVexamoInfo::reportNeverReplacesItsInput()
{
    QFETCH(QString, link);
    QTemporaryDir dir;
    const QByteArray contents = buildDng();
    const QString input = writeFile(dir.path(), QStringLiteral("L1000001.DNG"), contents);
    QString out = input;
    if (link == QStringLiteral("hard")) {
        out = dir.filePath(QStringLiteral("report.pdf"));
        // The POSIX call, which makes a hard link, is written with :: because the local variable
        // link hides its name. QFile::link() below makes a symbolic link.
        QCOMPARE(::link(QFile::encodeName(input).constData(), QFile::encodeName(out).constData()), 0);
    } else if (link == QStringLiteral("symbolic")) {
        out = dir.filePath(QStringLiteral("report.pdf"));
        QVERIFY(QFile::link(input, out));
    }

    const Run run = runInfo({QStringLiteral("--report-pdf"), out, input});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("is the file to report on"), run.err.constData());
    QFile file(input);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), contents);
    // OUT still names the input, and nothing else was left behind.
    QCOMPARE(QFileInfo(out).size(), contents.size());
    // One entry when the names are the same and two with a link. A temporary file forgotten by the
    // tool would raise the count.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), link == QStringLiteral("same") ? 1 : 2);
}

void TestVexamoInfo::reportNeedsFonts_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("fontsOpen");
    QTest::addColumn<QByteArray>("message");
    // The minimal platform draws no text.
    QTest::newRow("minimal platform") << "minimal" << true << QByteArray("no fonts");
    // Fonts listed but none to open: the font configuration's only folder is empty.
    QTest::newRow("no font opens") << "" << false << QByteArray("no font could be opened");
}

// A report without text would look written and say nothing, so none is written.
void TestVexamoInfo::reportNeedsFonts()
{
    // Takes the fonts from the tool in one of two ways, through the platform or through the font
    // configuration, and expects an error and no PDF file.
    QFETCH(QString, platform);
    QFETCH(bool, fontsOpen);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    // Names a single font folder below the temporary one and a cache beside it, so neither the
    // machine's fonts nor its font cache come into play.
    const QString configuration
        = writeFile(dir.path(), QStringLiteral("fonts.conf"),
                    "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + QFile::encodeName(dir.path())
                        + "/none</dir><cachedir>" + QFile::encodeName(dir.path()) + "/cache</cachedir></fontconfig>\n");
    // Set in the test's own environment, because run() copies that for the tool.
    if (!fontsOpen)
        qputenv("FONTCONFIG_FILE", QFile::encodeName(configuration));
    const QString out = dir.filePath(QStringLiteral("report.pdf"));
    const Run run = ::run({QStringLiteral("--report-pdf"), out, mM9}, platform);
    // Unset before the checks: a failing check returns from the function at once, and the tests
    // that follow would find no fonts.
    qunsetenv("FONTCONFIG_FILE");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), run.err.constData());
    QVERIFY(!QFile::exists(out));
}

void TestVexamoInfo::reportOutsideASession_data()
{
    QTest::addColumn<QString>("runtimeFolder"); // null: XDG_RUNTIME_DIR unset
    QTest::addColumn<QFile::Permissions>("permissions");
    // Permissions for the owner alone, 0700; the second row adds reading and entering for others.
    const auto own = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Under cron or su - the variable is unset, or names a folder that is not the user's alone.
    QTest::newRow("unset") << QString() << QFile::Permissions();
    QTest::newRow("open to others") << QStringLiteral("shared") << (own | QFile::ReadOther | QFile::ExeOther);
    QTest::newRow("not a folder") << QStringLiteral("file") << QFile::Permissions(own);
    QTest::newRow("the user's own") << QStringLiteral("own") << QFile::Permissions(own);
}

// Qt warns on standard error when the runtime folder is unusable: the report gets a private one
// for the while, and leaves nothing behind.
void TestVexamoInfo::reportOutsideASession()
{
    // Sets up the runtime folder as the row says, points TMPDIR to an empty folder and writes a
    // report. The report must succeed without a word on standard error in all four cases.
    QFETCH(QString, runtimeFolder);
    QFETCH(QFile::Permissions, permissions);
    QTemporaryDir dir;
    QTemporaryDir temporary;
    const QString runtime = dir.filePath(runtimeFolder);
    if (runtimeFolder == QLatin1String("file"))
        writeFile(dir.path(), runtimeFolder, "not a folder");
    else if (!runtimeFolder.isNull())
        QVERIFY(QDir(dir.path()).mkdir(runtimeFolder));
    if (!runtimeFolder.isNull())
        QVERIFY(QFile::setPermissions(runtime, permissions));
    // qgetenv() gives a null array for a variable that is not set, which lets the code below tell
    // "unset" from "empty" when it restores the two.
    const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray previousTemporary = qgetenv("TMPDIR");
    if (runtimeFolder.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // A private folder made by the tool would be placed here, so what it leaves behind can be seen
    // at the end.
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const QString out = dir.filePath(QStringLiteral("report.pdf"));
    const Run run = runInfo({QStringLiteral("--report-pdf"), out, mM9});
    // Restored before the checks, since a failing one returns at once. A variable that was not set
    // before is put as empty here and then removed.
    qputenv("TMPDIR", previousTemporary);
    qputenv("XDG_RUNTIME_DIR", previousRuntime);
    if (previousTemporary.isNull())
        qunsetenv("TMPDIR");
    if (previousRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(run.exitCode, 0);
    // Qt's own warnings about the runtime folder would appear here.
    QCOMPARE(run.err, QByteArray());
    QVERIFY(QFile::exists(out));
    QCOMPARE(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestVexamoInfo::reportNeverReplacesSpecialFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("link to a named pipe") << "link";
    QTest::newRow("socket") << "socket";
    QTest::newRow("folder") << "folder";
}

// A target that is not a regular file stays what it is (as root, a device node would be
// replaced by the PDF file), and the program neither waits on it nor writes.
void TestVexamoInfo::reportNeverReplacesSpecialFiles()
{
    // Builds the special file of the row, names it as the output and checks that it is still of
    // its kind afterwards. A named pipe without a reader would hold up a tool that opened it for
    // writing.
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QByteArray special = QFile::encodeName(dir.filePath(QStringLiteral("special")));
    QString out = QFile::decodeName(special);
    int socketFd = -1;
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(out));
    } else if (kind == "socket") {
        socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must be shorter than the field, not just as long: the byte after it stays zero
        // and ends the name.
        QVERIFY(size_t(special.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, special.constData(), size_t(special.size()));
        // bind() creates the socket's entry in the folder. The descriptor stays open until the
        // tool has ended.
        QCOMPARE(bind(socketFd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    } else {
        QCOMPARE(mkfifo(special.constData(), 0600), 0);
        if (kind == "link") {
            out = dir.filePath(QStringLiteral("link.pdf"));
            QVERIFY(QFile::link(QFile::decodeName(special), out));
        }
    }
    const Run run = ::run({QStringLiteral("--report-pdf"), out, mM9});
    // Closed before the checks, so a failing one does not leave the descriptor open.
    if (socketFd >= 0)
        close(socketFd);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("not a regular file"), run.err.constData());
    struct stat status;
    // lstat() looks at the entry itself. Had the tool put a regular file or a link in its place,
    // the type would differ.
    QVERIFY(lstat(special.constData(), &status) == 0);
    const auto type = status.st_mode & S_IFMT;
    QCOMPARE(type, kind == "folder" ? S_IFDIR : kind == "socket" ? S_IFSOCK : S_IFIFO);
    if (kind == "link")
        QVERIFY(QFileInfo(out).isSymLink());
    // The System filter is needed to have pipes and sockets listed. Two entries are expected for
    // the link, itself and its target, and one otherwise.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(),
             kind == "link" ? 2 : 1);
}

void TestVexamoInfo::writeError()
{
    // Output that cannot be written is not a success.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full");
    // run() collects standard output through a pipe, so this test starts the process itself to
    // send the output to the device.
    QProcess process;
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(infoProgram(), {QStringLiteral("--json"), mM9});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardError(), QByteArray("vexamo-info: standard output: No space left on device\n"));
}

void TestVexamoInfo::folderSearch()
{
    // card/ holds DNG files in nested folders in every letter case, and files that are not
    // DNG files by name; "card/a-c.dng" comes before "card/a/..." as the paths sort.
    QTemporaryDir card;
    QVERIFY(QDir(card.path()).mkpath(QStringLiteral("a/b")));
    const QByteArray dng = buildDng();
    // The search must take .Dng, .dng and .DNG alike and go down into a/b. The files are not
    // written in the order in which they are expected.
    const QString inner = writeFile(card.filePath(QStringLiteral("a/b")), QStringLiteral("L3.Dng"), dng);
    const QString outer = writeFile(card.filePath(QStringLiteral("a")), QStringLiteral("L2.dng"), dng);
    const QString upper = writeFile(card.filePath(QStringLiteral("a")), QStringLiteral("L1.DNG"), dng);
    const QString dashed = writeFile(card.path(), QStringLiteral("a-c.dng"), dng);
    // The same contents under a suffix the search passes over; the file appears in the result
    // once, because it is named as an argument.
    const QString otherSuffix = writeFile(card.filePath(QStringLiteral("a")), QStringLiteral("L4.raw"), dng);
    writeFile(card.filePath(QStringLiteral("a/b")), QStringLiteral("notes.txt"), "not a picture");
    writeFile(card.path(), QStringLiteral(".dng"), dng); // hidden, and no name of its own

    // A file named directly is read whatever its name; folders and files keep their order.
    const Run run = runInfo({QStringLiteral("--json"), otherSuffix, card.path() + QLatin1Char('/'), mOther});
    QCOMPARE(run.exitCode, 1);
    const QJsonArray results = jsonOf(run);
    // Sorted by whole path: "-" comes before "/", so a-c.dng precedes all of a/, and "L" comes
    // before "b", so L1 and L2 precede the subfolder. The folder was given with a final slash,
    // which must not appear doubled in the paths.
    QCOMPARE(filesOf(results), (QStringList{otherSuffix, dashed, upper, outer, inner, mOther}));
    QCOMPARE(results.at(0).toObject().value("accepted").toBool(), true);
    QCOMPARE(results.at(1).toObject().value("accepted").toBool(), true);
    QCOMPARE(results.at(5).toObject().value("accepted").toBool(), false);
    QVERIFY(run.err.isEmpty());
}

// A folder that cannot be entered must cost its own files and nothing else: it is named on
// standard error, the exit code becomes 1, and the files beside it and after it are still read.
void TestVexamoInfo::unreadableFolder()
{
    QTemporaryDir card;
    QVERIFY(QDir(card.path()).mkpath(QStringLiteral("locked")));
    const QString good = writeFile(card.path(), QStringLiteral("L1.dng"), buildDng());
    writeFile(card.filePath(QStringLiteral("locked")), QStringLiteral("L2.dng"), buildDng());
    const QString locked = card.filePath(QStringLiteral("locked"));
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    QStringList arguments{QStringLiteral("--json"), card.path(), mM9};
    QString program = infoProgram();
    if (geteuid() == 0) {
        // Root reads every folder: the tool runs as nobody, who may read the rest.
        program = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (program.isEmpty())
            VEXAMO_SKIP_MISSING("running as root without setpriv (util-linux): no folder is unreadable");
        // QTemporaryDir makes its folder for the owner alone. Without these rights nobody could
        // not reach the files that should be read, here and in the common folder.
        QVERIFY(QFile::setPermissions(
            card.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(QFile::setPermissions(
            mDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        // setpriv becomes the program to start and vexamo-info its first argument after the "--",
        // followed by the arguments of the tool.
        arguments.prepend(infoProgram());
        arguments = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                QStringLiteral("--clear-groups"), QStringLiteral("--")}
            + arguments;
    }

    const Run result = run(arguments, QString(), program);
    // The rights are given back before the checks, so that the temporary folder can be removed
    // with its contents whether or not a check fails.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, "vexamo-info: " + QFile::encodeName(locked) + ": Permission denied\n");
    const QJsonArray results = jsonOf(result);
    QCOMPARE(filesOf(results), (QStringList{good, mM9}));
    QCOMPARE(results.at(0).toObject().value("accepted").toBool(), true);
}

void TestVexamoInfo::progressOnTerminalOnly()
{
    // More files than a run shows its progress for, as links to one.
    QTemporaryDir card;
    const QString first = writeFile(card.path(), QStringLiteral("L0000.dng"), buildDng());
    // Hard links to the first file: 301 names for the search to find, with the contents on the
    // disk once.
    for (int i = 1; i <= 300; ++i) {
        const QString name = card.filePath(QStringLiteral("L%1.dng").arg(i, 4, 10, QLatin1Char('0')));
        QCOMPARE(::link(QFile::encodeName(first).constData(), QFile::encodeName(name).constData()), 0);
    }
    const Run piped = runInfo({QStringLiteral("--csv"), card.path()});
    QCOMPARE(piped.exitCode, 0);
    QCOMPARE(piped.err, QByteArray());
    // The header and 301 rows. The count works because no field of these files holds a line break.
    QCOMPARE(piped.out.count('\n'), 1 + 301);

    // script(1) gives it a terminal for standard error; the output goes to a file.
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        VEXAMO_SKIP_MISSING("script (bsdutils) is not installed");
    const QString table = card.filePath(QStringLiteral("table.csv"));
    // The shell inside script redirects the table to a file, so what script passes on is the text
    // written to the terminal. With -e script ends with the exit code of the command; the log it
    // would keep goes to /dev/null.
    const Run onTerminal
        = run({QStringLiteral("-qec"), QStringLiteral("'%1' --csv '%2' > '%3'").arg(infoProgram(), card.path(), table),
               QStringLiteral("/dev/null")},
              QString(), script);
    QCOMPARE(onTerminal.exitCode, 0);
    QVERIFY2(onTerminal.out.contains("\rvexamo-info: 301 files read"), onTerminal.out.constData());
    // The progress line is wiped at the end: back to the first column, then clear to the end of
    // the line, so that the prompt starts on a clean line.
    QVERIFY(onTerminal.out.endsWith("\r\033[K"));
    // The progress must not have strayed into the table, which has the size of the one written
    // through a pipe.
    QCOMPARE(QFileInfo(table).size(), piped.out.size());
}

void TestVexamoInfo::nameNotInUtf8()
{
    // A Latin-1 name from an old card: "café.dng" with é as the single byte 0xE9.
    QTemporaryDir card;
    // Written through the native file helper, as a name in bytes: a QString cannot carry a single
    // 0xE9 and give the same byte back when names are encoded as UTF-8.
    const NativeFile file(QFile::encodeName(card.path()) + "/caf\xE9.dng", buildDng());
    QVERIFY(file.written());
    const QByteArray &name = file.path();
    // Found in a folder, and named directly (through the shell, which passes the byte as it is).
    const Run found = runInfo({QStringLiteral("--json"), card.path()});
    QCOMPARE(found.exitCode, 0);
    const QJsonObject result = jsonOf(found).at(0).toObject();
    QCOMPARE(result.value("accepted").toBool(), true);
    // JSON must be valid UTF-8, so the byte is shown as the replacement character U+FFFD. This
    // text can no longer be used to open the file.
    QCOMPARE(result.value("file").toString(), card.path() + QStringLiteral("/caf\uFFFD.dng"));
    // Its sidecar is found by the name's own bytes.
    QVERIFY(result.value("rating").isNull());
    // The sidecar's name is the picture's bytes with .xmp added. A tool that built it from the
    // converted name would look for another file and find no label.
    const NativeFile sidecar(name + ".xmp", kBareSidecar);
    QVERIFY(sidecar.written());
    QCOMPARE(jsonOf(runInfo({QStringLiteral("--json"), card.path()})).at(0).toObject().value("label").toString(),
             QStringLiteral("Purple"));

    // $0 is the tool and $1 the folder. printf makes the byte from octal 351, which is 0xE9, and
    // exec puts the tool in the shell's place, so its exit code is the one seen.
    const Run named = run({QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$1/$(printf 'caf\\351.dng')\""),
                           infoProgram(), card.path()},
                          QString(), QStringLiteral("/bin/sh"));
    QCOMPARE(named.exitCode, 0);
    // The text output gives the name's own bytes back.
    QVERIFY2(named.out.startsWith(name + '\n'), named.out.constData());
}

void TestVexamoInfo::csvQuoting()
{
    // A serial number and a file name holding a comma, a quote and a line break; the lens
    // name "Summicron-M 50mm f/2 (IV, V)" holds a comma.
    QTemporaryDir dir;
    DngContents dng;
    dng.serialNumber = QByteArray("47,\"11\"\n815");
    const QString odd = writeFile(dir.path(), QStringLiteral("odd, \"name\"\nx.dng"), buildDng(dng));
    // A lone carriage return, which a reader splitting lines at CR LF alone would miss.
    dng.serialNumber = QByteArray("47\r815");
    const QString carriageReturn = writeFile(dir.path(), QStringLiteral("cr.dng"), buildDng(dng));
    const QStringList files{odd, mM9, mOther, carriageReturn};

    // The same files in both forms: the JSON output serves as the reference for the CSV table.
    const Run csv = runInfo(QStringList{QStringLiteral("--csv")} + files);
    const Run json = runInfo(QStringList{QStringLiteral("--json")} + files);
    QCOMPARE(csv.exitCode, 1);
    QVERIFY(csv.out.endsWith("\r\n"));
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(csv.out));
    QCOMPARE(rows.size(), 1 + files.size());
    const QStringList header = rows.at(0);
    // Path and Result, the panel's 18 fields, then Rating and Label.
    QCOMPARE(header.size(), 2 + 18 + 2);
    QCOMPARE(header.mid(0, 4),
             (QStringList{QStringLiteral("Path"), QStringLiteral("Result"), QStringLiteral("FileName:"),
                          QStringLiteral("Date/Time:")}));
    QCOMPARE(header.at(2 + 18 - 1), QStringLiteral("SensorTemperature:"));
    QCOMPARE(header.mid(2 + 18), (QStringList{QStringLiteral("Rating"), QStringLiteral("Label")}));

    // Every row holds exactly the texts --json gives, in the panel's order.
    const QJsonArray results = jsonOf(json);
    const QStringList objectNames{
        "lblFileName",      "lblDateTime",         "lblExpTime",          "lblCamera",   "lblISO",
        "lblSerial",        "lblFirmware",         "lblApprAperture",     "lblMetering", "lblExpProgram",
        "lblExpCorrection", "lblFocalLength",      "lblFrameSelector",    "lblLens",     "lblShutterID",
        "lblMeasuredLV",    "lblSensorBrightness", "lblSensorTemperature"};
    for (int i = 0; i < files.size(); ++i) {
        const QJsonObject result = results.at(i).toObject();
        // A rejected file has its error text in the Result column and no panel in JSON, so the
        // loop below expects 18 empty fields for it and the row keeps its width.
        QStringList expected{result.value("file").toString(),
                             result.value("accepted").toBool() ? QStringLiteral("accepted")
                                                               : result.value("error").toString()};
        for (const QString &objectName : objectNames)
            expected << result.value("panel").toObject().value(objectName).toString();
        expected << QString() << QString(); // no verdict
        QCOMPARE(rows.at(i + 1), expected);
    }
    // Column 7 is the serial number: two leading columns, then the sixth field of the panel. The
    // text must come back with its comma, quotes and line break.
    QCOMPARE(rows.at(1).at(7), QStringLiteral("47,\"11\"\n815"));
    QCOMPARE(rows.at(4).at(7), QStringLiteral("47\r815"));

    // Python's csv module reads the same table.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        VEXAMO_SKIP_MISSING("python3 is not installed");
    // A second opinion on the quoting, from a reader that this project did not write. It does not
    // take a bare CR outside quotes as part of a field, as parseCsv() does, so it notices a serial
    // number that should have been quoted.
    QProcess reader;
    reader.start(
        python,
        {QStringLiteral("-c"),
         QStringLiteral("import csv, json, sys; "
                        "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))))"),
         writeFile(dir.path(), QStringLiteral("table.csv"), csv.out)});
    QVERIFY(reader.waitForFinished(30000));
    const QJsonArray pythonRows = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    QCOMPARE(pythonRows.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(pythonRows.at(i).toVariant().toStringList(), rows.at(i));
}

// A field that begins with =, +, @, a tab or a CR gets an apostrophe before it. A minus is left
// where the whole field is a number, so -5 stays a number and "-" alone does not.
void TestVexamoInfo::csvDefusesFormulas_data()
{
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QString>("field");
    QTest::newRow("=") << QByteArray("=1+1") << "'=1+1";
    QTest::newRow("+") << QByteArray("+41") << "'+41";
    QTest::newRow("@") << QByteArray("@SUM(A1)") << "'@SUM(A1)";
    QTest::newRow("tab") << QByteArray("\t=1") << "'\t=1";
    QTest::newRow("CR") << QByteArray("\r=1") << "'\r=1";
    QTest::newRow("- and a letter") << QByteArray("-cmd|' /C calc'!A0") << "'-cmd|' /C calc'!A0";
    QTest::newRow("- alone") << QByteArray("-") << "'-";
    QTest::newRow("negative number") << QByteArray("-5") << "-5";
    QTest::newRow("negative decimal") << QByteArray("-0.7") << "-0.7";
    QTest::newRow("= inside") << QByteArray("a=b") << "a=b";
    QTest::newRow("plain") << QByteArray("4711815") << "4711815";
}

// A text from the file that a spreadsheet would run as a formula is written as text.
void TestVexamoInfo::csvDefusesFormulas()
{
    QFETCH(QByteArray, serial);
    QFETCH(QString, field);
    QTemporaryDir dir;
    DngContents dng;
    dng.serialNumber = serial;
    const QString file = writeFile(dir.path(), QStringLiteral("a.dng"), buildDng(dng));
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(runInfo({QStringLiteral("--csv"), file}).out));
    QCOMPARE(rows.size(), 2);
    // The column is looked up by its heading, so the test does not depend on the order of the
    // fields.
    const int serialColumn = int(rows.at(0).indexOf(QStringLiteral("Serial:")));
    QCOMPARE(rows.at(1).value(serialColumn), field);
    // A negative value that the tool itself puts on the panel must stay a number and get no
    // apostrophe.
    QCOMPARE(rows.at(1).value(int(rows.at(0).indexOf(QStringLiteral("Exp.Correction")))), QStringLiteral("-0.7"));
}

// Builds a card of three cameras and one rejected file and checks the summary in both forms.
// Cameras are told apart by model and serial number together: the M Monochrom and one M9 both have
// the serial 111 and must not be merged.
void TestVexamoInfo::summaryOfTwoBodies()
{
    QTemporaryDir card;
    const qint32 summicron = 135; // "Summicron-M 50mm f/2 (IV, V)"
    const qint32 other = 4 * 24 + 1;
    writeFile(card.path(), QStringLiteral("a1.dng"), bodyFile("111", 0x120, summicron, "2012:05:02 10:00:00"));
    // The second file by name has the earliest date and the lowest shutter number, 0x11F = 287, so
    // neither range may be taken from the first and last file.
    writeFile(card.path(), QStringLiteral("a2.dng"), bodyFile("111", 0x11F, other, "2012:05:01 09:00:00"));
    writeFile(card.path(), QStringLiteral("a3.dng"), bodyFile("111", 0x200, summicron, "2012:05:03 08:00:00"));
    writeFile(card.path(), QStringLiteral("b1.dng"), bodyFile("222", 0x10, other, "2013:01:01 00:00:00"));
    // A negative image ID is a shutter number; one beyond 32 bits is none, nor is a date in
    // another form a date/time of the range.
    DngContents negative;
    negative.serialNumber = QByteArray("222");
    negative.imageUniqueID = QByteArray(8, '0') + "-5";
    negative.dateTimeOriginal = QByteArray("2013-01-02 00:00:00");
    writeFile(card.path(), QStringLiteral("b2.dng"), buildDng(negative));
    // A copy of the file before, so it has the serial 222 as well. The number 1FFFFFFFF needs 33
    // bits; cut to 32 it would pass for a number, so it has to be counted as missing.
    DngContents overflowing = negative;
    overflowing.imageUniqueID = QByteArray(8, '0') + "1FFFFFFFF";
    overflowing.dateTimeOriginal = QByteArray("2013:01:03 00:00:00");
    writeFile(card.path(), QStringLiteral("b3.dng"), buildDng(overflowing));
    DngContents monochrom;
    monochrom.model = QByteArray("M Monochrom");
    monochrom.serialNumber = QByteArray("111");
    monochrom.imageUniqueID.reset(); // the panel shows ImageID 0
    monochrom.dateTimeOriginal.reset();
    writeFile(card.path(), QStringLiteral("c1.dng"), buildDng(monochrom));
    DngContents otherCamera;
    otherCamera.model = QByteArray("M8 Digital Camera");
    const QString rejected = writeFile(card.path(), QStringLiteral("d1.dng"), buildDng(otherCamera));

    // The lens name is asked from the tool itself, so the test does not repeat an entry of the
    // lens table.
    const QString otherName = jsonOf(runInfo({QStringLiteral("--json"), card.filePath(QStringLiteral("b1.dng"))}))
                                  .at(0)
                                  .toObject()
                                  .value("panel")
                                  .toObject()
                                  .value("lblLens")
                                  .toString();
    const Run summary = runInfo({QStringLiteral("--summary"), QStringLiteral("--json"), card.path()});
    QCOMPARE(summary.exitCode, 1);
    // The summary has no place for a rejected file, so its name and the reason go to standard
    // error.
    QCOMPARE(summary.err,
             "vexamo-info: " + QFile::encodeName(rejected)
                 + ": Fehler bei der Verarbeitung. Keine native DNG-Datei!\n");
    const QJsonArray cameras = jsonOf(summary);
    QCOMPARE(cameras.size(), 3);
    const QJsonObject first = cameras.at(0).toObject();
    QCOMPARE(first.value("model").toString(), QStringLiteral("M Monochrom"));
    QCOMPARE(first.value("files").toInt(), 1);
    QVERIFY(first.value("firstDateTime").isNull());
    QCOMPARE(first.value("filesWithOtherDateTime").toInt(), 1);
    QVERIFY(first.value("shutterMin").isNull()); // the panel's ImageID 0 is no shutter number
    QCOMPARE(first.value("filesWithoutShutterNumber").toInt(), 1);
    const QJsonObject body = cameras.at(1).toObject();
    QCOMPARE(body.value("model").toString(), QStringLiteral("M9 Digital Camera"));
    QCOMPARE(body.value("serial").toString(), QStringLiteral("111"));
    QCOMPARE(body.value("files").toInt(), 3);
    QCOMPARE(body.value("firstDateTime").toString(), QStringLiteral("2012:05:01 09:00:00"));
    QCOMPARE(body.value("lastDateTime").toString(), QStringLiteral("2012:05:03 08:00:00"));
    QCOMPARE(body.value("shutterMin").toInt(), 0x11F);
    QCOMPARE(body.value("shutterMax").toInt(), 0x200);
    QCOMPARE(body.value("filesWithoutShutterNumber").toInt(), 0);
    QCOMPARE(body.value("filesWithOtherDateTime").toInt(), 0);
    // The lens used most comes first: two files with the one, one with the other.
    QCOMPARE(body.value("lenses").toArray(),
             (QJsonArray{QJsonObject{{"lens", "Summicron-M 50mm f/2 (IV, V)"}, {"files", 2}},
                         QJsonObject{{"lens", otherName}, {"files", 1}}}));
    // Body 222 has the shutter numbers 16, -5 and one too large, which gives the range -5 to 16
    // and one file without. Its latest valid date comes from the very file whose shutter number is
    // not counted: the two are judged apart.
    const QJsonObject second = cameras.at(2).toObject();
    QCOMPARE(second.value("serial").toString(), QStringLiteral("222"));
    QCOMPARE(second.value("files").toInt(), 3);
    QCOMPARE(second.value("shutterMin").toInt(), -5);
    QCOMPARE(second.value("shutterMax").toInt(), 0x10);
    QCOMPARE(second.value("filesWithoutShutterNumber").toInt(), 1);
    QCOMPARE(second.value("lastDateTime").toString(), QStringLiteral("2013:01:03 00:00:00"));
    QCOMPARE(second.value("filesWithOtherDateTime").toInt(), 1);

    const Run text = runInfo({QStringLiteral("--summary"), card.path()});
    const QString table = QString::fromUtf8(text.out);
    QVERIFY2(table.contains(QStringLiteral("M9 Digital Camera, serial 111\n  Files:            3\n"
                                           "  First date/time:  2012:05:01 09:00:00\n"
                                           "  Last date/time:   2012:05:03 08:00:00\n"
                                           "  Shutter numbers:  287 to 512\n"
                                           "  Lenses:           2  Summicron-M 50mm f/2 (IV, V)\n"
                                           "                    1  ")
                            + otherName + QLatin1Char('\n')),
             text.out.constData());
    QVERIFY2(table.contains(QStringLiteral("  Last date/time:   2013:01:03 00:00:00\n"
                                           "  Other date/times: 1 file not in the form YYYY:MM:DD HH:MM:SS\n"
                                           "  Shutter numbers:  -5 to 16 (1 file without one)\n")),
             text.out.constData());
    QVERIFY2(table.contains(QStringLiteral("  Shutter numbers:  n.a (1 file without one)\n")), text.out.constData());
}

// A crafted file's texts and name with line breaks and escape sequences: each on its line in
// the text output, nothing of them reaching the terminal; JSON gives them as they are.
void TestVexamoInfo::controlCharactersShownVisibly()
{
    QTemporaryDir dir;
    DngContents dng;
    // CR, LF and an escape sequence for red text. Written as they are, they would break the line
    // and change the terminal's colour.
    dng.serialNumber = QByteArray("47\r\n11\x1b[31m");
    dng.model = QByteArray("M9 Digital Camera");
    // 0x85 and 0x9B are control characters above 0x7F that some terminals obey like an escape
    // sequence. The literal is split because in one piece the "2" would be read as a further digit
    // of \x9b.
    dng.firmwareVersion = QByteArray("1.1\x85\x9b"
                                     "2J");
    const QString path = writeFile(dir.path(), QStringLiteral("a\nb\x1b.dng"), buildDng(dng));

    const Run text = runInfo({path});
    QCOMPARE(text.exitCode, 0);
    const QString out = QString::fromUtf8(text.out);
    QVERIFY(!out.contains(QChar(0x1b)) && !out.contains(QLatin1Char('\r')));
    QVERIFY(!out.contains(QChar(0x85)) && !out.contains(QChar(0x9b)));
    const QStringList lines = out.split(QLatin1Char('\n'));
    // The path, 18 panel lines, the verdict, and the empty piece after the last line break: 21. A
    // line break let through from the file would raise the number.
    QCOMPARE(lines.size(), 18 + 3);
    QCOMPARE(lines.at(0), dir.path() + QStringLiteral("/a\u240Ab\u241B.dng"));
    QCOMPARE(lines.at(1), QStringLiteral("  FileName:                 a\u240Ab\u241B.dng"));
    QVERIFY(lines.contains(QStringLiteral("  Serial:                   47\u240D\u240A11\u241B[31m")));
    // A control character from 0x80 on is shown as the escape symbol and the character 0x40 lower,
    // its two-character form: 0x85 gives "E" and 0x9B gives "[".
    QVERIFY(lines.contains(QStringLiteral("  FW:                       1.1\u241BE\u241B[2J")));

    // JSON is for programs, so the texts come back unchanged once its escapes are read.
    const QJsonObject json = jsonOf(runInfo({QStringLiteral("--json"), path})).at(0).toObject();
    QCOMPARE(json.value("file").toString(), path);
    QCOMPARE(json.value("panel").toObject().value("lblSerial").toString(), QStringLiteral("47\r\n11\x1b[31m"));
    QCOMPARE(json.value("panel").toObject().value("lblFirmware").toString(),
             QStringLiteral("1.1\u0085\u009b"
                            "2J"));

    // The error lines name such a file visibly too: the summary's, and the report's.
    const QString rejected = writeFile(dir.path(), QStringLiteral("c\x1b[2J.dng"), QByteArray("not a TIFF file"));
    const QByteArray shownName = (dir.path() + QStringLiteral("/c\u241B[2J.dng")).toUtf8();
    const Run summary = runInfo({QStringLiteral("--summary"), dir.path()});
    QCOMPARE(summary.err, "vexamo-info: " + shownName + ": Fehler bei der Verarbeitung. Keine native DNG-Datei!\n");
    const Run report = runInfo({QStringLiteral("--report-pdf"), dir.filePath(QStringLiteral("report.pdf")), rejected});
    QCOMPARE(report.exitCode, 1);
    // The file name's escape character must not reach standard error in this or another line, so
    // the whole channel is searched for it.
    QVERIFY2(
        report.err.contains("vexamo-info: " + shownName + ": Fehler bei der Verarbeitung. Keine native DNG-Datei!\n")
            && !report.err.contains('\x1b'),
        report.err.constData());
}

// --raw in the text, JSON and CSV forms: the layout, levels and counts of a file read, the
// reason for one not read, nothing for a file not accepted.
void TestVexamoInfo::rawInEveryForm()
{
    QTemporaryDir dir;
    const QString read = writeFile(dir.path(), QStringLiteral("L1000010.DNG"), rawFile());
    DngContents empty;
    empty.byteOrder = QDataStream::BigEndian;
    empty.model = QByteArray("M Monochrom");
    RawContents cut;
    cut.photometric = 34892;
    cut.cfaPattern = {};
    // This entry says that the strip holds a single byte. The image has 8 x 6 photosites of two
    // bytes, so its rows need 96, and the reason quotes both numbers.
    cut.entries = {{DngTag::StripByteCounts, Tiff::Long, {1}}};
    empty.raw = cut;
    const QString unread = writeFile(dir.path(), QStringLiteral("L1000011.DNG"), buildDng(empty));

    const Run json = runInfo({QStringLiteral("--json"), QStringLiteral("--raw"), read, unread, mOther});
    // The 1 comes from the rejected mOther. Raw data that is not read does not change the exit
    // code.
    QCOMPARE(json.exitCode, 1);
    const QJsonArray files = jsonOf(json);
    QCOMPARE(json.out, QJsonDocument(files).toJson(QJsonDocument::Indented));
    const QJsonObject raw = files.at(0).toObject().value("raw").toObject();
    QCOMPARE(raw.value("width").toInt(), 4);
    QCOMPARE(raw.value("height").toInt(), 4);
    QCOMPARE(raw.value("bitsPerSample").toInt(), 16);
    QCOMPARE(raw.value("pattern").toString(), QStringLiteral("RGGB"));
    QCOMPARE(raw.value("table").toInt(), 0);
    QCOMPARE(raw.value("black").toArray(), QJsonArray{0});
    QCOMPARE(raw.value("white").toInt(), 4095);
    QCOMPARE(raw.value("area").toArray(), (QJsonArray{0, 0, 4, 4}));
    const QJsonObject channels = raw.value("channels").toObject();
    // QJsonObject gives its keys sorted, so this is not the order of the channels in the pattern.
    QCOMPARE(channels.keys(), (QStringList{"B", "G1", "G2", "R"}));
    QCOMPARE(channels.value("R").toObject(),
             (QJsonObject{{"photosites", 4},
                          {"min", 1000},
                          {"max", 1000},
                          {"mean", 1000},
                          {"p999", 1000},
                          {"clipped", 0},
                          {"dark", 0},
                          {"headroomEv", 2.03}}));
    QCOMPARE(channels.value("G2").toObject().value("headroomEv").toDouble(), 0.45); // log2(4095 / 3000)
    QCOMPARE(channels.value("B").toObject().value("clipped").toInt(), 4);
    QCOMPARE(channels.value("B").toObject().value("headroomEv").toDouble(), 0.0);
    // Flat in every channel: no contrast; the one tile's centre.
    QCOMPARE(raw.value("focus").toObject(), (QJsonObject{{"score", 0}, {"x", 2}, {"y", 2}}));
    // The error stands alone: no half-filled levels or counts beside it.
    QCOMPARE(files.at(1).toObject().value("raw").toObject(),
             (QJsonObject{{"error", "strip 1 holds 1 byte, its rows need 96"}}));
    QVERIFY(!files.at(2).toObject().contains("raw"));

    // Under the panel, in its column.
    const QString text = QString::fromUtf8(runInfo({QStringLiteral("--raw"), read, unread}).out);
    // The raw lines follow the panel's last line and come before the verdict, with the values in
    // the same column. For B, 4 of 4 photosites are at white: 100 % clipped and no headroom left.
    QVERIFY2(
        text.contains(QStringLiteral("  SensorTemperature:        21C\n"
                                     "  Raw image:                4 x 4, 16 bits, RGGB, no table\n"
                                     "  Raw levels:               black 0, white 4095\n"
                                     "  Raw area:                 4 x 4 at 0, 0\n"
                                     "  Raw R:                    clipped 0.00 % (0), dark 0.00 %, headroom 2.03 EV\n"
                                     "  Raw G1:                   clipped 0.00 % (0), dark 0.00 %, headroom 1.03 EV\n"
                                     "  Raw G2:                   clipped 0.00 % (0), dark 0.00 %, headroom 0.45 EV\n"
                                     "  Raw B:                    clipped 100.00 % (4), dark 0.00 %, headroom 0.00 EV\n"
                                     "  Raw focus:                score 0.0 of 100, sharpest at x 2 y 2\n"
                                     "  Verdict:                  none\n\n")),
        qPrintable(text));
    QVERIFY2(
        text.endsWith(QStringLiteral("  Raw:                      not read: strip 1 holds 1 byte, its rows need 96\n"
                                     "  Verdict:                  none\n")),
        qPrintable(text));

    // The same columns for both bodies, empty where a channel or the whole raw data is missing.
    const QList<QStringList> rows = parseCsv(
        QString::fromUtf8(runInfo({QStringLiteral("--csv"), QStringLiteral("--raw"), read, unread, mOther}).out));
    QCOMPARE(rows.size(), 4);
    const QStringList header = rows.at(0);
    // The columns depend on the options and not on the file, so a row has the same width whether
    // the raw data was read, refused or never looked for.
    for (const QStringList &row : rows)
        QCOMPARE(row.size(), header.size());
    const auto field
        = [&](int row, const char *column) { return rows.at(row).at(header.indexOf(QLatin1String(column))); };
    QCOMPARE(field(1, "Raw"), QStringLiteral("read"));
    QCOMPARE(field(1, "Raw pattern"), QStringLiteral("RGGB"));
    QCOMPARE(field(1, "Raw area"), QStringLiteral("0 0 4 4"));
    QCOMPARE(field(1, "Raw G1 mean"), QStringLiteral("2000.00"));
    QCOMPARE(field(1, "Raw B clipped"), QStringLiteral("4"));
    // The column is in the table for files with a single channel and stays empty for this one,
    // which has four.
    QCOMPARE(field(1, "Raw gray photosites"), QString());
    // The verdict's columns stay at the end.
    QCOMPARE(header.mid(header.size() - 5),
             (QStringList{"Raw focus score", "Raw focus x", "Raw focus y", "Rating", "Label"}));
    QCOMPARE(rows.at(1).mid(header.size() - 5), (QStringList{"0.0", "2", "2", "", ""}));
    QCOMPARE(field(2, "Raw focus score"), QString());
    QCOMPARE(field(2, "Raw"), QStringLiteral("strip 1 holds 1 byte, its rows need 96"));
    QCOMPARE(field(2, "Raw gray photosites"), QString());
    // Empty for the rejected file, where the unread one gives its reason.
    QCOMPARE(field(3, "Raw"), QString());
}

// --summary --raw: per camera, the files with more than 0.1 % of a channel clipped, the
// least headroom of any channel, the files whose raw data was not read, each named with its
// reason.
void TestVexamoInfo::sensorInEveryForm()
{
    QTemporaryDir dir;
    SensorFrames::Frame frame;
    frame.width = 1024;
    frame.height = 768;
    // One dark spot of radius 30 at (300, 200); the flag is true for the bright spots in the test
    // after this one.
    frame.spots = {{QPoint(300, 200), 30, 0.1, false}};
    DngContents flat;
    flat.raw = SensorFrames::flat(frame);
    const QString flatFile = writeFile(dir.path(), QStringLiteral("L1000020.DNG"), buildDng(flat));
    DngContents dark;
    dark.raw = SensorFrames::dark(512, 384, 2, {{QPoint(10, 20), 200}});
    const QString darkFile = writeFile(dir.path(), QStringLiteral("L1000021.DNG"), buildDng(dark));

    const Run json = runInfo({QStringLiteral("--json"), QStringLiteral("--sensor"), flatFile, darkFile, mM9});
    QCOMPARE(json.exitCode, 0);
    const QJsonArray files = jsonOf(json);
    QCOMPARE(json.out, QJsonDocument(files).toJson(QJsonDocument::Indented));
    const QJsonObject flatCheck = files.at(0).toObject().value("sensor").toObject();
    QCOMPARE(flatCheck.value("reason").toString(), QString());
    QCOMPARE(flatCheck.value("frame").toString(), QStringLiteral("flat"));
    // null, and not an empty string or a missing member: toString() above gives the same for all
    // three.
    QVERIFY(flatCheck.value("reason").isNull());
    QCOMPARE(flatCheck.value("hot").toArray(), QJsonArray());
    const QJsonArray spots = flatCheck.value("spots").toArray();
    QCOMPARE(spots.size(), 1);
    const QJsonObject spot = spots.at(0).toObject();
    QCOMPARE(spot.keys(), (QStringList{"contrast", "kind", "radius", "x", "y"}));
    QCOMPARE(spot.value("kind").toString(), QStringLiteral("dust"));
    // The place found may lie off the centre by up to the spot's own radius.
    QVERIFY(std::hypot(spot.value("x").toInt() - 300, spot.value("y").toInt() - 200) <= 30);
    QCOMPARE(files.at(1).toObject().value("sensor").toObject(),
             (QJsonObject{{"frame", "dark"},
                          {"reason", QJsonValue()},
                          {"spots", QJsonArray()},
                          {"hot", QJsonArray{QJsonObject{{"channel", "R"}, {"value", 10000}, {"x", 10}, {"y", 20}}}}}));
    // The builder's own 8 x 6 photosites: the raw data is read, the frame too small to judge.
    QCOMPARE(files.at(2).toObject().value("sensor").toObject().value("frame").toString(), QStringLiteral("unsuitable"));

    // The patterns leave the number of spaces and the measured figures open but fix the wording,
    // with "1 spot" in the singular.
    const Run text = runInfo({QStringLiteral("--sensor"), flatFile, darkFile});
    static const QRegularExpression kFlat(
        QStringLiteral("\n  Sensor: +flat frame, 1 spot\n  Spot 1: +dust at x \\d+ y \\d+, radius \\d+, [0-9.]+ %\n"));
    static const QRegularExpression kDark(
        QStringLiteral("\n  Sensor: +dark frame, 1 hot photosite\n  Hot 1: +x 10 y 20 R, value 10000\n"));
    QVERIFY2(kFlat.match(QString::fromUtf8(text.out)).hasMatch(), text.out.constData());
    QVERIFY(kDark.match(QString::fromUtf8(text.out)).hasMatch());

    const Run csv = runInfo({QStringLiteral("--csv"), QStringLiteral("--sensor"), darkFile});
    const QList<QByteArray> rows = csv.out.split('\n');
    QVERIFY(rows.at(0).contains(",Sensor frame,Sensor reason,Sensor spots,Sensor hot photosites,Sensor list,"));
    // The list holds a comma and so is quoted. The empty field after "dark" is the reason, which a
    // judged frame does not have.
    QVERIFY2(rows.at(1).contains(",dark,,0,1,\"x 10 y 20 R, value 10000\""), rows.at(1).constData());
}

// Flat frames of one body a year apart: a dust spot moved, a bright spot stayed and grew, one
// came; another body's frame is kept apart; a kept file that cannot be read, or a link, is
// reported and left as it is.
void TestVexamoInfo::sensorKeptFromCheckToCheck()
{
    QTemporaryDir dir;
    QTemporaryDir data;
    // The tool keeps its checks below this folder, so the test neither reads nor changes those of
    // the user who runs it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    // Writes a flat frame with the given body, date and spots. The name of the kept file follows
    // from the serial number, and the date is the one reported as the check's.
    const auto frameFile = [&](const QString &name, const QByteArray &serial, const QByteArray &date,
                               const QList<SensorFrames::Spot> &spots) {
        SensorFrames::Frame frame;
        frame.width = 1024;
        frame.height = 768;
        frame.spots = spots;
        DngContents dng;
        dng.raw = SensorFrames::flat(frame);
        dng.serialNumber = serial;
        dng.dateTimeOriginal = date;
        return writeFile(dir.path(), name, buildDng(dng));
    };
    const QString first = frameFile(QStringLiteral("a.DNG"), "4711815", "2025:05:01 10:00:00",
                                    {{QPoint(300, 200), 30, 0.1, false}, {QPoint(700, 500), 12, 0.05, true}});
    // Against the first frame the spot at (300, 200) is gone and one at (600, 200) is there, the
    // one at (700, 500) has grown from radius 12 to 20, and the one at (200, 600) is new.
    const QString second = frameFile(
        QStringLiteral("b.DNG"), "4711815", "2026:05:01 10:00:00",
        {{QPoint(600, 200), 30, 0.1, false}, {QPoint(700, 500), 20, 0.1, true}, {QPoint(200, 600), 12, 0.05, true}});
    // A serial number one higher, so a comparison that mixed up the bodies would find all spots
    // gone.
    const QString otherBody = frameFile(QStringLiteral("c.DNG"), "4711816", "2026:06:01 10:00:00", {});

    const Run text = runInfo({QStringLiteral("--sensor"), QStringLiteral("--keep"), first, otherBody});
    QCOMPARE(text.exitCode, 0);
    QVERIFY2(text.out.contains("the body's first check (2025:05:01 10:00:00)"), text.out.constData());
    QVERIFY(text.out.contains("the body's first check (2026:06:01 10:00:00)"));
    const QString kept = data.path() + QStringLiteral("/vexamo/sensor/4711815.json");
    QVERIFY(QFile::exists(kept));
    QVERIFY(QFile::exists(data.path() + QStringLiteral("/vexamo/sensor/4711816.json")));

    // The second frame is checked in a process of its own, so all it knows of the first comes from
    // the file kept.
    const Run json = runInfo({QStringLiteral("--json"), QStringLiteral("--sensor"), QStringLiteral("--keep"), second});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject since = jsonOf(json).at(0).toObject().value("sensor").toObject().value("kept").toObject();
    QCOMPARE(since.value("before").toString(), QStringLiteral("2025:05:01 10:00:00"));
    QVERIFY(since.value("error").isNull());
    // Adding 50 before the division by 100 rounds to the nearest hundred: x 612 gives 662 / 100 =
    // 6. The small errors in the place found thus do not matter.
    const auto places = [](const QJsonValue &spots) {
        QList<QPoint> points;
        for (const QJsonValue &spot : spots.toArray())
            points << QPoint((spot.toObject().value("x").toInt() + 50) / 100,
                             (spot.toObject().value("y").toInt() + 50) / 100);
        return points;
    };
    // To the nearest 100 photosites: where the spots were made.
    QCOMPARE(places(since.value("new")), (QList<QPoint>{{6, 2}, {2, 6}}));
    QCOMPARE(places(since.value("grew")), (QList<QPoint>{{7, 5}}));
    QCOMPARE(places(since.value("went")), (QList<QPoint>{{3, 2}}));

    QFile broken(kept);
    // Opening for writing empties the file, so the kept check is replaced by text that cannot be
    // parsed.
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("{ not json");
    broken.close();
    const Run refused = runInfo({QStringLiteral("--sensor"), QStringLiteral("--keep"), second});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains("4711815.json cannot be read (left as it is)"), refused.err.constData());
    // Read again to show that the tool did not overwrite what it could not read: the file may be
    // the only record of the body.
    QVERIFY(broken.open(QIODevice::ReadOnly));
    QCOMPARE(broken.readAll(), QByteArray("{ not json"));
    broken.close();

    // The target does not exist, so the link leads nowhere. A tool that wrote through it would
    // create the target, which is checked below.
    const QString target = dir.path() + QStringLiteral("/elsewhere.json");
    QVERIFY(QFile::remove(kept));
    QVERIFY(QFile::link(target, kept));
    const Run linked = runInfo({QStringLiteral("--sensor"), QStringLiteral("--keep"), second});
    QCOMPARE(linked.exitCode, 1);
    QVERIFY(linked.err.contains("is not a regular file (left as it is)"));
    QVERIFY(!QFile::exists(target));
    qunsetenv("XDG_DATA_HOME");
}

void TestVexamoInfo::rawSummary()
{
    QTemporaryDir card;
    // All four of its B photosites are at white, far above the 0.1 % limit, so this is the one
    // file counted as clipped.
    writeFile(card.path(), QStringLiteral("a.dng"), rawFile());
    DngContents open; // 1 of a channel's 1000 photosites at white is not more than 0.1 %
    RawContents raw;
    raw.width = 80;
    raw.height = 50;
    raw.white = 4000;
    raw.codes = QList<quint16>(4000, 2000);
    // The 80 x 50 image has 4000 photosites, 1000 for each channel. One at white is exactly 0.1 %
    // of its channel, which is not more than the limit.
    raw.codes[0] = 4000;
    open.raw = raw;
    writeFile(card.path(), QStringLiteral("b.dng"), buildDng(open));
    const QString noRaw = writeFile(card.path(), QStringLiteral("c.dng"), buildDng());
    DngContents tiled;
    tiled.raw = RawContents();
    // The two added entries lead to the refusal quoted below, with its compression 7 and its
    // tiles.
    tiled.raw->entries = {{0x0142, Tiff::Long, {16}}, {DngTag::Compression, Tiff::Short, {7}}};
    const QString compressed = writeFile(card.path(), QStringLiteral("d.dng"), buildDng(tiled));
    // Two different reasons in the order of the search, c.dng before d.dng; the same texts return
    // in the JSON summary.
    const QByteArray notRead = "vexamo-info: " + QFile::encodeName(noRaw)
        + ": raw data not read: the file names no raw image directory\n"
        + "vexamo-info: " + QFile::encodeName(compressed)
        + ": raw data not read: compressed raw data is not read (compression 7, in tiles)\n";

    const Run json
        = runInfo({QStringLiteral("--summary"), QStringLiteral("--json"), QStringLiteral("--raw"), card.path()});
    // The files themselves were accepted, so raw data that is not read leaves the run a success.
    QCOMPARE(json.exitCode, 0);
    QCOMPARE(json.err, notRead);
    const QJsonObject camera = jsonOf(json).at(0).toObject();
    QCOMPARE(camera.value("files").toInt(), 4);
    QCOMPARE(camera.value("rawClippedFiles").toInt(), 1);
    // The least over all channels of the files read; a single photosite at white is enough for
    // zero.
    QCOMPARE(camera.value("rawLeastHeadroomEv").toDouble(), 0.0);
    QCOMPARE(camera.value("rawNotRead").toInt(), 2);
    QCOMPARE(camera.value("rawNotReadFiles").toArray(),
             (QJsonArray{QJsonObject{{"file", noRaw}, {"reason", "the file names no raw image directory"}},
                         QJsonObject{{"file", compressed},
                                     {"reason", "compressed raw data is not read (compression 7, in tiles)"}}}));
    const Run text = runInfo({QStringLiteral("--summary"), QStringLiteral("--raw"), card.path()});
    QCOMPARE(text.err, notRead);
    QVERIFY2(text.out.endsWith("  Raw clipped:      1 file with more than 0.1 % of a channel clipped\n"
                               "  Least headroom:   0.00 EV\n"
                               "  Raw not read:     2 files\n"),
             text.out.constData());
    // Without --raw, none of it.
    const Run withoutRaw = runInfo({QStringLiteral("--summary"), card.path()});
    QVERIFY(!withoutRaw.out.contains("Raw"));
    QVERIFY(withoutRaw.err.isEmpty());
}

// --raw counts a file a core: what it writes is what one core writes, file by file in the
// order of the arguments and of the search, whichever file is counted first; the messages on
// standard error too.
void TestVexamoInfo::rawOnEveryCoreInTheOrderGiven_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("text") << QStringList{QStringLiteral("--raw")};
    QTest::newRow("json") << QStringList{QStringLiteral("--raw"), QStringLiteral("--json")};
    QTest::newRow("csv") << QStringList{QStringLiteral("--raw"), QStringLiteral("--csv")};
    QTest::newRow("summary") << QStringList{QStringLiteral("--raw"), QStringLiteral("--summary")};
}

void TestVexamoInfo::rawOnEveryCoreInTheOrderGiven()
{
#ifndef __linux__
    QSKIP("the test sets the process's cores, as Linux does");
#else
    // Runs the same arguments once on all cores and once on one and compares both channels byte
    // for byte. The single core gives the reference, so the test needs no expected text of its
    // own.
    QFETCH(QStringList, options);
    QTemporaryDir dir;
    // A large file first, so that the small ones after it are counted before it ends.
    DngContents large;
    RawContents photosites;
    photosites.width = 2000;
    photosites.height = 1500;
    photosites.white = 60000;
    large.raw = photosites;
    const QString first = writeFile(dir.path(), QStringLiteral("large.dng"), buildDng(large));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("card/sub")));
    const QString card = dir.filePath(QStringLiteral("card"));
    QStringList inCard;
    for (const QString &name :
         {QStringLiteral("card/a.dng"), QStringLiteral("card/b.dng"), QStringLiteral("card/sub/c.dng")})
        inCard << writeFile(dir.path(), name, rawFile());
    DngContents refused;
    RawContents cut;
    cut.entries = {{DngTag::StripByteCounts, Tiff::Long, {1}}};
    refused.raw = cut;
    const QString unread = writeFile(dir.path(), QStringLiteral("refused.dng"), buildDng(refused));
    QStringList small;
    for (int i = 0; i < 6; ++i)
        small << writeFile(dir.path(), QStringLiteral("s%1.dng").arg(i), rawFile());
    const QString missing = dir.filePath(QStringLiteral("missing.dng"));
    // Mixes the large file, small ones, a missing one, a folder, a rejected one and one whose raw
    // data is refused, so results and messages of different kinds have to be put in order.
    const QStringList paths = QStringList{first, small[0], missing, card, small[1], mOther, unread} + small.mid(2);

    const Run everyCore = runInfo(options + paths);
    const Run oneCore = runInfoOnOneCore(options + paths);
    QCOMPARE(everyCore.exitCode, 1);
    QCOMPARE(oneCore.exitCode, 1);
    QCOMPARE(everyCore.out, oneCore.out);
    QCOMPARE(everyCore.err, oneCore.err);
    if (options.contains(QStringLiteral("--json"))) {
        // The folder is replaced by its files at its place among the arguments, in the order of
        // the search.
        const QStringList expected
            = QStringList{first, small[0], missing} + inCard + QStringList{small[1], mOther, unread} + small.mid(2);
        QCOMPARE(filesOf(jsonOf(everyCore)), expected);
    }
#endif
}

// A damaged file whose Make runs through 96 MiB without a zero byte: read with at most twice
// its size and 64 MiB more, as text and as JSON; where even that is more than the program may
// have, that file gets an error line and the files around it are read.
QStringList TestVexamoInfo::writeRatedCard(const QString &folder)
{
    // The order counts: the tests name the files by their index in this list, and
    // verdictSelection_data() gives the expected selection in these numbers. The third verdict
    // uses the other form of sidecar name, the last is an empty one.
    const QList<QPair<Verdict, SidecarName>> verdicts{
        {Verdict{5, kLabelRed}, SidecarName::DngXmp},
        {Verdict{kRejectedRating, QString()}, SidecarName::DngXmp},
        {Verdict{3, QString()}, SidecarName::BaseXmp},
        {Verdict{std::nullopt, kLabelBlue}, SidecarName::DngXmp},
        {Verdict(), SidecarName::DngXmp},
    };
    QStringList paths;
    for (int i = 0; i < verdicts.size(); ++i) {
        paths << writeFile(folder, QStringLiteral("L100%1.DNG").arg(i + 1, 4, 10, QLatin1Char('0')), buildDng());
        // A failure is a warning and not a QVERIFY, which returns without a value and so cannot
        // stand in a function that returns a list. The test's own comparisons then fail.
        const VerdictWrite written = writeVerdict(paths.last(), verdicts[i].first, verdicts[i].second);
        if (!written.ok)
            qWarning("%s", qPrintable(written.error));
    }
    return paths;
}

// Each file's verdict from its sidecar: a line in the text, members in JSON, columns in CSV,
// counts in the summary; a sidecar that cannot be read named on standard error.
void TestVexamoInfo::verdictsInEveryForm()
{
    QTemporaryDir card;
    const QStringList paths = writeRatedCard(card.path());

    const QString text = QString::fromUtf8(runInfo({card.path()}).out);
    // All five verdicts in the text form: stars and colour joined by a comma, one of the two
    // alone, "rejected", or "none".
    for (const QString &verdict : {QStringLiteral("5 stars, Red"), QStringLiteral("rejected"),
                                   QStringLiteral("3 stars"), QStringLiteral("Blue"), QStringLiteral("none")})
        QVERIFY2(text.contains(QStringLiteral("  Verdict:                  ") + verdict + QLatin1Char('\n')),
                 qPrintable(text));

    const QJsonArray json = jsonOf(runInfo({QStringLiteral("--json"), card.path()}));
    QCOMPARE(json.size(), paths.size());
    QCOMPARE(json.at(0).toObject().value("rating").toInt(), 5);
    QCOMPARE(json.at(0).toObject().value("label").toString(), kLabelRed);
    QCOMPARE(json.at(0).toObject().value("sidecar").toString(), paths.at(0) + QStringLiteral(".xmp"));
    QCOMPARE(json.at(2).toObject().value("sidecar").toString(), sidecarPathFor(paths.at(2), SidecarName::BaseXmp));
    // The blue file has a label but no stars: its rating is null, not 0.
    QVERIFY(json.at(3).toObject().value("rating").isNull());
    for (const char *key : {"rating", "label", "sidecar"})
        QVERIFY(json.at(4).toObject().value(key).isNull());

    const QList<QStringList> rows = parseCsv(QString::fromUtf8(runInfo({QStringLiteral("--csv"), card.path()}).out));
    QCOMPARE(rows.size(), 1 + paths.size());
    QCOMPARE(rows.at(0).mid(rows.at(0).size() - 2), (QStringList{QStringLiteral("Rating"), QStringLiteral("Label")}));
    // A rejected picture has the rating -1 in the table; a missing rating or label is an empty
    // field.
    const QList<QStringList> expected{{"5", "Red"}, {"-1", ""}, {"3", ""}, {"", "Blue"}, {"", ""}};
    for (int i = 0; i < paths.size(); ++i)
        QCOMPARE(rows.at(i + 1).mid(rows.at(i + 1).size() - 2), expected.at(i));

    const QString summary = QString::fromUtf8(runInfo({QStringLiteral("--summary"), card.path()}).out);
    // The counts add up to the five files: the blue one and the one without a verdict are the 2
    // not rated, since a label is no rating.
    QVERIFY2(summary.contains(
                 QStringLiteral("  Ratings:          1 rejected, 1 with 3 stars, 1 with 5 stars, 2 not rated\n")),
             qPrintable(summary));
    const QJsonObject ratings
        = QJsonDocument::fromJson(runInfo({QStringLiteral("--summary"), QStringLiteral("--json"), card.path()}).out)
              .array()
              .at(0)
              .toObject()
              .value("ratings")
              .toObject();
    QCOMPARE(ratings,
             (QJsonObject{{"rejected", 1}, {"0", 0}, {"1", 0}, {"2", 0}, {"3", 1}, {"4", 0}, {"5", 1}, {"none", 2}}));

    // A sidecar that is no XMP: the file is shown without a verdict and the sidecar named.
    const QString broken = sidecarPathFor(paths.at(4), SidecarName::DngXmp);
    writeFile(card.path(), QFileInfo(broken).fileName(), QByteArray("<x:xmpmeta"));
    for (const QStringList &options :
         {QStringList(), QStringList{QStringLiteral("--csv")}, QStringList{QStringLiteral("--summary")}}) {
        const Run run = runInfo(options + QStringList{card.path()});
        // The picture itself is accepted; the sidecar alone brings the exit code to 1, in all
        // three forms.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith("vexamo-info: " + QFile::encodeName(broken) + ": not well-formed XML"),
                 run.err.constData());
    }
    const QJsonObject brokenJson = jsonOf(runInfo({QStringLiteral("--json"), paths.at(4)})).at(0).toObject();
    QVERIFY(brokenJson.value("rating").isNull());
    // JSON names the sidecar even though it could not be read, and puts the reason beside it, so a
    // program can tell this from a file without a sidecar.
    QCOMPARE(brokenJson.value("sidecar").toString(), broken);
    QVERIFY(brokenJson.value("sidecarError").toString().startsWith(broken + QStringLiteral(": not well-formed XML")));
}

void TestVexamoInfo::verdictSelection_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<int>>("selected"); // the card's files printed, by index
    QTest::newRow("three stars or more") << QStringList{"--rating-min", "3"} << QList<int>{0, 2};
    // A minimum of 0 asks for a rating: neither the rejected file nor the ones without stars are
    // selected.
    QTest::newRow("any stars") << QStringList{"--rating-min=0"} << QList<int>{0, 2};
    QTest::newRow("rejected") << QStringList{"--rejected"} << QList<int>{1};
    QTest::newRow("blue") << QStringList{"--label", "BLUE"} << QList<int>{3};
    // Several conditions must all be met. The row after it combines two that no file on the card
    // meets together.
    QTest::newRow("red and five stars") << QStringList{"--label=red", "--rating-min", "5"} << QList<int>{0};
    QTest::newRow("blue and stars") << QStringList{"--label=blue", "--rating-min", "1"} << QList<int>{};
}

void TestVexamoInfo::verdictSelection()
{
    // The list to copy: the files selected, in every form; the others read but not printed.
    QFETCH(QStringList, options);
    QFETCH(QList<int>, selected);
    QTemporaryDir card;
    const QStringList paths = writeRatedCard(card.path());
    QStringList expected;
    for (const int index : selected)
        expected << paths.at(index);

    const Run csv = runInfo(QStringList{QStringLiteral("--csv")} + options + QStringList{card.path()});
    QCOMPARE(csv.exitCode, 0);
    QStringList printed;
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(csv.out));
    // The first row holds the headings.
    for (qsizetype i = 1; i < rows.size(); ++i)
        printed << rows.at(i).at(0);
    QCOMPARE(printed, expected);

    printed.clear();
    for (const QJsonValue &file :
         jsonOf(runInfo(QStringList{QStringLiteral("--json")} + options + QStringList{card.path()})))
        printed << file.toObject().value("file").toString();
    QCOMPARE(printed, expected);

    const QString summary
        = QString::fromUtf8(runInfo(QStringList{QStringLiteral("--summary")} + options + QStringList{card.path()}).out);
    // The summary counts the selected files alone. With none selected there is no camera to show,
    // and so no line with a count of 0 either, which is what the comparison with !isEmpty() asks
    // for.
    QCOMPARE(summary.contains(QStringLiteral("  Files:            %1\n").arg(selected.size())), !selected.isEmpty());
}

void TestVexamoInfo::hugeTextFitsInMemory()
{
#ifdef VEXAMO_ADDRESS_SANITIZER
    QSKIP("AddressSanitizer's shadow and quarantine multiply memory; the plain build measures it");
#endif
    constexpr qint64 kMiB = 1024 * 1024;
    constexpr qint64 kTextLength = 96 * kMiB;
    QTemporaryDir dir;
    DngContents dng;
    dng.make = QByteArray(kTextLength, 'L');
    const QString huge = writeFile(dir.path(), QStringLiteral("huge.dng"), buildDng(dng));
    // Twice the file's size and 64 MiB: for this file of a little over 96 MiB about 256 MiB.
    const qint64 budget = 2 * QFileInfo(huge).size() + 64 * kMiB;
    const QString out = dir.filePath(QStringLiteral("out"));
    // Text first and JSON last: both runs write to the same file, which is emptied at the start of
    // each, and the check after the loop reads the JSON.
    for (const QStringList &options : {QStringList{}, QStringList{QStringLiteral("--json")}}) {
        const MeasuredRun run = runMeasured(options + QStringList{huge}, out);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.peakResidentBytes <= budget,
                 qPrintable(QStringLiteral("%1: %2 MiB at most, took %3 MiB")
                                .arg(options.join(' '))
                                .arg(budget / kMiB)
                                .arg(run.peakResidentBytes / kMiB)));
    }
    QFile json(out);
    QVERIFY(json.open(QIODevice::ReadOnly));
    // The text must be there in full: keeping within the budget by cutting it short would not
    // count.
    QVERIFY(json.readAll().contains("\"mExifMake\": \"" + QByteArray(kTextLength, 'L') + "\",\n"));

    // 192 MiB of address space leave room for the program and small files, not for the text.
    const MeasuredRun limited = runMeasured({mM9, huge, mMonochrom}, out, 192 * kMiB);
    // The one file that did not fit makes the exit code 1; the run goes on to the file after it.
    QCOMPARE(limited.exitCode, 1);
    QFile text(out);
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = text.readAll().split('\n');
    QCOMPARE(lines.value(0), QFile::encodeName(mM9));
    QCOMPARE(lines.value(21), QFile::encodeName(huge));
    QCOMPARE(lines.value(22), QByteArray("  Cannot allocate memory"));
    QCOMPARE(lines.value(24), QFile::encodeName(mMonochrom));
    QCOMPARE(lines.value(25), QByteArray("  FileName:                 L1000002.DNG"));
}

// The test needs no display or GUI application of its own; the tool, which draws the reports, runs
// as a separate process.
QTEST_GUILESS_MAIN(TestVexamoInfo)
#include "tst_vexamoinfo.moc"
