#include "app/mainwindow.h"
#include "app/cardwindow.h"
#include "app/compiledinimage.h"
#include "app/rawwindow.h"
#include "app/startuppreload.h"
#include "card/culling.h"
#include "common/programinfo.h"
#include "ui_mainwindow.h"

#include "inspect/tvexamofile.h"
#include "reader/paneltexts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QIcon>
#include <QImageWriter>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QToolTip>
#include <QUrl>

#include <functional>

#include <sys/stat.h>

namespace {

// Where the Open dialog starts until a file has been opened: the mounted volumes on macOS,
// elsewhere the user's pictures, or home where there is no such folder.
QString defaultLastDirectory()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("/Volumes");
#else
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
#endif
}

// What a drag brings: the local path of its first URL when that is a folder, or a file whose
// suffix is DNG in any letter case; else nothing. Further URLs are ignored: the first one decides.
struct DroppedPath
{
    QString path;
    bool folder = false;
};
DroppedPath droppedPath(const QMimeData *mimeData)
{
    const QList<QUrl> urls = mimeData->urls();
    if (urls.isEmpty())
        return {};
    const QString path = urls.first().toLocalFile();
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (info.isDir())
        return {path, true};
    return {info.suffix().toUpper() == QLatin1String("DNG") ? path : QString(), false};
}

// Why the preview must not be written to target, or empty where it may: a device, a pipe or
// a socket is not replaced by a picture, nor the open DNG, by whatever name or link.
QString replacementRefusal(const QString &target, const QByteArray &dng)
{
    struct stat targetStatus;
    if (::stat(QFile::encodeName(target).constData(), &targetStatus) != 0)
        return QString(); // nothing there yet
    if (!S_ISREG(targetStatus.st_mode))
        return QStringLiteral("Not a regular file");
    struct stat dngStatus;
    if (::stat(dng.constData(), &dngStatus) == 0 && dngStatus.st_dev == targetStatus.st_dev
        && dngStatus.st_ino == targetStatus.st_ino)
        return QStringLiteral("The open DNG file");
    return QString();
}

// How the settings store names the two sidecar names.
QString dngSidecarName()
{
    return QStringLiteral("FILE.DNG.xmp");
}
QString baseSidecarName()
{
    return QStringLiteral("FILE.xmp");
}

// Where the settings store lies, found without reading it: the store of the organisation
// alone lies in the same folder, and its object reads only that file.
QString settingsFileName()
{
    const QSettings organisation(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName());
    return QFileInfo(organisation.fileName()).absolutePath() + QLatin1Char('/') + QCoreApplication::organizationName()
        + QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral(".conf");
}

// Qt's warnings while the store's values are read: a value it cannot load reads as an
// invalid one, which is also how it reads the empty list it writes itself.
int loadWarnings = 0;
QtMessageHandler handlerBeforeReading = nullptr;
void noteLoadWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QVariant::load")))
        ++loadWarnings;
    handlerBeforeReading(type, context, message);
}

// Whether the program list read from the store is one the window wrote. It writes a list of
// paths: a text that begins with '@' it writes as "@@…", so such a text read back is a value
// the store could not decode, and a path holds no control character (an unterminated quote
// reads on into the following lines).
bool decodedProgramList(const QVariant &list, bool loadWarned)
{
    if (!list.isValid())
        return !loadWarned;
    for (const QString &program : list.toStringList()) {
        if (program.startsWith(QLatin1Char('@')))
            return false;
        for (const QChar c : program) {
            if (c.category() == QChar::Other_Control)
                return false;
        }
    }
    return true;
}

// The icon theme's icon of the program, or the one compiled in where the theme has none.
QIcon programIcon()
{
    QIcon bundled;
    for (const int size : {48, 128, 256})
        bundled.addPixmap(compiledInImage(QStringLiteral(":/icons/vexamo-%1.png").arg(size), "png"));
    return QIcon::fromTheme(ProgramInfo::desktopId, bundled);
}

