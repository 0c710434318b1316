// The main window at work: opening files through the Open dialog and by drops, the panel
// texts, rejected files, the close confirmation, the settings, saving the preview and the
// about box.

#include "app/deferrediconstyle.h"
#include "app/mainwindow.h"
#include "common/programinfo.h"
#include "reader/lenscatalogue.h"
#include "reader/paneltexts.h"
#include "reader/vexamorecord.h"
#include "tests/common/dngbuilder.h"
#include "tests/common/filesizelimit.h"
#include "tests/common/windowtesting.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>
#include <QtTest>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every label that the window fills for an accepted file.
const QStringList valueLabels = {
    "lblFileName",      "lblDateTime",         "lblExpTime",           "lblCamera",   "lblISO",
    "lblSerial",        "lblFirmware",         "lblApprAperture",      "lblMetering", "lblExpProgram",
    "lblExpCorrection", "lblFocalLength",      "lblFrameSelector",     "lblLens",     "lblShutterID",
    "lblMeasuredLV",    "lblSensorBrightness", "lblSensorTemperature",
};

// What a message box showed, copied while it was open, because the box is gone by the time a test
// compares the values.
struct SeenMessage
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // For comparing with the window's address; the tests do not dereference it.
    QWidget *parent = nullptr;
    Qt::TextFormat format = Qt::AutoText;
    QString informative;
};

SeenMessage noteOf(const QMessageBox *box)
{
    return {box->windowTitle(),
            box->text(),
            box->icon(),
            box->standardButtons(),
            box->standardButton(box->defaultButton()),
            box->parentWidget(),
            box->textFormat(),
            box->informativeText()};
}

// Notes what the message box shows and presses the given button.
std::function<void(QMessageBox *)> notePress(SeenMessage &seen, QMessageBox::StandardButton choice)
{
    // Holds seen by reference, so the caller's variable has to outlive the returned function;
    // choice is copied. The note is taken before the click, which closes the box. The box must
    // have the chosen button, since button() returns null for one it lacks.
    return [&seen, choice](QMessageBox *box) {
        seen = noteOf(box);
        box->button(choice)->click();
    };
}

// What a file dialog offered before anything was chosen in it, kept for checks after the dialog
// has closed.
struct SeenFileDialog
{
    QString title;
    QString directory;
    // Full path of the file the dialog suggests; empty when it suggests none.
    QString proposed;
    QStringList filters;
};

// Notes what the file dialog offers and chooses path in it, or cancels when path is empty.
std::function<void(QFileDialog *)> noteChoose(SeenFileDialog &seen, const QString &path)
{
    return [&seen, path](QFileDialog *dialog) {
        seen = {dialog->windowTitle(), dialog->directory().absolutePath(), dialog->selectedFiles().value(0),
                dialog->nameFilters()};
        if (path.isEmpty())
            dialog->reject();
        else
            chooseFile(dialog, path);
    };
}

// What a save of the preview showed: the file dialog, and the window's message after it (the
// confirmation, or what failed), if one came.
struct SaveOutcome
{
    SeenFileDialog dialog;
    SeenMessage message;
    // The file dialog came up and was answered. It says nothing about the outcome of the save.
    bool chosen = false;
    // Derived in savePreviewAs() from the message's wording, so it depends on the German text of
    // the confirmation.
    bool confirmed = false;
};

// The informative text of a failure's message box: what failed, then why.
QString failureDetails(const QString &subject, const QString &reason)
{
    // The names are escaped because the <qt> tag makes the text rich text: a file called a<b.dng
    // has to appear as a&lt;b.dng. Passing both strings to one arg() call replaces them in a
    // single pass, so a %2 within a file name stays as it is.
    return QStringLiteral("<qt>%1<br>%2</qt>").arg(subject.toHtmlEscaped(), reason.toHtmlEscaped());
}

// The window's fixed size: the form's 344 x 475 and, where the window draws it, the menu bar.
QSize windowSize(MainWindow &window)
{
    QMenuBar *menuBar = window.menuBar();
    // A native menu bar lies outside the window and adds nothing. Otherwise its height is added to
    // the form's: a hint of 22 pixels gives 344 x 497.
    return QSize(344, 475 + (menuBar->platformMenuBar() ? 0 : menuBar->sizeHint().height()));
}

// Where the Open dialog starts until a file has been opened: the test's home holds no
// pictures folder.
QString firstStartFolder()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("/Volumes");
#else
    return QDir::homePath();
#endif
}

// A file whose label shows the given text, and what the file has to hold for it.
struct CameraText
{
    QString label;
    // Null where the test has no fixed wording for the text. cameraTextsAreDrawnWhole() then
    // compares the label with PanelTexts alone and still checks that it fits.
    QString text;
    DngContents dng;
};

// The longest text that each label gets from a camera's file, and the texts of every lens of
// the catalogue and every metering mode and exposure program.
QList<CameraText> longestCameraTexts()
{
    QList<CameraText> texts;
    auto add = [&texts](const char *label, const QString &text, auto change) {
        DngContents dng;
        change(dng);
        texts.append({QLatin1String(label), text, dng});
    };
    for (const char *model : {"M9 Digital Camera", "M Monochrom"})
        add("lblCamera", QLatin1String(model), [model](DngContents &dng) { dng.model = model; });
    add("lblSerial", "4312345", [](DngContents &dng) { dng.serialNumber = "4312345"; });
    add("lblFirmware", "1.196.1.0", [](DngContents &dng) { dng.firmwareVersion = "1.196.1.0"; });
    add("lblFileName", "L1000417.DNG", [](DngContents &) {});
    add("lblDateTime", "2012:05:01 10:11:12", [](DngContents &) {});
    add("lblExpTime", "1/16000 sec", [](DngContents &dng) { dng.exposureTime = qMakePair(1u, 16000u); });
    add("lblShutterID", "2147483647", [](DngContents &dng) { dng.imageUniqueID = "0000000000000000000000007FFFFFFF"; });
    add("lblSensorBrightness", "-12.34", [](DngContents &dng) { dng.externalSensorBrightness = -1234000; });
    for (int code = 0; code < 64; ++code) {
        for (int frame = 0; frame < 4; ++frame) {
            const qint32 lensType = (code << 2) | frame;
            add("lblLens", leicaLensName(code, frame), [lensType](DngContents &dng) { dng.lensType = lensType; });
        }
    }
    for (const quint16 mode : std::initializer_list<quint16>{1, 2, 3, 4, 5, 6, 255})
        add("lblMetering", QString(), [mode](DngContents &dng) { dng.meteringMode = mode; });
    for (quint16 program = 0; program < 10; ++program)
        add("lblExpProgram", QString(), [program](DngContents &dng) { dng.exposureProgram = program; });
    return texts;
}

} // namespace

