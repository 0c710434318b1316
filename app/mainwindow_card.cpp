// The card view from the main window: File > Open Folder..., a folder on the command line or
// dropped, View > Card (G), and Return in the card opening its file here and in the raw window.
#include "app/cardwindow.h"
#include "app/mainwindow.h"
#include "app/rawwindow.h"
#include "card/culling.h"
#include "sidecar/verdicttexts.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QShortcut>

namespace {

// View > Card's key, also in the raw window.
const QKeySequence kCardKey(Qt::Key_G);

} // namespace

// Only the signals of the shared Culling are wired here. The card window is left to
// ensureCardWindow, so nothing of it exists until it is asked for.
void MainWindow::setUpCard()
{
    addCullingKeys(this, [this] { return shownFiles(); });
    connect(culling, &Culling::problems, this, &MainWindow::showVerdictProblems);
    // The verdict of the file shown follows in both titles, whichever window gave it.
    connect(culling, &Culling::verdictChanged, this, [this](const QByteArray &path) {
        // Until a file is shown shownPath is empty, so a verdict given in the card view stops here
        // and does not reach showTitle, which reads currentRecord.
        if (path != shownPath)
            return;
        showTitle();
        if (rawWindow)
            rawWindow->setNote(verdictMark());
    });
}

void MainWindow::on_actionCard_triggered()
{
    showCard();
}

void MainWindow::addCardKey(QWidget *window)
{
    connect(new QShortcut(kCardKey, window), &QShortcut::activated, this, &MainWindow::showCard);
}

void MainWindow::on_actionOpen_Folder_triggered()
{
    // A folder that is gone by now, or none yet, gives an empty start, and Qt then picks the
    // directory itself.
    const QString start = QFileInfo(lastDirectory).isDir() ? lastDirectory : QString();
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Open Folder"), start);
    if (!folder.isEmpty())
        openFolder(QFile::encodeName(folder));
}

// The shortcuts and connections are made once, together with the window. Repeating them on a later
// call would make its keys ambiguous and run each slot twice.
CardWindow *MainWindow::ensureCardWindow()
{
    if (!cardWindow) {
        cardWindow = new CardWindow(culling, this);
        addCullingKeys(cardWindow, [this] { return cardWindow->selectedFiles(); });
        connect(cardWindow, &CardWindow::openRequested, this, &MainWindow::openFromCard);
        connect(cardWindow, &CardWindow::folderDropped, this, &MainWindow::openFolder);
    }
    return cardWindow;
}

void MainWindow::openFolder(const QByteArray &folder)
{
    CardWindow *card = ensureCardWindow();
    const QByteArray clean = cleanAbsolutePath(folder);
    lastDirectory = QFile::decodeName(clean);
    card->setFolder(clean);
    card->show();
    card->raise();
    card->activateWindow();
}

void MainWindow::showCard()
{
    CardWindow *card = ensureCardWindow();
    if (!currentPath.isEmpty()) {
        // With the card on /a and its subfolders, a current file /a/b/1.dng already has a row, so
        // the card stays on /a. If it has no row, the card changes to /a/b.
        if (card->folder().isEmpty() || card->model()->rowOf(currentPath) < 0)
            card->setFolder(folderOf(currentPath));
        card->showFile(currentPath);
    } else if (card->folder().isEmpty()) {
        // With neither a current file nor a folder there is nothing to list, so the window stays
        // hidden.
        return;
    }
    card->show();
    card->raise();
    card->activateWindow();
}

void MainWindow::openFromCard(const QByteArray &path)
{
    // The file is opened first because the raw window follows the file shown here.
    doProcess(path);
    on_actionRaw_Image_triggered();
    raise();
}

void MainWindow::addCullingKeys(QWidget *window, std::function<QList<QByteArray>()> files)
{
    for (const CullingKey &key : cullingKeys()) {
        auto *shortcut = new QShortcut(key.keys, window);
        // The files are asked for at each key press, so the selection of that moment counts. The
        // change is copied, since key is a reference that ends with its loop pass.
        connect(shortcut, &QShortcut::activated, this, [this, change = key.change, files] {
            if (const QList<QByteArray> chosen = files(); !chosen.isEmpty())
                culling->apply(chosen, change);
        });
    }
    // Undo goes straight to the Culling that the windows share, whatever file is shown or
    // selected.
    connect(new QShortcut(QKeySequence::Undo, window), &QShortcut::activated, culling, &Culling::undo);
}

void MainWindow::showVerdictProblems(const QStringList &problems)
{
    if (cardWindow && cardWindow->isActiveWindow()) {
        cardWindow->showMessage(problems.join(QStringLiteral("  \u00b7  ")));
        return;
    }
    if (!verdictMessage) {
        verdictMessage = new QMessageBox(QMessageBox::Warning, tr("Verdicts"), QString(), QMessageBox::Close, this);
        verdictMessage->setObjectName(QStringLiteral("verdictMessage"));
        verdictMessage->setWindowModality(Qt::NonModal);
    }
    // Closing the box only hides it, so the same one is filled again and the new text replaces the
    // old.
    verdictMessage->setText(problems.join(QLatin1Char('\n')));
    verdictMessage->show();
}

QList<QByteArray> MainWindow::shownFiles() const
{
    // An empty list makes the culling keys do nothing.
    return shownPath.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{shownPath};
}

QString MainWindow::verdictMark() const
{
    return shownPath.isEmpty() ? QString() : verdictSymbols(culling->verdictOf(shownPath));
}
