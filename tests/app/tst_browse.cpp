// Working through many files: the files named at the start, stepping through a folder with
// Page Down, Page Up, Home and End, and the panel's texts on the clipboard with Ctrl+C.

#include "app/mainwindow.h"
#include "common/programinfo.h"
#include "inspect/histogram.h"
#include "tests/common/dngbuilder.h"
#include "tests/common/nativefile.h"
#include "tests/common/windowtesting.h"

#include <QClipboard>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <vector>

namespace {

// A file the reader refuses although its name ends in .dng.
QString writeText(const QString &dir, const QString &name)
{
    return writeFile(dir, name, "just text\n");
}

// A complete DNG whose only difference from the default contents is the model. The viewer is
// expected to refuse it, silently when stepping and with a message when it is dropped.
DngContents otherCamera()
{
    DngContents dng;
    dng.model = QByteArray("M8 Digital Camera");
    return dng;
}

} // namespace

// The window, the folder of files and the settings store are members inherited from WindowTest. Qt
// Test calls init before and cleanup after each test function, and for data-driven ones around
// each row.
class TestBrowse : public QObject, private WindowTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // A function ending in _data fills the table for the test of the same name, which then runs
    // once per row.
    void startFiles_data();
    void startFiles();
    void severalStartFilesAreTheSteppingList();
    void steppingThroughTheFolder();
    void folderWithOneFile();
    void currentFileGone();
    void fileAddedLater();
    void nameNotInUtf8();
    void startFileArguments_data();
    void startFileArguments();
    void helpAndVersionWithoutADisplay_data();
    void helpAndVersionWithoutADisplay();
    void copyPanel();

private:
    QString shownFile() const;
    void showWindow();
    void press(const QKeySequence &keys);
};

void TestBrowse::initTestCase()
{
    QCoreApplication::setApplicationVersion(ProgramInfo::version);
}

void TestBrowse::init()
{
    setUpWindow();
}

void TestBrowse::cleanup()
{
    tearDownWindow();
}

// Reads the label itself, so the tests compare what the user sees; it holds "---" until a file has
// been accepted.
QString TestBrowse::shownFile() const
{
    return mWindow->findChild<QLabel *>(QStringLiteral("lblFileName"))->text();
}

// To be called before press, which sends its keys to the window's native handle: a widget has none
// until it is first shown.
void TestBrowse::showWindow()
{
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
}

// Through the platform, as a keyboard delivers keys, to whichever widget has the focus.
void TestBrowse::press(const QKeySequence &keys)
{
    QTest::keySequence(mWindow->windowHandle(), keys);
}

void TestBrowse::startFiles_data()
{
    QTest::addColumn<QString>("content"); // "dng", "text" or "missing"
    QTest::addColumn<bool>("relative"); // named relative to the working directory
    QTest::addColumn<QString>("shown"); // the file name the panel shows, "---" for none

    QTest::newRow("accepted") << "dng" << false << "L1000417.DNG";
    QTest::newRow("accepted, relative name") << "dng" << true << "L1000417.DNG";
    QTest::newRow("rejected") << "text" << false << "---";
    QTest::newRow("missing") << "missing" << false << "---";
}