// The inherited WindowTest supplies the window under test, mWindow, the temporary folder mFiles
// and the settings store mStore. Inheritance is private, so only QObject is a public base, and
// each private slot is run by Qt Test, with its _data slot supplying the rows.
class TestMainWindow : public QObject, private WindowTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openThroughDialog_data();
    void openThroughDialog();
    void cancelledOpenChangesNothing();
    void drop_data();
    void drop();
    void dropOnThePreview();
    void rejectedFileKeepsShownValues();
    void rejectionReasons_data();
    void rejectionReasons();
    void rejectedFirstFileKeepsStartState();
    void closeConfirmation();
    void settingsRoundTrip();
    void relativeDirectoryIsStoredAbsolute();
    void corruptSettings_data();
    void corruptSettings();
    void damagedLineKeepsTheProgramList_data();
    void damagedLineKeepsTheProgramList();
    void undecodableProgramList_data();
    void undecodableProgramList();
    void settingsFileNotRegular_data();
    void settingsFileNotRegular();
    void openStartsInThePicturesFolder();
    void goneFolderOpensTheStartFolder();
    void savePreview_data();
    void savePreview();
    void fileActionsWaitForAFile();
    void failedSaveKeepsTheFile_data();
    void failedSaveKeepsTheFile();
    void saveRefusesSpecialFilesAndTheDng_data();
    void saveRefusesSpecialFilesAndTheDng();
    void cameraTextsAreDrawnWhole();
    void longerTextsAreElided_data();
    void longerTextsAreElided();
    void menusOpenWithAltAndTheirLetter_data();
    void menusOpenWithAltAndTheirLetter();
    void printPreviewShowsItsWholeToolbar();
    void aboutBox();
    void contextMenuIsConsumed();
    void desktopIdentity();
    void deferredExtensionIcon();

private:
    QString text(const QString &labelName) const;
    QStringList shownValues() const;
    void trigger(const char *actionName);
    void answerOpenDialog(const QString &path, SeenFileDialog &seen);
    void confirmClose(MainWindow &window);
    SaveOutcome savePreviewAs(const QString &target);
};

// Runs once, before the first init(). QTEST_MAIN supplies main() here, so the application version
// has to be set by the test itself.
void TestMainWindow::initTestCase()
{
    QCoreApplication::setApplicationVersion(ProgramInfo::version);
}

// Runs before each test function and again before each data row. Tests that need settings in place
// first write the store and then make a second window, because this one has already been
// constructed.
void TestMainWindow::init()
{
    setUpWindow();
}

void TestMainWindow::cleanup()
{
    tearDownWindow();
}

// A label that does not exist gives a text naming it, so the comparison in the test fails with a
// readable message instead of the test crashing.
QString TestMainWindow::text(const QString &labelName) const
{
    auto *label = mWindow->findChild<QLabel *>(labelName);
    return label ? label->text() : QStringLiteral("<no label %1>").arg(labelName);
}

// Follows the order of valueLabels, so first() of the result is the file name.
QStringList TestMainWindow::shownValues() const
{
    QStringList values;
    for (const QString &name : valueLabels)
        values << text(name);
    return values;
}

// Runs the action's handler within this call: where that opens a dialog, the call returns after
// the dialog has closed. Callers therefore prepare a ModalAnswer beforehand. A disabled action
// does nothing when triggered.
void TestMainWindow::trigger(const char *actionName)
{
    mWindow->findChild<QAction *>(QString::fromLatin1(actionName))->trigger();
}

// Triggers Open and chooses path in its file dialog, or cancels it when path is empty.
void TestMainWindow::answerOpenDialog(const QString &path, SeenFileDialog &seen)
{
    // Has to exist before trigger(), which blocks as long as the dialog is open. A failing QVERIFY
    // leaves just this helper: the failure is recorded, but the calling test goes on with its next
    // line.
    ModalAnswer<QFileDialog> answer(noteChoose(seen, path));
    trigger("actionOpen");
    QVERIFY(answer.answered());
}

// Closes the given window as a user would and presses OK in the question that follows. On this
// path the window writes its settings, so tests look into the store afterwards.
void TestMainWindow::confirmClose(MainWindow &window)
{
    SeenMessage seen;
    ModalAnswer<QMessageBox> answer(notePress(seen, QMessageBox::Ok));
    window.close();
    QVERIFY(answer.answered());
}

// Saves the preview as target, answering Yes where the dialog asks before it replaces a file.
SaveOutcome TestMainWindow::savePreviewAs(const QString &target)
{
    SaveOutcome outcome;
    // Answers the message that follows a replace question. It lives out here and not in the
    // lambda, because it has to be still waiting after the lambda has returned and the save has
    // run.
    std::optional<ModalAnswer<QMessageBox>> afterReplace;
    ModalAnswer<QFileDialog> choose(noteChoose(outcome.dialog, target));
    // The first message box may be either of two: the question whether to replace a file,
    // recognised by its Yes button, or already the window's own message when there was nothing to
    // replace.
    ModalAnswer<QMessageBox> message([&](QMessageBox *box) {
        if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
            // Prepared before Yes is clicked, since the click lets the save go on and its message
            // can come up at once. The replace question itself is not noted in the outcome.
            afterReplace.emplace(notePress(outcome.message, QMessageBox::Ok));
            yes->click();
        } else {
            notePress(outcome.message, QMessageBox::Ok)(box);
        }
    });
    trigger("actionSave_Preview");
    outcome.chosen = choose.answered();
    // The failure text "Datei wurde nicht gespeichert" does not end this way, because "nicht"
    // stands between the two words. With no message at all the text is empty and the result is
    // false.
    outcome.confirmed = outcome.message.text.endsWith(QLatin1String(" wurde gespeichert"));
    return outcome;
}

void TestMainWindow::openThroughDialog_data()
{
    // Carried as an int and cast back to QDataStream::ByteOrder in the test.
    QTest::addColumn<int>("byteOrder");
    QTest::addColumn<QString>("model");

    QTest::newRow("M9, little-endian") << int(QDataStream::LittleEndian) << "M9 Digital Camera";
    QTest::newRow("M Monochrom, big-endian") << int(QDataStream::BigEndian) << "M Monochrom";
}

