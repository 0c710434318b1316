// The main window at work: opening files through the Open dialog and by drops, the panel
// texts, rejected files, the close confirmation, the settings, saving the preview and the
// about box.

#include "mainwindow.h"
#include "programinfo.h"
#include "tdeferrediconstyle.h"
#include "dngbuilder.h"
#include "paneltexts.h"
#include "tvexamofile.h"
#include "windowtesting.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

namespace {

// Every label that the window fills for an accepted file.
const QStringList valueLabels = {
    "lblFileName", "lblDateTime", "lblExpTime", "lblCamera", "lblISO", "lblSerial",
    "lblFirmware", "lblApprAperture", "lblMetering", "lblExpProgram", "lblExpCorrection",
    "lblFocalLength", "lblFrameSelector", "lblLens", "lblShutterID", "lblMeasuredLV",
    "lblSensorBrightness", "lblSensorTemperature",
};

struct SeenMessage
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QWidget *parent = nullptr;
    Qt::TextFormat format = Qt::AutoText;
};

SeenMessage noteOf(const QMessageBox *box)
{
    return {box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
            box->standardButton(box->defaultButton()), box->parentWidget(), box->textFormat()};
}

// Notes what the message box shows and presses the given button.
std::function<void(QMessageBox *)> notePress(SeenMessage &seen, QMessageBox::StandardButton choice)
{
    return [&seen, choice](QMessageBox *box) {
        seen = noteOf(box);
        box->button(choice)->click();
    };
}

struct SeenFileDialog
{
    QString title;
    QString directory;
    QString proposed;
    QStringList filters;
};

// Notes what the file dialog offers and chooses path in it, or cancels when path is empty.
std::function<void(QFileDialog *)> noteChoose(SeenFileDialog &seen, const QString &path)
{
    return [&seen, path](QFileDialog *dialog) {
        seen = {dialog->windowTitle(), dialog->directory().absolutePath(),
                dialog->selectedFiles().value(0), dialog->nameFilters()};
        if (path.isEmpty())
            dialog->reject();
        else
            chooseFile(dialog, path);
    };
}

// What a save of the preview showed: the file dialog, and the confirmation if one came.
struct SaveOutcome
{
    SeenFileDialog dialog;
    SeenMessage message;
    bool chosen = false;
    bool confirmed = false;
};

} // namespace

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
    void rejectedFirstFileKeepsStartState();
    void closeConfirmation();
    void settingsRoundTrip();
    void relativeDirectoryIsStoredAbsolute();
    void corruptSettings_data();
    void corruptSettings();
    void savePreview_data();
    void savePreview();
    void savePreviewWritesNothingWithoutPreview();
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

void TestMainWindow::initTestCase()
{
    QCoreApplication::setApplicationVersion(ProgramInfo::version);
}

void TestMainWindow::init()
{
    setUpWindow();
}

void TestMainWindow::cleanup()
{
    tearDownWindow();
}

QString TestMainWindow::text(const QString &labelName) const
{
    auto *label = mWindow->findChild<QLabel *>(labelName);
    return label ? label->text() : QStringLiteral("<no label %1>").arg(labelName);
}

QStringList TestMainWindow::shownValues() const
{
    QStringList values;
    for (const QString &name : valueLabels)
        values << text(name);
    return values;
}

void TestMainWindow::trigger(const char *actionName)
{
    mWindow->findChild<QAction *>(QString::fromLatin1(actionName))->trigger();
}

// Triggers Open and chooses path in its file dialog, or cancels it when path is empty.
void TestMainWindow::answerOpenDialog(const QString &path, SeenFileDialog &seen)
{
    ModalAnswer<QFileDialog> answer(noteChoose(seen, path));
    trigger("actionOpen");
    QVERIFY(answer.answered());
}

void TestMainWindow::confirmClose(MainWindow &window)
{
    SeenMessage seen;
    ModalAnswer<QMessageBox> answer(notePress(seen, QMessageBox::Ok));
    window.close();
    QVERIFY(answer.answered());
}