void TestBrowse::startFiles()
{
    QFETCH(QString, content);
    QFETCH(bool, relative);
    QFETCH(QString, shown);

    // The same name in each row, so that only the contents, or the lack of a file, decide the
    // outcome.
    const QString name = QStringLiteral("L1000417.DNG");
    if (content == QLatin1String("dng"))
        writeDng(name);
    else if (content == QLatin1String("text"))
        writeText(mFiles->path(), name);
    // The working directory belongs to the whole process, so the old one is kept and put back
    // after the call. The relative row passes the bare name, which resolves only while the test's
    // folder is the current one.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(mFiles->path());
    const QString path = relative ? name : mFiles->filePath(name);

    // Stays empty when no box appears, which is how the last check knows that there is a text to
    // compare.
    QString message;
    {
        // Set up before the file is opened, because a modal box holds the opening call until its
        // button is clicked.
        ModalAnswer<QMessageBox> answer([&message](QMessageBox *box) {
            message = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        mWindow->openStartFiles({QFile::encodeName(path)});
        // A box is expected in just the rows that show "---": the text file and the missing one.
        // An accepted file must open without any.
        QCOMPARE(answer.answered(), shown == QLatin1String("---"));
    }
    QDir::setCurrent(previous);
    QCOMPARE(shownFile(), shown);
    // The text file and the missing one are reported in the same words.
    if (!message.isEmpty())
        QCOMPARE(message, ProgramInfo::rejectedFileMessage);
}

// The first name is opened; stepping then walks the names given, not their folders.
void TestBrowse::severalStartFilesAreTheSteppingList()
{
    // The names are given out of order and lie in two folders, with the first in sorted order
    // named last, so neither the order given nor a single folder's listing would pass.
    const QString b10 = writeDng(QStringLiteral("b10.dng"), DngContents(), QStringLiteral("dir"));
    const QString a2 = writeDng(QStringLiteral("a2.dng"), DngContents(), QStringLiteral("other"));
    const QString b9 = writeDng(QStringLiteral("b9.dng"), DngContents(), QStringLiteral("dir"));
    writeDng(QStringLiteral("b11.dng"), DngContents(), QStringLiteral("dir")); // not named
    showWindow();

    // The fourth argument is b10.dng again by a roundabout path. It counts once: the title's total
    // is 3, not 4.
    mWindow->openStartFiles({QFile::encodeName(b10), QFile::encodeName(a2), QFile::encodeName(b9),
                             QFile::encodeName(mFiles->filePath(QStringLiteral("dir/../dir/./b10.dng")))});
    QCOMPARE(shownFile(), QStringLiteral("b10.dng"));
    // The order is dir/b9.dng, dir/b10.dng, other/a2.dng: the folder counts before the name, and 9
    // comes before 10 as a number. So the file opened first is the second of three.
    QCOMPARE(mWindow->windowTitle(), QStringLiteral("Vexamo V.0.6.2 \u2013 b10.dng (2/3)"));
    // Page Down from b10.dng must reach a2.dng and not b11.dng, which is its neighbour in the
    // folder but was not named. The second Page Down is already at the end and stays.
    const QList<QPair<QKeySequence, QString>> steps = {
        {Qt::Key_PageDown, "a2.dng"}, {Qt::Key_PageDown, "a2.dng"}, {Qt::Key_PageUp, "b10.dng"},
        {Qt::Key_PageUp, "b9.dng"},   {Qt::Key_End, "a2.dng"},
    };
    for (const auto &[keys, expected] : steps) {
        press(keys);
        QCOMPARE(shownFile(), expected);
    }

    // The stepped-to file is the current one: its folder is the one remembered.
    ModalAnswer<QMessageBox> confirm([](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
    // The file opened at the start lies in dir and the one shown now in other, so the stored
    // directory tells which of them was remembered.
    mWindow->close();
    QVERIFY(confirm.answered());
    QCOMPARE(mStore->open()->value(QStringLiteral("OtherSettings/lastDirectory")).toString(),
             QFileInfo(a2).absolutePath());
}

void TestBrowse::steppingThroughTheFolder()
{
    // This preview goes to L1000100.DNG alone, the file on which the steps below end, and the last
    // checks compare the window with it.
    DngContents distinct;
    const QImage distinctPreview = defaultPreview(50, 40).mirrored(true, false);
    distinct.preview = distinctPreview;
    writeText(mFiles->path(), QStringLiteral("A0.dng"));
    writeDng(QStringLiteral("L999.DNG"));
    const QString opened = writeDng(QStringLiteral("L1000099.dng"));
    writeDng(QStringLiteral("L1000100.DNG"), distinct);
    writeText(mFiles->path(), QStringLiteral("L1000101.dng"));
    writeDng(QStringLiteral("L1000102.dng"), otherCamera());
    writeDng(QStringLiteral("L1000103.Dng"));
    writeDng(QStringLiteral("L1000104.jpg")); // a camera file, but not named as one
    QDir(mFiles->path()).mkdir(QStringLiteral("L1000105.dng")); // a folder
    writeDng(QStringLiteral("L1000106.dng"), DngContents(), QStringLiteral("sub"));

    showWindow();
    openByDrop(opened);
    // The keys reach the window while the preview view has the focus.
    QTest::mouseClick(mWindow->findChild<QWidget *>(QStringLiteral("tbtnOpenClose")), Qt::LeftButton);
    auto *view = mWindow->findChild<QGraphicsView *>(QStringLiteral("graphicsView"));
    // A scroll area can use the paging keys for its own scrolling, so this is the focus in which
    // the window is most easily passed by.
    view->setFocus();
    QVERIFY(view->hasFocus());

    // Stepping should raise no box. Should one appear all the same, it is recorded and closed, so
    // that the test fails instead of waiting for a click.
    bool messageShown = false;
    ModalAnswer<QMessageBox> noMessage([&messageShown](QMessageBox *box) {
        messageShown = true;
        box->button(QMessageBox::Ok)->click();
    });
    // The stepping order is A0, L999, L1000099, L1000100, L1000101, L1000102, L1000103: numbers
    // compare by value, so 999 comes before 1000099, and the case of the ending does not matter.
    // From L1000100, Page Down passes the text file 101 and the other camera's 102 and lands on
    // 103.
    const QList<QPair<QKeySequence, QString>> steps = {
        {Qt::Key_PageDown, "L1000100.DNG"}, {Qt::Key_PageDown, "L1000103.Dng"}, // two rejected files stepped over
        {Qt::Key_PageDown, "L1000103.Dng"}, // the last: nothing happens
        {Qt::Key_PageUp, "L1000100.DNG"},   {Qt::Key_Home, "L999.DNG"}, // the first file is rejected
        {Qt::Key_PageUp, "L999.DNG"},       {Qt::Key_Home, "L999.DNG"},         {Qt::Key_End, "L1000103.Dng"},
        {Qt::Key_End, "L1000103.Dng"},      {Qt::Key_PageUp, "L1000100.DNG"},
    };
    for (const auto &[keys, expected] : steps) {
        press(keys);
        QVERIFY2(shownFile() == expected, qPrintable(keys.toString() + QStringLiteral(" showed ") + shownFile()));
    }
    // Unlike a file opened directly, a refused one met while stepping is passed over without a
    // word. It still counts in the title: L1000100.DNG is fourth of seven, with A0.dng as the
    // first.
    QVERIFY(!messageShown);
    // Seven names end in .dng, the folder among them left out.
    QCOMPARE(mWindow->windowTitle(), QStringLiteral("Vexamo V.0.6.2 \u2013 L1000100.DNG (4/7)"));

    // The preview and the distribution are those of the file stepped to.
    const auto items = view->scene()->items();
    // One item means that the earlier preview was removed and not just covered. The cast below
    // relies on that item being the pixmap.
    QCOMPARE(items.size(), 1);
    const QImage shownPreview = static_cast<QGraphicsPixmapItem *>(items.first())->pixmap().toImage();
    // The way through a pixmap can change the pixel format, so both images are brought to RGB32
    // and only size and pixels count.
    QCOMPARE(shownPreview.convertToFormat(QImage::Format_RGB32), distinctPreview.convertToFormat(QImage::Format_RGB32));
    const QImage shownDistribution = mWindow->findChild<QLabel *>(QStringLiteral("lblRGBPic"))->pixmap().toImage();
    // The expected picture is drawn here from the preview put into the file, so a distribution
    // left from the file shown before would not match.
    QCOMPARE(shownDistribution, drawRgbHistogram(countRgbLevels(distinctPreview)));
}

void TestBrowse::folderWithOneFile()
{
    showWindow();
    // Before any file the keys do nothing.
    press(Qt::Key_PageDown);
    QCOMPARE(shownFile(), QStringLiteral("---"));

    openByDrop(writeDng(QStringLiteral("only.dng")));
    // The only file is both first and last, so each of the four keys has to leave it shown.
    for (const QKeySequence keys : {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_End}) {
        press(keys);
        QCOMPARE(shownFile(), QStringLiteral("only.dng"));
    }
}

// A file deleted while it is shown keeps its place in the order.
void TestBrowse::currentFileGone()
{
    writeDng(QStringLiteral("a.dng"));
    const QString b = writeDng(QStringLiteral("b.dng"));
    writeDng(QStringLiteral("c.dng"));
    showWindow();
    openByDrop(b);
    // Removed only after it was opened: its place between a.dng and c.dng has to be found although
    // the folder no longer holds it.
    QVERIFY(QFile::remove(b));
    press(Qt::Key_PageDown);
    QCOMPARE(shownFile(), QStringLiteral("c.dng"));
    // From c.dng the step back crosses the gap that b.dng left.
    press(Qt::Key_PageUp);
    QCOMPARE(shownFile(), QStringLiteral("a.dng"));
}

// The folder is listed once, and again when it has changed: a file written since is stepped to.
void TestBrowse::fileAddedLater()
{
    writeDng(QStringLiteral("L1000001.DNG"));
    const QString second = writeDng(QStringLiteral("L1000002.DNG"));
    showWindow();
    openByDrop(second);
    // Makes the window list the folder while it holds two files, as the 1/2 in the title confirms.
    // Without this the later End could pass on a first listing.
    press(Qt::Key_Home);
    QCOMPARE(shownFile(), QStringLiteral("L1000001.DNG"));
    QCOMPARE(mWindow->windowTitle(), QStringLiteral("Vexamo V.0.6.2 \u2013 L1000001.DNG (1/2)"));
    writeDng(QStringLiteral("L1000003.DNG"));
    press(Qt::Key_End);
    QCOMPARE(shownFile(), QStringLiteral("L1000003.DNG"));
    QCOMPARE(mWindow->windowTitle(), QStringLiteral("Vexamo V.0.6.2 \u2013 L1000003.DNG (3/3)"));
}

// Old cards write Latin-1 names: such a name is opened and stepped to by its bytes.
void TestBrowse::nameNotInUtf8()
{
    // The path is put together in bytes, since a QString made from this name would not give its
    // bytes back.
    const QByteArray folder = QFile::encodeName(mFiles->path());
    // The byte 0xFC is u with diaeresis in Latin-1 and never occurs in valid UTF-8. The escape
    // ends before the n, which is no hex digit.
    const NativeFile file(folder + "/L1000417 M\xfcnster.DNG", buildDng(DngContents()));
    QVERIFY(file.written());
    const QByteArray &latin1 = file.path();
    writeDng(QStringLiteral("L1000418.DNG"));
    showWindow();
    mWindow->openStartFiles({latin1});
    // The replacement character stands in the shown name only.
    QCOMPARE(shownFile(), QStringLiteral("L1000417 M\ufffdnster.DNG"));
    press(Qt::Key_PageDown);
    QCOMPARE(shownFile(), QStringLiteral("L1000418.DNG"));
    // Going back needs the name's own bytes: the shown text would encode U+FFFD as three other
    // bytes and name a file that does not exist.
    press(Qt::Key_PageUp);
    QCOMPARE(shownFile(), QStringLiteral("L1000417 M\ufffdnster.DNG"));
}

void TestBrowse::startFileArguments_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments"); // after the program's name
    QTest::addColumn<QList<QByteArray>>("files");

    using Bytes = QList<QByteArray>;
    QTest::newRow("names") << Bytes{"a.dng", "b.dng"} << Bytes{"a.dng", "b.dng"};
    // After "--" a name may begin with a hyphen and is still taken as a file.
    QTest::newRow("end of the options") << Bytes{"--", "-x.dng"} << Bytes{"-x.dng"};
    QTest::newRow("only the first ends them") << Bytes{"--", "--"} << Bytes{"--"};
    QTest::newRow("empty argument") << Bytes{"", "a.dng", ""} << Bytes{"a.dng"};
}

void TestBrowse::startFileArguments()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QList<QByteArray>, files);
    // The pointers borrow from arguments, which outlives the call. The first entry is the
    // program's name and must not come back as a file.
    std::vector<const char *> argv{"vexamo"};
    for (const QByteArray &argument : arguments)
        argv.push_back(argument.constData());
    // The leading :: is needed, as the test function of the same name hides the free function
    // here.
    QCOMPARE(::startFileArguments(int(argv.size()), argv.data()), files);
}

// Answered on stdout with exit status 0 also where no display can be opened; an answer that
// cannot be written is not a success.
void TestBrowse::helpAndVersionWithoutADisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("toFullDisk");

    QTest::newRow("--help") << "--help"
                            << "Usage: vexamo [QT-OPTION...] [--] [FILE...]\n"
                            << false;
    QTest::newRow("-h") << "-h"
                        << "Usage: vexamo [QT-OPTION...] [--] [FILE...]\n"
                        << false;
    QTest::newRow("--version") << "--version"
                               << "vexamo 0.6.2\n"
                               << false;
    // The expected start is empty because the test returns before it would compare any output.
    QTest::newRow("--help to a full disk") << "--help" << QString() << true;
    QTest::newRow("--version to a full disk") << "--version" << QString() << true;
}

