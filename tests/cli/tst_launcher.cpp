// The launcher that opens a file in an application where there is no `open -a`: what it starts,
// with which arguments, and how it refuses what it cannot start.
#include "common/programinfo.h"
#include "tests/common/missingpackage.h"
#include "tests/common/recorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Characters that a shell would act on; they must reach the program as they stand.
const QString awkwardName = QStringLiteral("it's a \"test\"; $(touch pwned) `id` & *");

// The exit code stays -1 when the launcher could not be started, did not end in time or was ended
// by a signal, so a comparison with 0, 1 or 2 then fails.
struct Result
{
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

} // namespace

// Qt Test calls init() before each test function and again before each data row, so a row finds an
// empty folder of its own. The tests put programs and desktop entries into it, run vexamo-open
// there through launch(), and then look at the exit code, the two output channels and the traces
// the started programs left.
class TestLauncher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void opensTheFileInTheApplication_data();
    void opensTheFileInTheApplication();
    void findsABareNameInThePath();
    void refusesWhatItCannotStart_data();
    void refusesWhatItCannotStart();
    void detachedProgramRunsOnItsOwn();
    void helpAndVersion_data();
    void helpAndVersion();

private:
    Result launch(const QStringList &arguments,
                  const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    QString pathIn(const QString &name) const { return mDir->filePath(name); }

    // Held by pointer so that init() can replace it; destroying the old QTemporaryDir removes that
    // folder with all the test put into it.
    std::unique_ptr<QTemporaryDir> mDir;
};

void TestLauncher::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
}