void TestMainWindow::openThroughDialog()
{
    QFETCH(int, byteOrder);
    QFETCH(QString, model);

    DngContents dng;
    dng.byteOrder = QDataStream::ByteOrder(byteOrder);
    dng.model = model.toLatin1();
    const QString path = writeDng(QStringLiteral("L1000417.DNG"), dng);

    SeenFileDialog seen;
    answerOpenDialog(path, seen);
    QCOMPARE(seen.title, QStringLiteral("Open DNG-File"));
    QCOMPARE(seen.filters, QStringList{"M9-Images (*.dng)"});

    // Values whose text the fixture fixes, whatever the formatters' wording.
    QCOMPARE(text("lblFileName"), QStringLiteral("L1000417.DNG"));
    QCOMPARE(text("lblDateTime"), QStringLiteral("2012:05:01 10:11:12"));
    QCOMPARE(text("lblCamera"), model);
    QCOMPARE(text("lblSerial"), QStringLiteral("4711815"));
    QCOMPARE(text("lblFirmware"), QStringLiteral("1.196.1.0"));
    QCOMPARE(text("lblISO"), QStringLiteral("160"));
    QCOMPARE(text("lblExpTime"), QStringLiteral("1/250 sec"));
    QCOMPARE(text("lblApprAperture"), QStringLiteral("5.6"));
    QCOMPARE(text("lblMeasuredLV"), QStringLiteral("8.10"));
    QCOMPARE(text("lblSensorBrightness"), QStringLiteral("-0.50"));
    QCOMPARE(text("lblSensorTemperature"), QStringLiteral("21C"));

    // Every label shows the text composed for the panel.
    VexamoRecord record(path);
    QVERIFY(record.processFile());
    const PanelTexts texts(record);
    QCOMPARE(texts.lines().size(), valueLabels.size());
    for (const PanelLine &line : texts.lines()) {
        QCOMPARE(text(line.objectName), line.text);
        QCOMPARE(mWindow->findChild<QLabel *>(line.objectName)->textFormat(), Qt::PlainText);
    }

    QVERIFY(mWindow->findChild<QWidget *>(QStringLiteral("tbtnOpenClose"))->isEnabled());
}

void TestMainWindow::cancelledOpenChangesNothing()
{
    const QString startDirectory = mFiles->path();
    // Stored before the window is replaced, because a window takes its start directory from the
    // store when it is made; the one from init() would not notice the change.
    mStore->open()->setValue(QStringLiteral("OtherSettings/lastDirectory"), startDirectory);
    mWindow = std::make_unique<MainWindow>();

    SeenFileDialog seen;
    answerOpenDialog(QString(), seen);
    QCOMPARE(seen.directory, startDirectory);
    // Three dashes are the text the form starts with, so no file has been taken over.
    QCOMPARE(text("lblFileName"), QStringLiteral("---"));
    QVERIFY(!mWindow->findChild<QWidget *>(QStringLiteral("tbtnOpenClose"))->isEnabled());
}

// Only the first URL decides, by the suffix after its last dot in any letter case.
void TestMainWindow::drop_data()
{
    QTest::addColumn<QStringList>("names"); // files written as DNG files; "http:" marks a web address
    QTest::addColumn<bool>("accepted");

    QTest::newRow("x.dng") << QStringList{"x.dng"} << true;
    QTest::newRow("x.DNG") << QStringList{"x.DNG"} << true;
    QTest::newRow("x.Dng") << QStringList{"x.Dng"} << true;
    // The name has two dots and the last one decides: "dng" is accepted here, while "x.dng.jpg"
    // below is refused for its "jpg".
    QTest::newRow("a.b.dng") << QStringList{"a.b.dng"} << true;
    QTest::newRow("name that looks like markup") << QStringList{"<i>x.dng"} << true;
    QTest::newRow("x.dng.jpg") << QStringList{"x.dng.jpg"} << false;
    QTest::newRow("x.jpg") << QStringList{"x.jpg"} << false;
    // Ends in the right letters but without a dot, so it has no suffix at all.
    QTest::newRow("no dot") << QStringList{"xdng"} << false;
    // The suffix would do; the address is refused because it does not name a local file.
    QTest::newRow("web address") << QStringList{"http:x.dng"} << false;
    QTest::newRow("first decides: refused") << QStringList{"x.jpg", "y.dng"} << false;
    QTest::newRow("first decides: accepted") << QStringList{"y.dng", "z.jpg", "w.dng"} << true;
}

void TestMainWindow::drop()
{
    QFETCH(QStringList, names);
    QFETCH(bool, accepted);

    QList<QUrl> urls;
    for (const QString &name : names) {
        // mid(5) drops the five characters of "http:", so "http:x.dng" becomes a web address
        // ending in x.dng. Each other name is written as a genuine DNG whatever its suffix, so a
        // refusal can come from the name alone.
        urls << (name.startsWith(QLatin1String("http:"))
                     ? QUrl(QStringLiteral("https://www.helvorn.example/") + name.mid(5))
                     : QUrl::fromLocalFile(writeDng(name)));
    }
    QCOMPARE(dragAndDrop(mWindow.get(), urls), accepted);
    // After a refused drop the label still has its start text. After an accepted one it shows the
    // first name literally, including "<i>x.dng".
    QCOMPARE(text("lblFileName"), accepted ? names.first() : QStringLiteral("---"));
}

// The platform hands a drag to the window, which passes it to the widget under the pointer;
// a drop follows only when the last move was accepted.
void TestMainWindow::dropOnThePreview()
{
    // The window must be shown first: the native window that receives the events below exists from
    // then on.
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    openByDrop(writeDng(QStringLiteral("first.dng")));
    // Opens the pane, since a hidden view cannot be the widget under the pointer.
    QTest::mouseClick(mWindow->findChild<QWidget *>(QStringLiteral("tbtnOpenClose")), Qt::LeftButton);
    QWidget *view = mWindow->findChild<QWidget *>(QStringLiteral("graphicsView"));
    QVERIFY(view->isVisible());

    // The events go to the whole window, so the view's centre is converted into window
    // coordinates.
    const QPoint at = view->mapTo(mWindow.get(), view->rect().center());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(writeDng(QStringLiteral("second.dng")))});
    QWindow *window = mWindow->windowHandle();
    // Sent to the QWindow and not to the view, so that Qt's own dispatch finds the widget under
    // the pointer. Sending to the view directly would skip the forwarding this test is about.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Hands the answer to the enter event on to the move, so the move starts out accepted or
    // refused as the enter event ended.
    move.setAccepted(enter.isAccepted());
    QCoreApplication::sendEvent(window, &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    QCOMPARE(text("lblFileName"), QStringLiteral("second.dng"));
}

void TestMainWindow::rejectedFileKeepsShownValues()
{
    openByDrop(writeDng(QStringLiteral("L1000417.DNG")));
    const QStringList shown = shownValues();
    QCOMPARE(shown.first(), QStringLiteral("L1000417.DNG"));

    DngContents other;
    other.model = QByteArray("M8 Digital Camera");
    SeenMessage seen;
    {
        ModalAnswer<QMessageBox> answer(notePress(seen, QMessageBox::Ok));
        openByDrop(writeDng(QStringLiteral("other.dng"), other));
        QVERIFY(answer.answered());
    }
    QCOMPARE(seen.text, QStringLiteral("Fehler bei der Verarbeitung. Keine native DNG-Datei!"));
    QCOMPARE(seen.informative,
             failureDetails(mFiles->filePath(QStringLiteral("other.dng")),
                            QStringLiteral("A DNG of another camera: \"M8 Digital Camera\"")));
    QCOMPARE(seen.title, QString());
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.parent, mWindow.get());

    QCOMPARE(shownValues(), shown);
    QVERIFY(mWindow->findChild<QWidget *>(QStringLiteral("tbtnOpenClose"))->isEnabled());

    // The rejected file is the current one, and it has no preview to save or print.
    QVERIFY(!mWindow->findChild<QAction *>(QStringLiteral("actionSave_Preview"))->isEnabled());
    QVERIFY(!mWindow->findChild<QAction *>(QStringLiteral("actionPrint"))->isEnabled());
}