void TestBrowse::helpAndVersionWithoutADisplay()
{
    QFETCH(QString, option);
    QFETCH(QString, start);
    QFETCH(bool, toFullDisk);
    QProcess viewer;
    // The rest of the environment is kept. The three variables go because a platform or display
    // named in them, offscreen for instance, would let the program start a GUI and hide what is
    // tested.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(name));
    viewer.setProcessEnvironment(environment);
    // Linux opens this device normally but fails each write with "no space left", so the error
    // shows up only when the answer is written.
    if (toFullDisk)
        viewer.setStandardOutputFile(QStringLiteral("/dev/full"));
    viewer.start(QStringLiteral(VEXAMO_VIEWER), {option});
    QVERIFY(viewer.waitForFinished(10000));
    // Checked first, since the exit code means nothing after a crash.
    QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
    if (toFullDisk) {
        QCOMPARE(viewer.exitCode(), 1);
        QCOMPARE(viewer.readAllStandardError(), QByteArray("vexamo: standard output: No space left on device\n"));
        return;
    }
    QCOMPARE(viewer.exitCode(), 0);
    QVERIFY(QString::fromUtf8(viewer.readAllStandardOutput()).startsWith(start));
    // Nothing on stderr also rules out a complaint about the display beside a correct answer.
    QCOMPARE(viewer.readAllStandardError(), QByteArray());
}