// Runs vexamo-open to its end and collects what it wrote. The environment given replaces the
// inherited one completely, so a caller that changes one variable starts from the system
// environment.
Result TestLauncher::launch(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Relative names such as "./missing" are resolved here, and so are the relative paths that the
    // launcher passes on to gio.
    process.setWorkingDirectory(mDir->path());
    // The launcher is named by its full path beside the test program, so a test may put anything
    // into PATH without losing the launcher itself.
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/vexamo-open"), arguments);
    // False also when the program could not be started at all; the default Result then carries -1.
    if (!process.waitForFinished(10000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// Gives eight rows: two for each kind of application from the loop, and four for names that begin
// with a dash.
void TestLauncher::opensTheFileInTheApplication_data()
{
    QTest::addColumn<bool>("desktopEntry"); // otherwise the recorder itself is the application
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected"); // "WD/" stands for the working directory
    QTest::addColumn<bool>("endOfOptions"); // "--" before the file

    // An absolute path, so the executable and the desktop entry can expect the same text: gio has
    // no folder to put before it.
    const QString awkwardPath = QStringLiteral("/home/u/") + awkwardName + QStringLiteral(".dng");
    for (const bool desktopEntry : {false, true}) {
        const char *kind = desktopEntry ? "desktop entry" : "executable";
        QTest::addRow("%s, blanks and shell characters", kind)
            << desktopEntry << awkwardPath << QStringList{awkwardPath} << false;
        // The file is passed as an empty argument, not left out, and the program must then get no
        // argument at all. Leaving FILE out is wrong usage, as refusesWhatItCannotStart() checks.
        QTest::addRow("%s, no file", kind) << desktopEntry << QString() << QStringList{} << false;
    }
    // An executable gets the name as it stands; gio hands on the file's absolute path, taken
    // in the launcher's working directory.
    QTest::newRow("executable, leading dash")
        << false << QStringLiteral("-a.dng") << QStringList{QStringLiteral("-a.dng")} << false;
    QTest::newRow("executable, leading dash after --")
        << false << QStringLiteral("-x.dng") << QStringList{QStringLiteral("-x.dng")} << true;
    // Without the "--" this word would ask for the help text; after it, it is a file name like
    // another.
    QTest::newRow("executable, file named --help after --")
        << false << QStringLiteral("--help") << QStringList{QStringLiteral("--help")} << true;
    QTest::newRow("desktop entry, leading dash")
        << true << QStringLiteral("-a.dng") << QStringList{QStringLiteral("WD/-a.dng")} << false;
}

void TestLauncher::opensTheFileInTheApplication()
{
    QFETCH(bool, desktopEntry);
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    QFETCH(bool, endOfOptions);
    // Only the desktop entry rows go through gio, so the executable rows run on a machine without
    // it.
    if (desktopEntry && QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        VEXAMO_SKIP_MISSING("gio (libglib2.0-bin) is not installed");
    // The folder differs from row to row and is not known to the data function. With the folder
    // /tmp/t, "WD/-a.dng" becomes "/tmp/t/-a.dng".
    expected.replaceInStrings(QStringLiteral("WD/"), mDir->path() + QLatin1Char('/'));

    // The name holds no slash, so it is one folder. The application lies inside it, which puts the
    // shell characters into the application's path as well as into the file's.
    QVERIFY(QDir(mDir->path()).mkdir(awkwardName));
    const QString awkwardPlace = pathIn(awkwardName + QStringLiteral("/editor ;$(x)"));
    // A desktop entry's own command line is kept plain; the entry's file name is not.
    const Recorder recorder(desktopEntry ? pathIn(QStringLiteral("recorder")) : awkwardPlace);
    QString application = recorder.path();
    // The QFile lives in this block, so the entry is written out and closed before the launcher
    // starts. gio puts the file's path in place of %f, or nothing where no file is given.
    if (desktopEntry) {
        application = awkwardPlace + QStringLiteral(".desktop");
        QFile entry(application);
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.path().toLocal8Bit()
                    + " %f\n");
    }

    QStringList arguments{QStringLiteral("-a"), application};
    if (endOfOptions)
        arguments << QStringLiteral("--");
    const Result result = launch(arguments << file);

    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.standardError, QByteArray());
    // gio leaves the program running on its own; wait for it to have written its record.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.hasRun(), 10000);
    QCOMPARE(recorder.arguments(), expected);
    QCOMPARE(recorder.workingDirectory(), mDir->path());
    // A shell that acted on the $(touch pwned) in the names would have made this file in the
    // working directory.
    QVERIFY(!QFile::exists(pathIn(QStringLiteral("pwned"))));
}

// The search has to pass a folder that does not exist and an empty entry before it comes to the
// recorder's folder. The record is read without waiting, so the launcher must not end before the
// program has written it.
void TestLauncher::findsABareNameInThePath()
{
    const Recorder recorder(pathIn(QStringLiteral("recorder")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The recorder itself needs the usual tools.
    environment.insert(QStringLiteral("PATH"),
                       QStringLiteral("/nonexistent::") + mDir->path() + QLatin1Char(':')
                           + environment.value(QStringLiteral("PATH")));

    const Result result
        = launch({QStringLiteral("-a"), QStringLiteral("recorder"), QStringLiteral("/x.dng")}, environment);

    QCOMPARE(result.exitCode, 0);
    QCOMPARE(recorder.arguments(), QStringList{QStringLiteral("/x.dng")});
}

// Exit code 2 stands for a wrong command line and 1 for an application that cannot be started.
// Messages are compared in full, so the rows fix their wording too.
void TestLauncher::refusesWhatItCannotStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");

    // No file of this name is made for these rows. The command line must be refused before the
    // application is looked for, or the exit code would be 1 and not 2.
    const QString recorder = QStringLiteral("recorder");
    const QString file = QStringLiteral("/x.dng");
    const QByteArray usage("vexamo-open: wrong usage");
    QTest::newRow("no arguments") << QStringList{} << 2 << usage;
    QTest::newRow("no file") << QStringList{QStringLiteral("-a"), recorder} << 2 << usage;
    QTest::newRow("other option") << QStringList{QStringLiteral("-b"), recorder, file} << 2 << usage;
    QTest::newRow("one too many") << QStringList{QStringLiteral("-a"), recorder, file, file} << 2 << usage;
    QTest::newRow("one too many after --")
        << QStringList{QStringLiteral("-a"), recorder, QStringLiteral("--"), file, file} << 2 << usage;
    QTest::newRow("help among other arguments")
        << QStringList{QStringLiteral("--help"), QStringLiteral("-a"), recorder, file} << 2 << usage;
    QTest::newRow("missing application") << QStringList{QStringLiteral("-a"), QStringLiteral("./missing"), file} << 1
                                         << QByteArray("vexamo-open: ./missing: No such file or directory");
    // The line break is shown as "?", which keeps the message on one line.
    QTest::newRow("name with a line break") << QStringList{QStringLiteral("-a"), QStringLiteral("./two\nlines"), file}
                                            << 1 << QByteArray("vexamo-open: ./two?lines: No such file or directory");
    QTest::newRow("not executable") << QStringList{QStringLiteral("-a"), QStringLiteral("./plain"), file} << 1
                                    << QByteArray("vexamo-open: ./plain: not executable");
    QTest::newRow("a folder") << QStringList{QStringLiteral("-a"), QStringLiteral("./folder"), file} << 1
                              << QByteArray("vexamo-open: ./folder: not a file");
    // The working directory is not searched for a bare name.
    QTest::newRow("bare name not in the path") << QStringList{QStringLiteral("-a"), QStringLiteral("tool"), file} << 1
                                               << QByteArray("vexamo-open: tool: not found");
    // Nor for gio: "gio" there is a recorder too.
    QTest::newRow("desktop entry, no gio in the path")
        << QStringList{QStringLiteral("-a"), QStringLiteral("./entry.desktop"), file} << 1
        << QByteArray("vexamo-open: gio: not found");
    // There is no gio in the path here either, yet the message names the entry: the entry has to
    // be checked before gio is looked for.
    QTest::newRow("missing desktop entry")
        << QStringList{QStringLiteral("-a"), QStringLiteral("./missing.desktop"), file} << 1
        << QByteArray("vexamo-open: ./missing.desktop: No such file or directory");
    // Detached, the same refusals.
    const QString detach = QStringLiteral("--detach");
    QTest::newRow("detached: missing application")
        << QStringList{detach, QStringLiteral("-a"), QStringLiteral("./missing"), QStringLiteral("--"), file} << 1
        << QByteArray("vexamo-open: ./missing: No such file or directory");
    QTest::newRow("detached: not executable")
        << QStringList{detach, QStringLiteral("-a"), QStringLiteral("./plain"), file} << 1
        << QByteArray("vexamo-open: ./plain: not executable");
    QTest::newRow("detached: desktop entry, no gio in the path")
        << QStringList{detach, QStringLiteral("-a"), QStringLiteral("./entry.desktop"), file} << 1
        << QByteArray("vexamo-open: gio: not found");
    QTest::newRow("detached: no file") << QStringList{detach, QStringLiteral("-a"), recorder} << 2 << usage;
}

// Fills the folder with one candidate for each refusal, runs the row's command line and checks the
// message, the empty standard output and that none of the three recorders ran.
void TestLauncher::refusesWhatItCannotStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    // "plain" is a recorder without its execute permission, "tool" one with it: neither may run.
    const Recorder plain(pathIn(QStringLiteral("plain")));
    QVERIFY(QFile::setPermissions(plain.path(), QFile::ReadOwner | QFile::WriteOwner));
    const Recorder tool(pathIn(QStringLiteral("tool")));
    const Recorder gio(pathIn(QStringLiteral("gio")));
    QFile entry(pathIn(QStringLiteral("entry.desktop")));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    // A complete entry that would start "tool", so a launcher that found a gio after all would
    // leave a trace in that recorder.
    entry.write("[Desktop Entry]\nType=Application\nName=Tool\nExec=" + tool.path().toLocal8Bit() + " %f\n");
    entry.close();
    QVERIFY(QDir(mDir->path()).mkdir(QStringLiteral("folder")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Empty entries, which a shell reads as the working directory, are passed over.
    environment.insert(QStringLiteral("PATH"), QStringLiteral(":/nonexistent::"));

    const Result result = launch(arguments, environment);

    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.standardOutput, QByteArray());
    if (exitCode == 2) // then the usage follows
        QVERIFY2(
            result.standardError.startsWith(message + "\n\nUsage: vexamo-open [--detach] -a APPLICATION [--] FILE\n"),
            result.standardError.constData());
    else
        QCOMPARE(result.standardError, message + '\n');
    QVERIFY(!plain.hasRun());
    QVERIFY(!tool.hasRun());
    QVERIFY(!gio.hasRun());
}

// Detached, the launcher ends while the program runs on, and the program's output reaches
// neither of the launcher's channels; an exec that fails is reported.
void TestLauncher::detachedProgramRunsOnItsOwn()
{
    const QString program = pathIn(QStringLiteral("chatty"));
    {
        // The block closes the script before it is started: Linux refuses to execute a file that
        // is still open for writing.
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "echo to stdout; echo to stderr >&2; : > \"$0.started\"\n"
                     // Ends also where the folder is gone, so a failed test leaves no program behind.
                     "while [ ! -e \"$0.stop\" ] && [ -e \"$0\" ]; do sleep 0.05; done\n"
                     ": > \"$0.ended\"\n");
    }
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // The program waits for its .stop file, which does not exist yet. A launcher that waited for
    // the program would run into launch()'s ten seconds and give -1.
    const Result result = launch(
        {QStringLiteral("--detach"), QStringLiteral("-a"), program, QStringLiteral("--"), QStringLiteral("/x.dng")});
    QCOMPARE(result.exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(program + QStringLiteral(".started")), 10000);
    // Opening for writing creates the file, and the temporary QFile closes it at once. The .ended
    // file that follows shows that the program outlived the launcher.
    QVERIFY(QFile(program + QStringLiteral(".stop")).open(QIODevice::WriteOnly)); // the program ends
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(program + QStringLiteral(".ended")), 10000);
    QCOMPARE(result.standardOutput, QByteArray());
    QCOMPARE(result.standardError, QByteArray());

    // A file the kernel refuses to run: the exec's own error.
    const QString broken = pathIn(QStringLiteral("broken"));
    {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The script exists and may be executed, so the checks made beforehand pass. The exec
        // itself fails because the interpreter is missing, and that error must come back from the
        // detached side to the exit code and the message.
        file.write("#!/nonexistent/interpreter\n");
    }
    QVERIFY(QFile::setPermissions(broken, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const Result refused = launch({QStringLiteral("--detach"), QStringLiteral("-a"), broken, QStringLiteral("/x.dng")});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.standardError, ("vexamo-open: " + broken + ": No such file or directory\n").toUtf8());
}

void TestLauncher::helpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("--help") << QStringLiteral("--help")
                            << QByteArray("Usage: vexamo-open [--detach] -a APPLICATION [--] FILE\n");
    QTest::newRow("-h") << QStringLiteral("-h")
                        << QByteArray("Usage: vexamo-open [--detach] -a APPLICATION [--] FILE\n");
    // The version is taken from the program's own constant, so a new version needs no change here.
    QTest::newRow("--version") << QStringLiteral("--version")
                               << (QStringLiteral("vexamo-open ") + ProgramInfo::version + QLatin1Char('\n')).toUtf8();
}

void TestLauncher::helpAndVersion()
{
    QFETCH(QString, option);
    QFETCH(QByteArray, start);
    const Result result = launch({option});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.standardOutput.startsWith(start), result.standardOutput.constData());
    QCOMPARE(result.standardError, QByteArray());

    // An answer that cannot be written is not a success.
    QProcess full;
    // Each write to this device fails with "No space left on device", as on a full disk.
    full.setStandardOutputFile(QStringLiteral("/dev/full"));
    full.start(QCoreApplication::applicationDirPath() + QStringLiteral("/vexamo-open"), {option});
    QVERIFY(full.waitForFinished(10000));
    QCOMPARE(full.exitCode(), 1);
    QCOMPARE(full.readAllStandardError(), QByteArray("vexamo-open: standard output: No space left on device\n"));
}

// Makes a QCoreApplication, which applicationDirPath() needs, and no GUI application, so the test
// runs without a display.
QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