// The message names the file and says why it was refused.
void TestMainWindow::rejectionReasons_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("reason");

    DngContents other;
    other.model = "M8 Digital Camera";
    DngContents noModel;
    noModel.model = std::nullopt;
    QTest::newRow("no such file") << QByteArray() << "No such file or directory";
    // The space after \xe0 is needed: a hexadecimal escape takes in each hexadecimal digit that
    // follows, and the "a" would be one.
    QTest::newRow("not a TIFF file") << QByteArray("\xff\xd8\xff\xe0 a JPEG renamed") << "Not a TIFF file";
    QTest::newRow("another camera") << buildDng(other) << "A DNG of another camera: \"M8 Digital Camera\"";
    // Differs from the row before in having no model at all, which gets a reason of its own
    // instead of an empty name between quotes.
    QTest::newRow("no camera model") << buildDng(noModel) << "A TIFF file without a camera model";
}

void TestMainWindow::rejectionReasons()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    // Both names end in the DNG suffix, so the drop itself is accepted and the refusal comes from
    // reading the file. For empty content just the path is formed and nothing is created there.
    const QString path = content.isEmpty() ? mFiles->filePath(QStringLiteral("gone.dng"))
                                           : writeFile(mFiles->path(), QStringLiteral("L1000417.DNG"), content);
    SeenMessage seen;
    {
        ModalAnswer<QMessageBox> answer(notePress(seen, QMessageBox::Ok));
        openByDrop(path);
        QVERIFY(answer.answered());
    }
    QCOMPARE(seen.text, QStringLiteral("Fehler bei der Verarbeitung. Keine native DNG-Datei!"));
    QCOMPARE(seen.informative, failureDetails(path, reason));
}

void TestMainWindow::rejectedFirstFileKeepsStartState()
{
    const QStringList start = shownValues();
    QFile notADng(mFiles->filePath(QStringLiteral("text.dng")));
    QVERIFY(notADng.open(QIODevice::WriteOnly));
    notADng.write("just text\n");
    // Closed before the drop, so that the text is on disk when the window reads the file.
    notADng.close();

    SeenMessage seen;
    {
        ModalAnswer<QMessageBox> answer(notePress(seen, QMessageBox::Ok));
        openByDrop(notADng.fileName());
        QVERIFY(answer.answered());
    }
    QCOMPARE(seen.text, QStringLiteral("Fehler bei der Verarbeitung. Keine native DNG-Datei!"));
    QCOMPARE(seen.informative, failureDetails(notADng.fileName(), QStringLiteral("Not a TIFF file")));
    QCOMPARE(shownValues(), start);
    // This label starts out empty, unlike the file name with its dashes.
    QCOMPARE(text("lblCamera"), QString());
    QVERIFY(!mWindow->findChild<QWidget *>(QStringLiteral("tbtnOpenClose"))->isEnabled());
}

void TestMainWindow::closeConfirmation()
{
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));

    // Return takes the default button, Cancel: the window stays and nothing is written.
    SeenMessage seen;
    {
        // Presses Return instead of a certain button, so the box's default button decides. The
        // note is taken first, because the key closes the box.
        ModalAnswer<QMessageBox> answer([&seen](QMessageBox *box) {
            seen = noteOf(box);
            QTest::keyClick(box, Qt::Key_Return);
        });
        trigger("actionExit");
        QVERIFY(answer.answered());
    }
    QCOMPARE(seen.text, QStringLiteral("Möchten Sie das Programm tatsächlich beenden?"));
    QCOMPARE(seen.title, QString());
    QCOMPARE(seen.icon, QMessageBox::Question);
    QCOMPARE(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(seen.defaultButton, QMessageBox::Cancel);
    QCOMPARE(seen.parent, nullptr);
    QVERIFY(mWindow->isVisible());
    // The store's file does not exist yet: neither starting the window nor a cancelled close
    // writes it.
    QVERIFY(!QFile::exists(mStore->fileName()));

    // OK closes the window and writes the first start's values back.
    confirmClose(*mWindow);
    QVERIFY(!mWindow->isVisible());
    auto stored = mStore->open();
    QCOMPARE(stored->value(QStringLiteral("OtherSettings/lastDirectory")).toString(), firstStartFolder());
    // contains() is checked apart from the value, because a missing key would read as an empty
    // list as well and the next line could not tell the two apart.
    QVERIFY(stored->contains(QStringLiteral("OtherSettings/programmListe")));
    QCOMPARE(stored->value(QStringLiteral("OtherSettings/programmListe")).toStringList(), QStringList());
    QVERIFY(!stored->value(QStringLiteral("MainWindow/geometry")).toByteArray().isEmpty());
    QVERIFY(stored->contains(QStringLiteral("MainWindow/windowState")));
}

void TestMainWindow::settingsRoundTrip()
{
    const QString programs = QStringLiteral("/opt/Photo Editor/editor");
    {
        auto stored = mStore->open();
        stored->setValue(QStringLiteral("OtherSettings/lastDirectory"), mFiles->path());
        stored->setValue(QStringLiteral("OtherSettings/programmListe"), QStringList{programs});
    }
    mWindow = std::make_unique<MainWindow>();
    mWindow->show();
    mWindow->move(120, 90);
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    const QPoint position = mWindow->pos();

    SeenFileDialog seen;
    answerOpenDialog(QString(), seen);
    QCOMPARE(seen.directory, mFiles->path());

    // Only the directory of the last file opened is kept.
    openByDrop(writeDng(QStringLiteral("first.dng"), DngContents(), QStringLiteral("one")));
    openByDrop(writeDng(QStringLiteral("second.dng"), DngContents(), QStringLiteral("two")));
    confirmClose(*mWindow);
    {
        auto stored = mStore->open();
        QCOMPARE(stored->value(QStringLiteral("OtherSettings/lastDirectory")).toString(),
                 mFiles->filePath(QStringLiteral("two")));
        QCOMPARE(stored->value(QStringLiteral("OtherSettings/programmListe")).toStringList(), QStringList{programs});
    }

    // The next run restores the position; the size stays fixed.
    mWindow = std::make_unique<MainWindow>();
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    QCOMPARE(mWindow->pos(), position);
    QCOMPARE(mWindow->size(), windowSize(*mWindow));
}

void TestMainWindow::relativeDirectoryIsStoredAbsolute()
{
    // A relative path would mean another folder as soon as the program starts elsewhere. With
    // /tmp/run as current directory, /tmp/run/some/where is expected in the store.
    mStore->open()->setValue(QStringLiteral("OtherSettings/lastDirectory"), QStringLiteral("some/where"));
    mWindow = std::make_unique<MainWindow>();
    mWindow->show();
    confirmClose(*mWindow);
    QCOMPARE(mStore->open()->value(QStringLiteral("OtherSettings/lastDirectory")).toString(),
             QDir::current().absoluteFilePath(QStringLiteral("some/where")));
}