// Runs a task once, right after the first paint of a widget: for what the window needs soon,
// but not for its first picture.
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QWidget *widget, std::function<void()> task)
        : QObject(widget)
        , mTask(std::move(task))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued: the paint that is under way ends and reaches the screen first.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    mTask();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> mTask;
};

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , culling(new Culling(this))
{
    // A dialog-type window whose title bar offers only a close button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    ui->setupUi(this);
    ui->label->setPixmap(compiledInImage(QStringLiteral(":/images/leicalogo.bmp"), "bmp"));
    setUpTexts();
    setAcceptDrops(true);
    // The preview view would offer drags to its scene, which takes none, and so refuse them
    // over the preview; the window takes them wherever they arrive.
    ui->graphicsView->setAcceptDrops(false);
    installEventFilter(this);
    setUpBrowsing();
    setUpCard();
    ui->tbtnOpenClose->setEnabled(false);
    enableFileActions(false);
    setUpImagePane();
    setWindowTitle(QStringLiteral("Vexamo V.") + QCoreApplication::applicationVersion());

    // The settings store is found by these names, so they come before readSettings.
    QCoreApplication::setOrganizationName(QStringLiteral("Helvorn"));
    QCoreApplication::setOrganizationDomain(ProgramInfo::webDomain);
    QCoreApplication::setApplicationName(QStringLiteral("Vexamo"));
    readSettings();

    // Before the window is shown: the desktop ties it to its entry and icon by this name.
    QGuiApplication::setDesktopFileName(ProgramInfo::desktopId);
    // The icon theme's lookup costs more than a third of the way to the first paint.
    new AfterFirstPaint(this, [] { QApplication::setWindowIcon(programIcon()); });

    // The menu bar's height is the window's first measure of a text.
    StartupPreload::finish();
    // Fixed after the restored geometry, so that only the restored position lasts. Where the
    // menu bar lies inside the window it adds its height, and the form keeps its 475 pixels.
    const int menuBarHeight = menuBar()->platformMenuBar() ? 0 : menuBar()->sizeHint().height();
    setFixedSize(344, 475 + menuBarHeight);
}

MainWindow::~MainWindow()
{
    delete currentRecord;
    delete ui;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The preview view takes the size its frame gives it once it is laid out.
    if (watched == ui->graphicsView->viewport()) {
        if (event->type() == QEvent::Resize)
            fitPreview();
        return false;
    }
    // A file dropped on the raw window opens as one dropped here: the raw window follows.
    if (watched == rawWindow && (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop)) {
        if (event->type() == QEvent::DragEnter)
            dragEnterEvent(static_cast<QDragEnterEvent *>(event));
        else
            dropEvent(static_cast<QDropEvent *>(event));
        return true;
    }
    // A header value's tooltip, shown for the window, in the colours of every tooltip.
    if (event->type() == QEvent::ToolTip && watched != this) {
        const auto *label = qobject_cast<QLabel *>(watched);
        if (label && !label->toolTip().isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), label->toolTip(), this);
            return true;
        }
    }
    // Every context-menu request that reaches the window is the external-program menu's,
    // whether or not it shows one; the window's own default menu never opens.
    if (event->type() == QEvent::ContextMenu) {
        verarbeiteKontextMenu(static_cast<QContextMenuEvent *>(event));
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (userReallyWantsToQuit()) {
        saveSettings();
        if (rawWindow)
            rawWindow->close();
        if (cardWindow)
            cardWindow->close();
        // The last verdicts reach their sidecars before the program ends.
        culling->waitForWrites();
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedPath(event->mimeData()).path.isEmpty())
        event->acceptProposedAction();
}

// The source is told that the drop succeeded, so that a file manager ends its drag at once.
void MainWindow::dropEvent(QDropEvent *event)
{
    const DroppedPath dropped = droppedPath(event->mimeData());
    if (dropped.path.isEmpty())
        return;
    event->acceptProposedAction();
    if (dropped.folder)
        openFolder(QFile::encodeName(dropped.path));
    else
        doProcess(QFile::encodeName(dropped.path));
}

void MainWindow::on_actionOpen_triggered()
{
    // A folder that is gone (a card taken out) would leave the dialog in the working folder,
    // with the folder's name as the file's.
    const QString start = QFileInfo(lastDirectory).isDir() ? lastDirectory : defaultLastDirectory();
    const QString fileName = QFileDialog::getOpenFileName(this, tr("Open DNG-File"), start, tr("M9-Images (*.dng)"));
    if (fileName.isEmpty())
        return;
    doProcess(QFile::encodeName(fileName));
}

void MainWindow::on_actionExit_triggered()
{
    close();
}