SaveOutcome TestMainWindow::savePreviewAs(const QString &target)
{
    SaveOutcome outcome;
    ModalAnswer<QFileDialog> choose(noteChoose(outcome.dialog, target));
    ModalAnswer<QMessageBox> confirm(notePress(outcome.message, QMessageBox::Ok));
    trigger("actionSave_Preview");
    outcome.chosen = choose.answered();
    outcome.confirmed = confirm.answered();
    return outcome;
}

void TestMainWindow::openThroughDialog_data()
{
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
    TVexamoFile record(path);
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
    mStore->open()->setValue(QStringLiteral("OtherSettings/lastDirectory"), startDirectory);
    mWindow = std::make_unique<MainWindow>();

    SeenFileDialog seen;
    answerOpenDialog(QString(), seen);
    QCOMPARE(seen.directory, startDirectory);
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
    QTest::newRow("a.b.dng") << QStringList{"a.b.dng"} << true;
    QTest::newRow("name that looks like markup") << QStringList{"<i>x.dng"} << true;
    QTest::newRow("x.dng.jpg") << QStringList{"x.dng.jpg"} << false;
    QTest::newRow("x.jpg") << QStringList{"x.jpg"} << false;
    QTest::newRow("no dot") << QStringList{"xdng"} << false;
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
        urls << (name.startsWith(QLatin1String("http:"))
                     ? QUrl(QStringLiteral("https://www.helvorn.example/") + name.mid(5))
                     : QUrl::fromLocalFile(writeDng(name)));
    }
    QCOMPARE(dragAndDrop(mWindow.get(), urls), accepted);
    QCOMPARE(text("lblFileName"), accepted ? names.first() : QStringLiteral("---"));
}

// The platform hands a drag to the window, which passes it to the widget under the pointer;
// a drop follows only when the last move was accepted.
void TestMainWindow::dropOnThePreview()
{
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    openByDrop(writeDng(QStringLiteral("first.dng")));
    QTest::mouseClick(mWindow->findChild<QWidget *>(QStringLiteral("tbtnOpenClose")), Qt::LeftButton);
    QWidget *view = mWindow->findChild<QWidget *>(QStringLiteral("graphicsView"));
    QVERIFY(view->isVisible());

    const QPoint at = view->mapTo(mWindow.get(), view->rect().center());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(writeDng(QStringLiteral("second.dng")))});
    QWindow *window = mWindow->windowHandle();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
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
    QCOMPARE(seen.title, QString());
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.parent, mWindow.get());

    QCOMPARE(shownValues(), shown);
    QVERIFY(mWindow->findChild<QWidget *>(QStringLiteral("tbtnOpenClose"))->isEnabled());

    // The rejected file is the current one, and it has no preview to save.
    const QString target = mFiles->filePath(QStringLiteral("preview.jpg"));
    const SaveOutcome saved = savePreviewAs(target);
    QVERIFY(saved.chosen);
    QVERIFY(!saved.confirmed);
    QCOMPARE(saved.dialog.proposed, mFiles->filePath(QStringLiteral("other.jpg")));
    QVERIFY(!QFile::exists(target));
}

void TestMainWindow::rejectedFirstFileKeepsStartState()
{
    const QStringList start = shownValues();
    QFile notADng(mFiles->filePath(QStringLiteral("text.dng")));
    QVERIFY(notADng.open(QIODevice::WriteOnly));
    notADng.write("just text\n");
    notADng.close();

    SeenMessage seen;
    {
        ModalAnswer<QMessageBox> answer(notePress(seen, QMessageBox::Ok));
        openByDrop(notADng.fileName());
        QVERIFY(answer.answered());
    }
    QCOMPARE(seen.text, QStringLiteral("Fehler bei der Verarbeitung. Keine native DNG-Datei!"));
    QCOMPARE(shownValues(), start);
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
    QVERIFY(!QFile::exists(mStore->fileName()));

    // OK closes the window and writes the first start's values back.
    confirmClose(*mWindow);
    QVERIFY(!mWindow->isVisible());
    auto stored = mStore->open();
    QCOMPARE(stored->value(QStringLiteral("OtherSettings/lastDirectory")).toString(), QStringLiteral("/Volumes"));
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
        QCOMPARE(stored->value(QStringLiteral("OtherSettings/programmListe")).toStringList(),
                 QStringList{programs});
    }

    // The next run restores the position; the size stays fixed.
    mWindow = std::make_unique<MainWindow>();
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    QCOMPARE(mWindow->pos(), position);
    QCOMPARE(mWindow->size(), QSize(344, 475));
}