// A store that cannot be parsed or read: the window starts with the defaults.
void TestMainWindow::corruptSettings_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: a directory in place of the file

    // The length is given because the data contains a zero byte, at which a plain string would
    // end: there are 12 bytes, the zero being the eleventh.
    QTest::newRow("binary garbage") << QByteArray("\x01\x02\xff\xfe[[[\n=\n\x00\x7f", 12);
    QTest::newRow("directory in its place") << QByteArray();
}

void TestMainWindow::corruptSettings()
{
    QFETCH(QByteArray, content);

    mWindow.reset();
    const QString file = mStore->fileName();
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    if (content.isEmpty()) {
        QVERIFY(QDir().mkpath(file));
    } else {
        QFile store(file);
        QVERIFY(store.open(QIODevice::WriteOnly));
        store.write(content);
    }

    mWindow = std::make_unique<MainWindow>();
    QCOMPARE(mWindow->windowTitle(), QStringLiteral("Vexamo V.0.6.2"));
    QCOMPARE(mWindow->size(), windowSize(*mWindow));
    mWindow->show();
    confirmClose(*mWindow);
    if (!content.isEmpty()) {
        QCOMPARE(mStore->open()->value(QStringLiteral("OtherSettings/lastDirectory")).toString(), firstStartFolder());
    }
}

// One damaged line in a sound store: the window reads every value around it, and a confirmed
// close leaves the user's program list as it was, whether the window could read it or not.
void TestMainWindow::damagedLineKeepsTheProgramList_data()
{
    QTest::addColumn<QByteArray>("content"); // %1: the folder, %2: the list
    QTest::addColumn<bool>("listReadable");

    // These pieces are joined in a different order in each row; what differs is where the broken
    // section header stands.
    const QByteArray group = "[OtherSettings]\nlastDirectory=%1\n";
    const QByteArray list = "programmListe=%2\n";
    QTest::newRow("after the list") << group + list + "[broken\n" << true;
    QTest::newRow("before the group") << "[broken\n" + group + list << true;
    // The broken header comes after the group's first key, so the directory is still found but the
    // list line no longer belongs to the group.
    QTest::newRow("between the group and the list") << group + "[broken\n" + list << false;
}

void TestMainWindow::damagedLineKeepsTheProgramList()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, listReadable);

    mWindow.reset();
    const QStringList programs{QStringLiteral("/usr/bin/gimp"), QStringLiteral("/opt/raw editor/editor")};
    const QString file = mStore->fileName();
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        QFile store(file);
        QVERIFY(store.open(QIODevice::WriteOnly));
        store.write(QString::fromLatin1(content).arg(mFiles->path(), programs.join(QStringLiteral(", "))).toUtf8());
    }
    // Damaged indeed; judged on a copy, since a process reads a store once and keeps what it read.
    const QString copy = mFiles->filePath(QStringLiteral("copy.conf"));
    QVERIFY(QFile::copy(file, copy));
    QCOMPARE(QSettings(copy, QSettings::IniFormat).status(), QSettings::FormatError);

    mWindow = std::make_unique<MainWindow>();
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    SeenFileDialog seen;
    answerOpenDialog(QString(), seen);
    QCOMPARE(seen.directory, mFiles->path());
    // The context menu offers the programs the window read.
    QStringList offered;
    {
        ModalAnswer<QMenu> menu(
            [&offered](QMenu *shown) {
                for (const QAction *action : shown->actions())
                    offered << action->data().toString();
                shown->close();
            },
            1000);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), mWindow->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(mWindow.get(), &event);
    }
    QCOMPARE(offered, listReadable ? programs : QStringList());

    confirmClose(*mWindow);
    const QString stored = [&file] {
        QFile store(file);
        return store.open(QIODevice::ReadOnly) ? QString::fromUtf8(store.readAll()) : QString();
    }();
    QVERIFY2(stored.contains(QStringLiteral("programmListe=/usr/bin/gimp, /opt/raw editor/editor\n")),
             qPrintable(stored));
    QCOMPARE(mStore->open()->contains(QStringLiteral("OtherSettings/programmListe")), listReadable);
}

// A list line the store parses but cannot decode reads as no list, and nothing is written at
// the next confirmed close, so the line stays as it is; the empty list the window writes
// itself reads as empty and is written anew.
void TestMainWindow::undecodableProgramList_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("decodable");

    QTest::newRow("value of an unknown type")
        << QByteArray("programmListe=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5)\n") << false;
    QTest::newRow("truncated value") << QByteArray("programmListe=@Variant(\\0\\0\\0\n") << false;
    QTest::newRow("unterminated quote") << QByteArray("programmListe=\"/usr/bin/gimp\n") << false;
    QTest::newRow("empty list as written") << QByteArray("programmListe=@Invalid()\n") << true;
}

void TestMainWindow::undecodableProgramList()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, decodable);

    mWindow.reset();
    const QString file = mStore->fileName();
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    const QByteArray content = "[OtherSettings]\nlastDirectory=" + QFile::encodeName(mFiles->path()) + '\n' + line;
    writeFile(QFileInfo(file).absolutePath(), QFileInfo(file).fileName(), content);
    if (!decodable)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^vexamo: the program list in .* cannot be read")));
    if (line.contains("x7f"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QVariant::load")));

    mWindow = std::make_unique<MainWindow>();
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    SeenFileDialog seen;
    answerOpenDialog(QString(), seen);
    QCOMPARE(seen.directory, mFiles->path());
    // No menu of junk entries: no menu at all.
    bool menuShown = false;
    {
        ModalAnswer<QMenu> menu(
            [&menuShown](QMenu *shown) {
                menuShown = true;
                shown->close();
            },
            500);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), mWindow->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(mWindow.get(), &event);
    }
    QVERIFY(!menuShown);

    confirmClose(*mWindow);
    QFile stored(file);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray now = stored.readAll();
    if (decodable)
        QVERIFY2(now.contains("geometry="), now.constData());
    else
        QCOMPARE(now, content);
}

// A settings file that is a named pipe or a device is neither opened, which would wait for
// a writer, nor replaced: the window starts with the defaults and says so once.
void TestMainWindow::settingsFileNotRegular_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("link to a device") << "device";
}

void TestMainWindow::settingsFileNotRegular()
{
    QFETCH(QString, kind);

    mWindow.reset();
    const QString file = mStore->fileName();
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), file));
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("vexamo: %1 is not a regular file: the settings "
                                                   "are not read or written")
                                        .arg(file)));

    mWindow = std::make_unique<MainWindow>();
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    confirmClose(*mWindow);

    struct stat status;
    QCOMPARE(::lstat(QFile::encodeName(file).constData(), &status), 0);
    QVERIFY(kind == QLatin1String("fifo") ? S_ISFIFO(status.st_mode) : S_ISLNK(status.st_mode));
    QCOMPARE(QFile::symLinkTarget(file), kind == QLatin1String("fifo") ? QString() : QStringLiteral("/dev/null"));
}