void MainWindow::on_actionAbout_Vexamo_triggered()
{
    const QUrl web(ProgramInfo::webAddress);
    const QString webText = web.host() + web.path();
    const QString text = QStringLiteral("<big><b>Vexamo Version ") + QCoreApplication::applicationVersion()
        + QStringLiteral("</b></big><br><br>") + ProgramInfo::makerNotice + QStringLiteral("<br>")
        + QStringLiteral("Internet: <a href=\"%1\">%2</a><br>").arg(web.toString(), webText)
        + QStringLiteral("eMail: <a href=\"mailto:%1\">%1</a>").arg(ProgramInfo::eMail);
    QMessageBox::about(this, QStringLiteral("Über Vexamo "), text);
}

void MainWindow::on_actionSave_Preview_triggered()
{
    if (!currentRecord || !currentRecord->hasPreviewImage())
        return;
    // The DNG's name without its last suffix: a name may hold dots of its own.
    const QFileInfo current(currentFileName);
    QFileDialog dialog(this, tr("Save PreviewPicture as jpg"),
                       current.absolutePath() + QLatin1Char('/') + current.completeBaseName() + QStringLiteral(".jpg"),
                       tr("Images (*.jpg)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added by the dialog, so that its question before replacing a file is asked of the name
    // that is written.
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString fileName = dialog.selectedFiles().constFirst();
    const QString subject = QDir::toNativeSeparators(fileName);
    if (const QString refusal = replacementRefusal(fileName, currentPath); !refusal.isEmpty()) {
        reportFailure(tr("Datei wurde nicht gespeichert"), subject, refusal);
        return;
    }
    // JPEG whatever the chosen name says, and under exactly that name. Written beside it and
    // put in its place only when complete: a failed write leaves a file of that name as it was.
    // The explicit flush reports a write that fails in the last buffer, which commit() misses.
    QSaveFile file(fileName);
    QImageWriter writer(&file, "jpg");
    QString failure;
    if (!file.open(QIODevice::WriteOnly))
        failure = file.errorString();
    else if (!writer.write(currentRecord->previewImage()))
        failure = writer.errorString();
    else if (!file.flush() || !file.commit())
        failure = file.errorString();
    if (!failure.isEmpty()) {
        reportFailure(tr("Datei wurde nicht gespeichert"), subject, failure);
        return;
    }
    QMessageBox confirmation(QMessageBox::Information, tr("Save Preview"),
                             tr("Datei %1 wurde gespeichert").arg(fileName), QMessageBox::Ok, this);
    // The name as it stands, even where it looks like markup.
    confirmation.setTextFormat(Qt::PlainText);
    confirmation.exec();
}

void MainWindow::reportFailure(const QString &text, const QString &subject, const QString &reason)
{
    QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok, this);
    // The name and the reason as they stand, even where they look like markup.
    box.setInformativeText(QStringLiteral("<qt>%1<br>%2</qt>").arg(subject.toHtmlEscaped(), reason.toHtmlEscaped()));
    box.exec();
}

void MainWindow::doProcess(const QByteArray &path)
{
    setCurrentFile(path);
    delete currentRecord;
    currentRecord = new TVexamoFile(VexamoRecord::NativePath{currentPath}, currentFileName);

    // A rejected file stays the current record, but the window keeps showing what it showed.
    if (!currentRecord->processFile()) {
        enableFileActions(false);
        reportFailure(ProgramInfo::rejectedFileMessage, QDir::toNativeSeparators(currentFileName),
                      rejectionReason(currentRecord->record()));
        return;
    }
    showCurrentRecord();
}

void MainWindow::showCurrentRecord()
{
    updateAnzeige();
    updateBild();
    updateInfoBoxRGB();
    ui->tbtnOpenClose->setEnabled(true);
    enableFileActions(true);
    shownPath = currentPath;
    shownName = currentRecord->record().fileName();
    shownOrientation = currentRecord->record().mExifOrientation;
    showTitle();
    showInRawWindow();
}

// Saving the preview and printing need a file with a preview.
void MainWindow::enableFileActions(bool enabled)
{
    ui->actionSave_Preview->setEnabled(enabled);
    ui->actionPrint->setEnabled(enabled);
}

void MainWindow::updateAnzeige()
{
    const PanelTexts texts(currentRecord->record());
    shownPanelText = panelTextBlock(texts.lines());
    showTexts(texts.lines());
}

bool MainWindow::userReallyWantsToQuit()
{
    return QMessageBox::question(nullptr, QString(), tr("Möchten Sie das Programm tatsächlich beenden?"),
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
        == QMessageBox::Ok;
}

void MainWindow::readSettings()
{
    // Opening a named pipe would wait for a writer that never comes, and a device or a socket
    // is no settings file: the window starts with the defaults and leaves it alone.
    const QString storeFile = settingsFileName();
    struct stat status;
    storeUnusable = ::stat(QFile::encodeName(storeFile).constData(), &status) == 0 && !S_ISREG(status.st_mode);
    if (storeUnusable) {
        qWarning("vexamo: %s is not a regular file: the settings are not read or written", qPrintable(storeFile));
        lastDirectory = defaultLastDirectory();
        return;
    }

    loadWarnings = 0;
    handlerBeforeReading = qInstallMessageHandler(noteLoadWarning);
    QSettings settings;

    settings.beginGroup(QStringLiteral("MainWindow"));
    restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
    restoreState(settings.value(QStringLiteral("windowState")).toByteArray(), 0);
    settings.endGroup();

    settings.beginGroup(QStringLiteral("OtherSettings"));
    lastDirectory = settings.value(QStringLiteral("lastDirectory"), defaultLastDirectory()).toString();
    const QVariant list = settings.value(QStringLiteral("programmListe"), 0);
    programmListe = list.toStringList();
    culling->setSidecarName(settings.value(QStringLiteral("sidecarName")).toString() == baseSidecarName()
                                ? SidecarName::BaseXmp
                                : SidecarName::DngXmp);
    const bool listStored = settings.contains(QStringLiteral("programmListe"));
    settings.endGroup();
    qInstallMessageHandler(handlerBeforeReading);

    // A store with a damaged line still holds every value around it, and keeps a part it
    // could not parse as it stands. A list it no longer yields is not taken for an empty one.
    if (settings.status() != QSettings::NoError && !listStored) {
        storedProgramList = StoredProgramList::InDamagedPart;
    } else if (listStored && !decodedProgramList(list, loadWarnings > 0)) {
        // The store would write its own reading of it back; only not writing keeps it.
        storedProgramList = StoredProgramList::Undecodable;
        programmListe.clear();
        qWarning("vexamo: the program list in %s cannot be read: the settings are not written "
                 "until a list is chosen under File > Preferences",
                 qPrintable(storeFile));
    }
}

void MainWindow::saveSettings()
{
    if (storeUnusable || storedProgramList == StoredProgramList::Undecodable)
        return;
    QSettings settings;

    settings.beginGroup(QStringLiteral("MainWindow"));
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("windowState"), saveState(0));
    settings.endGroup();

    if (rawWindow)
        rawWindow->saveSettings();
    if (cardWindow)
        cardWindow->saveSettings();

    settings.beginGroup(QStringLiteral("OtherSettings"));
    if (!currentFileName.isEmpty())
        lastDirectory = QFileInfo(currentFileName).absolutePath();
    settings.setValue(QStringLiteral("lastDirectory"), QDir(lastDirectory).absolutePath());
    settings.setValue(QStringLiteral("sidecarName"),
                      culling->sidecarName() == SidecarName::BaseXmp ? baseSidecarName() : dngSidecarName());
    if (storedProgramList == StoredProgramList::Read)
        settings.setValue(QStringLiteral("programmListe"), programmListe);
    settings.endGroup();
}

void MainWindow::on_actionRaw_Image_triggered()
{
    if (!rawWindow) {
        rawWindow = new RawWindow(this);
        addSteppingKeys(rawWindow);
        connect(rawWindow, &RawWindow::compareStarted, this, [this] { step(Step::Next); });
        addCardKey(rawWindow);
        addCullingKeys(rawWindow, [this] { return shownFiles(); });
        rawWindow->setAcceptDrops(true);
        rawWindow->installEventFilter(this);
        showInRawWindow();
    }
    rawWindow->show();
    rawWindow->raise();
    rawWindow->activateWindow();
}

// The file shown now stays on the raw window's left; the main window steps to the next one,
// which the right side follows from then on.
void MainWindow::on_actionCompare_triggered()
{
    on_actionRaw_Image_triggered();
    rawWindow->startComparing();
}

void MainWindow::showInRawWindow()
{
    if (!rawWindow || shownPath.isEmpty())
        return;
    rawWindow->setNote(verdictMark());
    rawWindow->setFile(shownPath, shownName, shownOrientation);
}
