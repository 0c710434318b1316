#include "mainwindow.h"
#include "programinfo.h"
#include "ui_mainwindow.h"

#include "paneltexts.h"
#include "tvexamofile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QSettings>
#include <QUrl>

namespace {

const QString defaultLastDirectory = QStringLiteral("/Volumes");

// The local path of the first dragged URL when its suffix is DNG in any letter case, else
// empty. Further URLs are ignored: the first one decides.
QString droppedDngPath(const QMimeData *mimeData)
{
    const QList<QUrl> urls = mimeData->urls();
    if (urls.isEmpty())
        return QString();
    const QString path = urls.first().toLocalFile();
    return QFileInfo(path).suffix().toUpper() == QLatin1String("DNG") ? path : QString();
}

// The icon theme's icon of the program, or the one compiled in where the theme has none.
QIcon programIcon()
{
    QIcon bundled;
    for (const int size : {48, 128, 256})
        bundled.addFile(QStringLiteral(":/icons/vexamo-%1.png").arg(size), QSize(size, size));
    return QIcon::fromTheme(ProgramInfo::desktopId, bundled);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    // A dialog-type window whose title bar offers only a close button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint
                   | Qt::WindowCloseButtonHint);
    ui->setupUi(this);
    setAcceptDrops(true);
    // The preview view would offer drags to its scene, which takes none, and so refuse them
    // over the preview; the window takes them wherever they arrive.
    ui->graphicsView->setAcceptDrops(false);
    installEventFilter(this);
    setUpBrowsing();
    ui->tbtnOpenClose->setEnabled(false);
    setWindowTitle(QStringLiteral("Vexamo V.") + QCoreApplication::applicationVersion());

    // The settings store is found by these names, so they come before readSettings.
    QCoreApplication::setOrganizationName(QStringLiteral("Helvorn"));
    QCoreApplication::setOrganizationDomain(ProgramInfo::webDomain);
    QCoreApplication::setApplicationName(QStringLiteral("Vexamo"));
    readSettings();

    // Before the window is shown: the desktop ties it to its entry and icon by this name.
    QGuiApplication::setDesktopFileName(ProgramInfo::desktopId);
    QApplication::setWindowIcon(programIcon());

    // Fixed after the restored geometry, so that only the restored position lasts.
    setFixedSize(344, 475);
}

MainWindow::~MainWindow()
{
    delete currentRecord;
    delete ui;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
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
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedDngPath(event->mimeData()).isEmpty())
        event->accept();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QString path = droppedDngPath(event->mimeData());
    if (path.isEmpty())
        return;
    currentFileName = path;
    doProcess(path);
}

void MainWindow::on_actionOpen_triggered()
{
    const QString fileName = QFileDialog::getOpenFileName(this, tr("Open DNG-File"), lastDirectory,
                                                          tr("M9-Images (*.dng)"));
    if (fileName.isEmpty())
        return;
    currentFileName = fileName;
    doProcess(fileName);
}

void MainWindow::on_actionExit_triggered()
{
    close();
}

void MainWindow::on_actionAbout_Vexamo_triggered()
{
    const QUrl web(ProgramInfo::webAddress);
    const QString webText = web.host() + web.path();
    const QString text =
        QStringLiteral("<big><b>Vexamo Version ") + QCoreApplication::applicationVersion()
        + QStringLiteral("</b></big><br><br>") + ProgramInfo::makerNotice + QStringLiteral("<br>")
        + QStringLiteral("Internet: <a href=\"%1\">%2</a><br>").arg(web.toString(), webText)
        + QStringLiteral("eMail: <a href=\"mailto:%1\">%1</a>").arg(ProgramInfo::eMail);
    QMessageBox::about(this, QStringLiteral("Über Vexamo "), text);
}

void MainWindow::on_actionSave_Preview_triggered()
{
    const QFileInfo current(currentFileName);
    // Before the first file there is no directory to propose: the dialog starts in the
    // working directory.
    const QString directory = currentFileName.isEmpty() ? QDir::currentPath() : current.absolutePath();
    const QString proposal = directory + QLatin1Char('/') + current.baseName() + QStringLiteral(".jpg");
    const QString fileName = QFileDialog::getSaveFileName(this, tr("Save PreviewPicture as jpg"),
                                                          proposal, tr("Images (*.jpg)"));
    if (fileName.isEmpty() || !currentRecord || !currentRecord->hasPreviewImage())
        return;
    // JPEG whatever the chosen name says, and under exactly that name.
    if (!currentRecord->previewImage()->save(fileName, "jpg"))
        return;
    QMessageBox confirmation(QMessageBox::Information, tr("Save Preview"),
                             tr("Datei %1 wurde gespeichert").arg(fileName), QMessageBox::Ok, this);
    // The name as it stands, even where it looks like markup.
    confirmation.setTextFormat(Qt::PlainText);
    confirmation.exec();
}

void MainWindow::doProcess(QString fileName)
{
    delete currentRecord;
    currentRecord = new TVexamoFile(fileName);

    // A rejected file stays the current record, but the window keeps showing what it showed.
    if (!currentRecord->processFile()) {
        QMessageBox::warning(this, QString(), ProgramInfo::rejectedFileMessage);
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
}

void MainWindow::updateAnzeige()
{
    // File names and the file's own texts are shown as they stand, even where they look
    // like markup.
    const PanelTexts texts(*currentRecord);
    shownPanelText = panelTextBlock(texts.lines());
    for (const PanelLine &line : texts.lines()) {
        if (QLabel *label = findChild<QLabel *>(line.objectName)) {
            label->setTextFormat(Qt::PlainText);
            label->setText(line.text);
        }
    }
}

bool MainWindow::userReallyWantsToQuit()
{
    return QMessageBox::question(nullptr, QString(), tr("Möchten Sie das Programm tatsächlich beenden?"),
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
        == QMessageBox::Ok;
}

void MainWindow::readSettings()
{
    lastDirectory = defaultLastDirectory;
    programmListe.clear();

    QSettings settings;
    // A store that cannot be read or parsed counts as empty: the program starts with the
    // defaults, and a confirmed close writes a sound store again.
    if (settings.status() != QSettings::NoError)
        return;

    settings.beginGroup(QStringLiteral("MainWindow"));
    restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
    restoreState(settings.value(QStringLiteral("windowState")).toByteArray(), 0);
    settings.endGroup();

    settings.beginGroup(QStringLiteral("OtherSettings"));
    lastDirectory = settings.value(QStringLiteral("lastDirectory"), defaultLastDirectory).toString();
    programmListe = settings.value(QStringLiteral("programmListe"), 0).toStringList();
    settings.endGroup();
}

void MainWindow::saveSettings()
{
    QSettings settings;

    settings.beginGroup(QStringLiteral("MainWindow"));
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("windowState"), saveState(0));
    settings.endGroup();

    settings.beginGroup(QStringLiteral("OtherSettings"));
    if (!currentFileName.isEmpty())
        lastDirectory = QFileInfo(currentFileName).absolutePath();
    settings.setValue(QStringLiteral("lastDirectory"), QDir(lastDirectory).absolutePath());
    settings.setValue(QStringLiteral("programmListe"), programmListe);
    settings.endGroup();
}