void TestMainWindow::openStartsInThePicturesFolder()
{
#ifdef Q_OS_MACOS
    QSKIP("on macOS the Open dialog first starts in /Volumes");
#else
    QTemporaryDir home;
    const QByteArray previousHome = qgetenv("HOME");
    // Changed before the window is made and before the pictures folder is asked for, as both are
    // to lead into the temporary home.
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Makes sure the folder really lies in the temporary home, because mkpath() below would
    // otherwise create one in the user's own.
    QVERIFY(pictures.startsWith(home.path()));

    // No pictures folder: home.
    SeenFileDialog seen;
    mWindow = std::make_unique<MainWindow>();
    answerOpenDialog(QString(), seen);
    QCOMPARE(seen.directory, home.path());

    QVERIFY(QDir().mkpath(pictures));
    // A second window, because the folder has been created since the first one was made.
    mWindow = std::make_unique<MainWindow>();
    answerOpenDialog(QString(), seen);
    // Put back before the comparison: a failing QCOMPARE returns at once and would leave the later
    // tests with a home that has been deleted.
    qputenv("HOME", previousHome);
    QCOMPARE(seen.directory, pictures);
#endif
}

// A folder that is gone since (a card taken out) gives way to the first start's folder.
void TestMainWindow::goneFolderOpensTheStartFolder()
{
#ifdef Q_OS_MACOS
    QSKIP("on macOS the Open dialog first starts in /Volumes");
#endif
    QTemporaryDir home;
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // A path below the test's folder that nobody creates, so it is missing from the start.
    mStore->open()->setValue(QStringLiteral("OtherSettings/lastDirectory"),
                             mFiles->filePath(QStringLiteral("card/DCIM/100LEICA")));
    mWindow = std::make_unique<MainWindow>();
    SeenFileDialog seen;
    QString typed;
    {
        ModalAnswer<QFileDialog> answer([&](QFileDialog *dialog) {
            // This is the name Qt gives the input field of its own file dialog, so the lookup
            // depends on that dialog being used and not a native one.
            typed = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            // Does the rest as answerOpenDialog() would: notes what is offered and cancels, as the
            // path is empty.
            noteChoose(seen, QString())(dialog);
        });
        trigger("actionOpen");
        QVERIFY(answer.answered());
    }
    qputenv("HOME", previousHome);
    QCOMPARE(seen.directory, home.path());
    // The dialog must not carry over the name of the missing folder as if it were a file to open.
    QCOMPARE(typed, QString());
}

void TestMainWindow::savePreview_data()
{
    QTest::addColumn<QString>("dngName");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");

    QTest::newRow("proposal from the name") << "L1000123.DNG"
                                            << "L1000123.jpg"
                                            << "L1000123.jpg"
                                            << "L1000123.jpg";
    QTest::newRow("only the last suffix goes") << "L1000041 Kirche St. Marien.DNG"
                                               << "L1000041 Kirche St. Marien.jpg"
                                               << "L1000041 Kirche St. Marien.jpg"
                                               << "L1000041 Kirche St. Marien.jpg";
    QTest::newRow("several dots") << "a.b.dng"
                                  << "a.b.jpg"
                                  << "a.b.jpg"
                                  << "a.b.jpg";
    QTest::newRow("name without suffix") << "L1000123.DNG"
                                         << "L1000123.jpg"
                                         << "preview"
                                         << "preview.jpg";
    QTest::newRow("another suffix") << "L1000123.DNG"
                                    << "L1000123.jpg"
                                    << "preview.png"
                                    << "preview.png";
    QTest::newRow("name that looks like markup") << "L1000123.DNG"
                                                 << "L1000123.jpg"
                                                 << "<i>preview.jpg"
                                                 << "<i>preview.jpg";
}

void TestMainWindow::savePreview()
{
    QFETCH(QString, dngName);
    QFETCH(QString, proposed);
    QFETCH(QString, chosen);
    QFETCH(QString, written);

    // The DNG lies in a subfolder and the picture is saved next to that folder, so the proposal's
    // directory can be told from the chosen one.
    openByDrop(writeDng(dngName, DngContents(), QStringLiteral("raw")));
    const QString target = mFiles->filePath(written);

    const SaveOutcome saved = savePreviewAs(mFiles->filePath(chosen));
    QVERIFY(saved.chosen);
    QVERIFY(saved.confirmed);
    QCOMPARE(saved.dialog.title, QStringLiteral("Save PreviewPicture as jpg"));
    QCOMPARE(saved.dialog.filters, QStringList{"Images (*.jpg)"});
    // The suggestion is the DNG's own folder with the suffix replaced, for example raw/a.b.jpg for
    // raw/a.b.dng.
    QCOMPARE(saved.dialog.proposed, mFiles->filePath(QStringLiteral("raw/") + proposed));

    QCOMPARE(saved.message.title, QStringLiteral("Save Preview"));
    QCOMPARE(saved.message.text, QStringLiteral("Datei %1 wurde gespeichert").arg(target));
    // Plain text lets the row with "<i>" in its name show that name as it is.
    QCOMPARE(saved.message.format, Qt::PlainText);
    QCOMPARE(saved.message.icon, QMessageBox::Information);
    QCOMPARE(saved.message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    // JPEG under exactly the name written, with the preview's size.
    QVERIFY(QFile::exists(target));
    QImageReader reader(target);
    // Looks at the data instead of the suffix, because the row with "preview.png" also has to hold
    // a JPEG.
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.read().size(), defaultPreview().size());
}

// Before the first file there is nothing to save or print.
void TestMainWindow::fileActionsWaitForAFile()
{
    const QStringList names{QStringLiteral("actionSave_Preview"), QStringLiteral("actionPrint")};
    // A loop over the same names before and after opening, so both actions are seen to change with
    // the file.
    for (const QString &name : names)
        QVERIFY(!mWindow->findChild<QAction *>(name)->isEnabled());
    openByDrop(writeDng(QStringLiteral("L1000417.DNG")));
    for (const QString &name : names)
        QVERIFY(mWindow->findChild<QAction *>(name)->isEnabled());
}

// Saving over an existing file replaces it when the write succeeds. A write that fails,
// wherever it fails, leaves the file as it was and says what failed and why; nothing else is
// left in the folder.
void TestMainWindow::failedSaveKeepsTheFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason"); // the start of it

    QTest::newRow("nothing fails") << ""
                                   << "";
    QTest::newRow("folder that does not exist") << "missing folder"
                                                << "No such file or directory";
    QTest::newRow("device full in mid-write") << "file size limit"
                                              << "File too large";
    QTest::newRow("folder that cannot be written") << "read-only folder"
                                                   << "Permission denied";
}