void TestMainWindow::relativeDirectoryIsStoredAbsolute()
{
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

    QTest::newRow("binary garbage") << QByteArray("\x01\x02\xff\xfe[[[\n=\n\x00\x7f", 12);
    QTest::newRow("unterminated group")
        << QByteArray("[OtherSettings\nlastDirectory=\"/elsewhere\nprogrammListe=a, b\n");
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
    QCOMPARE(mWindow->size(), QSize(344, 475));
    mWindow->show();
    confirmClose(*mWindow);
    if (!content.isEmpty()) {
        QCOMPARE(mStore->open()->value(QStringLiteral("OtherSettings/lastDirectory")).toString(),
                 QStringLiteral("/Volumes"));
    }
}

void TestMainWindow::savePreview_data()
{
    QTest::addColumn<QString>("dngName");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("chosen");

    QTest::newRow("proposal from the base name") << "L1000123.DNG" << "L1000123.jpg" << "L1000123.jpg";
    QTest::newRow("base name up to the first dot") << "a.b.dng" << "a.jpg" << "a.jpg";
    QTest::newRow("name without suffix") << "L1000123.DNG" << "L1000123.jpg" << "preview";
    QTest::newRow("another suffix") << "L1000123.DNG" << "L1000123.jpg" << "preview.png";
    QTest::newRow("name that looks like markup") << "L1000123.DNG" << "L1000123.jpg" << "<i>preview.jpg";
}

void TestMainWindow::savePreview()
{
    QFETCH(QString, dngName);
    QFETCH(QString, proposed);
    QFETCH(QString, chosen);

    openByDrop(writeDng(dngName, DngContents(), QStringLiteral("raw")));
    const QString target = mFiles->filePath(chosen);

    const SaveOutcome saved = savePreviewAs(target);
    QVERIFY(saved.chosen);
    QVERIFY(saved.confirmed);
    QCOMPARE(saved.dialog.title, QStringLiteral("Save PreviewPicture as jpg"));
    QCOMPARE(saved.dialog.filters, QStringList{"Images (*.jpg)"});
    QCOMPARE(saved.dialog.proposed, mFiles->filePath(QStringLiteral("raw/") + proposed));

    QCOMPARE(saved.message.title, QStringLiteral("Save Preview"));
    QCOMPARE(saved.message.text, QStringLiteral("Datei %1 wurde gespeichert").arg(target));
    QCOMPARE(saved.message.format, Qt::PlainText);
    QCOMPARE(saved.message.icon, QMessageBox::Information);
    QCOMPARE(saved.message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    // JPEG under exactly the chosen name, with the preview's size.
    QVERIFY(QFile::exists(target));
    QImageReader reader(target);
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.read().size(), defaultPreview().size());
}

void TestMainWindow::savePreviewWritesNothingWithoutPreview()
{
    const QString target = mFiles->filePath(QStringLiteral("nothing.jpg"));
    const SaveOutcome saved = savePreviewAs(target);
    QVERIFY(saved.chosen);
    QVERIFY(!saved.confirmed);
    // Before the first file the proposal is ".jpg" in the working directory.
    QCOMPARE(saved.dialog.proposed, QDir::current().absoluteFilePath(QStringLiteral(".jpg")));
    QVERIFY(!QFile::exists(target));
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
    QCOMPARE(seen.text, QStringLiteral("<big><b>Vexamo Version 0.6.2</b></big><br><br>"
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
    QCOMPARE(icon.pixmap(QSize(48, 48)).toImage().convertToFormat(QImage::Format_ARGB32),
             QImage(QStringLiteral(":/icons/vexamo-48.png")).convertToFormat(QImage::Format_ARGB32));
}

// The menu bar's extension icon, read when it is first asked for, is the style's own.
void TestMainWindow::deferredExtensionIcon()
{
    const TDeferredIconStyle style(QApplication::style()->name());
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

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