// One "caption value" line each, as vexamo-info prints the file, without its indent.
void TestBrowse::copyPanel()
{
    showWindow();
    QClipboard *clipboard = QGuiApplication::clipboard();
    // A marker that a copy would overwrite: finding it again shows that Ctrl+C does nothing while
    // no file is shown.
    clipboard->setText(QStringLiteral("untouched"));
    press(QKeySequence::Copy);
    QCOMPARE(clipboard->text(), QStringLiteral("untouched"));

    openByDrop(writeDng(QStringLiteral("L1000417.DNG")));
    // The values start in one column, set by the longest caption, ExternalSensorBrightness:, and
    // one space.
    const QString expected = QStringLiteral("FileName:                 L1000417.DNG\n"
                                            "Date/Time:                2012:05:01 10:11:12\n"
                                            "Exp.Time:                 1/250 sec\n"
                                            "Camera:                   M9 Digital Camera\n"
                                            "ISO:                      160\n"
                                            "Serial:                   4711815\n"
                                            "FW:                       1.196.1.0\n"
                                            "Appr. Aperture:           5.6\n"
                                            "Metering:                 Center-weighted average\n"
                                            "Exp.Program               Av [Aperture-priority]\n"
                                            "Exp.Correction            -0.7\n"
                                            "Focal Length:             35mm\n"
                                            "Frame Selector:           50/75\n"
                                            "Lens:                     Summicron-M 50mm f/2 (IV, V)\n"
                                            "ImageID:                  6699\n"
                                            "MeasuredLV:               8.10\n"
                                            "ExternalSensorBrightness: -0.50\n"
                                            "SensorTemperature:        21C\n");
    // The clipboard still holds the marker here, so the text compared next can only come from this
    // key press.
    press(QKeySequence::Copy);
    QCOMPARE(clipboard->text(), expected);

    // A rejected file leaves the panel as it was, and so the copy.
    clipboard->setText(QStringLiteral("untouched"));
    {
        ModalAnswer<QMessageBox> answer([](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
        openByDrop(writeDng(QStringLiteral("other.dng"), otherCamera()));
        QVERIFY(answer.answered());
    }
    // The message box had taken the activation, and the shortcut needs the window to be active
    // again.
    mWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mWindow.get()));
    // The literal keys this time, where the presses above used the platform's standard copy
    // sequence.
    press(Qt::CTRL | Qt::Key_C);
    QCOMPARE(clipboard->text(), expected);
}

// Provides a main that creates the application object and runs the slots. The moc output is
// included after it because the class is defined in this source file and not in a header.
QTEST_MAIN(TestBrowse)
#include "tst_browse.moc"