void TestMainWindow::failedSaveKeepsTheFile()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);
    openByDrop(writeDng(QStringLiteral("L1000417.DNG"), DngContents(), QStringLiteral("raw")));
    const QString folder = mFiles->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    const QByteArray old = QByteArray("an older picture, which must survive\n").repeated(40);
    const QString existing = writeFile(folder, QStringLiteral("L1000417.jpg"), old);
    const QString target = how == QLatin1String("missing folder")
        ? mFiles->filePath(QStringLiteral("no such folder/L1000417.jpg"))
        : existing;

    SaveOutcome saved;
    if (how == QLatin1String("file size limit")) {
        const FileSizeLimit limit;
        QVERIFY(limit.isSet());
        saved = savePreviewAs(target);
    } else if (how == QLatin1String("read-only folder")) {
        if (geteuid() == 0)
            QSKIP("root writes into any folder");
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        saved = savePreviewAs(target);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else {
        saved = savePreviewAs(target);
    }

    QVERIFY(saved.chosen);
    QCOMPARE(saved.confirmed, how.isEmpty());
    QFile kept(existing);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QByteArray now = kept.readAll();
    if (how.isEmpty()) {
        QCOMPARE(saved.message.text, QStringLiteral("Datei %1 wurde gespeichert").arg(existing));
        QCOMPARE(QImage::fromData(now, "jpeg").size(), defaultPreview().size());
    } else {
        QCOMPARE(now, old);
        QCOMPARE(saved.message.text, QStringLiteral("Datei wurde nicht gespeichert"));
        QCOMPARE(saved.message.icon, QMessageBox::Warning);
        const QString start = QStringLiteral("<qt>%1<br>").arg(target.toHtmlEscaped());
        QVERIFY2(saved.message.informative.startsWith(start + reason), qPrintable(saved.message.informative));
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("L1000417.jpg")});
    QVERIFY(!QFile::exists(mFiles->filePath(QStringLiteral("no such folder"))));
}

// A special file and the open DNG, by whatever name, are never written over: the window
// refuses and says why.
void TestMainWindow::saveRefusesSpecialFilesAndTheDng_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("named pipe") << "fifo"
                                << "Not a regular file";
    QTest::newRow("the open DNG") << "dng"
                                  << "The open DNG file";
    QTest::newRow("link to the open DNG") << "link"
                                          << "The open DNG file";
    QTest::newRow("second name of the open DNG") << "hard link"
                                                 << "The open DNG file";
}

void TestMainWindow::saveRefusesSpecialFilesAndTheDng()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    const QString dng = writeDng(QStringLiteral("L1000417.DNG"));
    openByDrop(dng);
    // Built from the same default contents as the file written above, so these are the bytes that
    // file must still hold at the end.
    const QByteArray raw = buildDng(DngContents());
    // Has the picture suffix and lies beside the DNG; the branches below turn it into a pipe or
    // into another name of the DNG. The "dng" row aims at the DNG itself.
    QString target = mFiles->filePath(QStringLiteral("todng.jpg"));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    else if (kind == QLatin1String("dng"))
        target = dng;
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(dng, target));
    else
        QCOMPARE(::link(QFile::encodeName(dng).constData(), QFile::encodeName(target).constData()), 0);

    const SaveOutcome saved = savePreviewAs(target);
    QVERIFY(saved.chosen);
    QCOMPARE(saved.message.text, QStringLiteral("Datei wurde nicht gespeichert"));
    // The message names the target as the user chose it, not the DNG that a link leads to.
    QCOMPARE(saved.message.informative, failureDetails(target, reason));
    QFile kept(dng);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), raw);
    // The pipe is still there and still not a regular file, so it was neither written nor
    // replaced.
    if (kind == QLatin1String("fifo"))
        QVERIFY(!QFileInfo(target).isFile() && QFileInfo::exists(target));
}

// Every text a camera's file gives a label fits it whole in the font the label draws with.
void TestMainWindow::cameraTextsAreDrawnWhole()
{
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    int file = 0;
    for (const CameraText &camera : longestCameraTexts()) {
        const QString path = writeDng(QStringLiteral("L1000417.DNG"), camera.dng, QString::number(file++));
        openByDrop(path);
        auto *label = mWindow->findChild<QLabel *>(camera.label);
        VexamoRecord record(path);
        QVERIFY(record.processFile());
        const QString whole = PanelTexts(record).text(camera.label);
        if (!camera.text.isNull())
            QCOMPARE(whole, camera.text);
        QCOMPARE(label->text(), whole);
        QCOMPARE(label->toolTip(), QString());
        // This text, and every caption beside it, fits its label in both directions.
        for (const QLabel *shown : mWindow->findChildren<QLabel *>()) {
            const QFontMetrics metrics(shown->font());
            const QRect room = shown->contentsRect();
            const int needed = metrics.horizontalAdvance(shown->text());
            QVERIFY2(needed <= room.width() && metrics.height() <= room.height(),
                     qPrintable(QStringLiteral("%1 \"%2\" needs %3 x %4 of %5 x %6 pixels")
                                    .arg(shown->objectName(), shown->text())
                                    .arg(needed)
                                    .arg(metrics.height())
                                    .arg(room.width())
                                    .arg(room.height())));
        }
    }
}

// A longer text, which only a damaged or hostile file holds, is cut short with "…" within the
// label and shown whole in its tooltip.
void TestMainWindow::longerTextsAreElided_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("name"); // of the file
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<QString>("expected"); // the whole text; a tooltip with markup escapes it

    const QByteArray serial = "4711815";
    const QByteArray firmware = "1.196.1.0";
    QTest::newRow("serial") << "lblSerial"
                            << "L1000417.DNG" << QByteArray("4711815471181547118154711815") << firmware
                            << "4711815471181547118154711815";
    QTest::newRow("firmware") << "lblFirmware"
                              << "L1000417.DNG" << serial << QByteArray("1.196.1.0 build 2012-05-01")
                              << "1.196.1.0 build 2012-05-01";
    QTest::newRow("file name") << "lblFileName"
                               << "L1000417 Hochzeit Anna und Jonas, Kirche St. Marien.DNG" << serial << firmware
                               << "L1000417 Hochzeit Anna und Jonas, Kirche St. Marien.DNG";
    QTest::newRow("markup") << "lblSerial"
                            << "L1000417.DNG" << QByteArray("<b>4711815</b> & 4711815 4711815") << firmware
                            << "<qt>&lt;b&gt;4711815&lt;/b&gt; &amp; 4711815 4711815</qt>";
}

void TestMainWindow::longerTextsAreElided()
{
    QFETCH(QString, label);
    QFETCH(QString, name);
    QFETCH(QByteArray, serial);
    QFETCH(QByteArray, firmware);
    QFETCH(QString, expected);

    DngContents dng;
    dng.serialNumber = serial;
    dng.firmwareVersion = firmware;
    // Before the window is first shown, as when a file is opened at start.
    openByDrop(writeDng(name, dng));
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));

    auto *shown = mWindow->findChild<QLabel *>(label);
    // U+2026 is one character, not three dots.
    QVERIFY2(shown->text().endsWith(QChar(0x2026)), qPrintable(shown->text()));
    // The shortened text is measured together with its ellipsis, which has to fit in as well.
    QVERIFY(QFontMetrics(shown->font()).horizontalAdvance(shown->text()) <= shown->contentsRect().width());
    QCOMPARE(shown->toolTip(), expected);
    QCOMPARE(shown->textFormat(), Qt::PlainText);
    // The caption beside it keeps its room.
    const QList<QLabel *> row = shown->parentWidget()->findChildren<QLabel *>();
    // For the other labels the parent holds exactly two, the value and its caption, and
    // findChildren() may give them in either order. The file name is left out of this check.
    if (label != QLatin1String("lblFileName")) {
        QCOMPARE(row.size(), 2);
        QLabel *caption = row.first() == shown ? row.last() : row.first();
        QVERIFY(caption->width() >= caption->sizeHint().width());
    }
    // Its tooltip draws in the colours of every tooltip, not in the header's light grey.
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), shown->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(shown, &help);
    const QWidgetList windows = QApplication::topLevelWidgets();
    // The tooltip is a top-level widget of a class private to Qt, so it is found by its class name
    // among the application's windows.
    const auto tip = std::find_if(windows.begin(), windows.end(),
                                  [](const QWidget *window) { return window->inherits("QTipLabel"); });
    QVERIFY(tip != windows.end());
    QCOMPARE((*tip)->palette().color((*tip)->foregroundRole()), QToolTip::palette().color(QPalette::ToolTipText));
    // Takes the tooltip away, so that the next row does not find this one.
    QToolTip::hideText();
}

void TestMainWindow::menusOpenWithAltAndTheirLetter_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("menu");

    QTest::newRow("Alt+F") << int(Qt::Key_F) << "menuFile";
    QTest::newRow("Alt+H") << int(Qt::Key_H) << "menuHelp";
}

void TestMainWindow::menusOpenWithAltAndTheirLetter()
{
    QFETCH(int, key);
    QFETCH(QString, menu);
    mWindow->show();
    // Waits for the window to be active and not just exposed, because keyboard shortcuts work in
    // the active window.
    QVERIFY(QTest::qWaitForWindowActive(mWindow.get()));

    QTest::keyClick(mWindow.get(), Qt::Key(key), Qt::AltModifier);
    auto *opened = mWindow->findChild<QMenu *>(menu);
    // Retries for a while, since the menu may open after the key event has been handled. The
    // comparison is with this very menu, so opening the other one fails.
    QTRY_COMPARE(QApplication::activePopupWidget(), opened);
    // An open popup would take the keyboard and mouse input of whatever comes next.
    opened->close();
}

// The print preview opens wide enough for its whole toolbar, tall enough to read a page, and
// within the screen.
void TestMainWindow::printPreviewShowsItsWholeToolbar()
{
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    openByDrop(writeDng(QStringLiteral("L1000417.DNG")));

    QRect geometry;
    QRect screen;
    QStringList hidden;
    bool overflow = true;
    ModalAnswer<QPrintPreviewDialog> answer([&](QPrintPreviewDialog *dialog) {
        geometry = dialog->frameGeometry();
        screen = dialog->screen()->availableGeometry();
        auto *toolbar = dialog->findChild<QToolBar *>();
        for (QAction *action : toolbar->actions()) {
            if (!action->isSeparator() && !toolbar->widgetForAction(action)->isVisible())
                hidden << action->text();
        }
        auto *more = toolbar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        overflow = more && more->isVisible();
        dialog->reject();
    });
    trigger("actionPrint");
    QVERIFY(answer.answered());

    QCOMPARE(hidden, QStringList());
    QVERIFY(!overflow);
    QVERIFY2(screen.contains(geometry),
             qPrintable(QStringLiteral("%1x%2 at %3,%4")
                            .arg(geometry.width())
                            .arg(geometry.height())
                            .arg(geometry.x())
                            .arg(geometry.y())));
    QVERIFY(geometry.height() >= screen.height() * 8 / 10);
}

void TestMainWindow::aboutBox()
{
    SeenMessage seen;
    {
        ModalAnswer<QMessageBox> answer(notePress(seen, QMessageBox::Ok));
        trigger("actionAbout_Vexamo");
        QVERIFY(answer.answered());
    }
    QCOMPARE(seen.title, QStringLiteral("Über Vexamo "));
    QCOMPARE(seen.text,
             QStringLiteral("<big><b>Vexamo Version 0.6.2</b></big><br><br>"
                            "(c) 2024-2026 Helvorn<br>"
                            "Internet: <a href=\"https://www.helvorn.example\">www.helvorn.example</a><br>"
                            "eMail: <a href=\"mailto:vexamo@helvorn.example\">vexamo@helvorn.example</a>"));
    QCOMPARE(seen.parent, mWindow.get());
}

// A right click on the panel travels up to the window, whose filter takes it: no default
// context menu opens.
void TestMainWindow::contextMenuIsConsumed()
{
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    QWidget *label = mWindow->findChild<QWidget *>(QStringLiteral("lblISO"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
    // Sent to a label deep in the panel: a widget that ignores the event lets Qt pass it on to its
    // parent. The result true says that someone on the way handled it.
    QVERIFY(QCoreApplication::sendEvent(label, &event));
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
}

// The desktop ties the window to its entry by the desktop file name; without an icon of the
// program in the theme, as here, the window shows the compiled-in one in all its sizes.
void TestMainWindow::desktopIdentity()
{
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("example.helvorn.vexamo"));
    // Given once the window has been painted.
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    QTRY_VERIFY(!mWindow->windowIcon().isNull());
    const QIcon icon = mWindow->windowIcon();
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{48, 48}, {128, 128}, {256, 256}}));
    QCOMPARE(icon.pixmap(QSize(48, 48), 1.0).toImage().convertToFormat(QImage::Format_ARGB32),
             QImage(QStringLiteral(":/icons/vexamo-48.png")).convertToFormat(QImage::Format_ARGB32));
}

// The menu bar's extension icon, read when it is first asked for, is the style's own.
void TestMainWindow::deferredExtensionIcon()
{
    const DeferredIconStyle style(QApplication::style()->name());
    const QIcon deferred = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    const QIcon own = QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    QVERIFY(!deferred.isNull());
    QCOMPARE(deferred.availableSizes(), own.availableSizes());
    for (const int size : {8, 16, 32})
        QCOMPARE(deferred.pixmap(size).toImage(), own.pixmap(size).toImage());
    // Every other icon is the style's as it is.
    QCOMPARE(style.standardIcon(QStyle::SP_DialogOkButton).pixmap(16).toImage(),
             QApplication::style()->standardIcon(QStyle::SP_DialogOkButton).pixmap(16).toImage());
}

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
