// Working through many files: the files named at the start, stepping through the current
// file's folder with the keyboard, and the panel's texts on the clipboard.
#include "app/mainwindow.h"

#include "inspect/tvexamofile.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>

#include <memory>

QList<QByteArray> startFileArguments(int argc, const char *const *argv)
{
    // Names in the file system's bytes, which need not be valid UTF-8.
    QList<QByteArray> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--" && !optionsEnded)
            optionsEnded = true;
        else if (!argument.isEmpty())
            files.append(argument);
    }
    return files;
}

void MainWindow::openStartFiles(const QList<QByteArray> &paths)
{
    if (paths.isEmpty())
        return;
    if (QFileInfo(QFile::decodeName(paths.first())).isDir()) {
        openFolder(cleanAbsolutePath(paths.first()));
        return;
    }
    QList<QByteArray> files;
    for (const QByteArray &path : paths) {
        const QByteArray file = cleanAbsolutePath(path);
        if (!files.contains(file))
            files << file;
    }
    if (files.size() > 1)
        startFiles.setFiles(files);
    doProcess(files.first());
}

void MainWindow::setUpBrowsing()
{
    addSteppingKeys(this);
    connect(new QShortcut(QKeySequence::Copy, this), &QShortcut::activated, this, &MainWindow::copyPanel);
}

void MainWindow::addSteppingKeys(QWidget *window)
{
    // Keys of the window, not menu entries: the menus stay as they are.
    const QList<QPair<QKeySequence, Step>> steps = {
        {QKeySequence(Qt::Key_Home), Step::First},
        {QKeySequence(Qt::Key_PageUp), Step::Previous},
        {QKeySequence(Qt::Key_PageDown), Step::Next},
        {QKeySequence(Qt::Key_End), Step::Last},
    };
    for (const auto &[keys, direction] : steps)
        connect(new QShortcut(keys, window), &QShortcut::activated, this,
                [this, direction = direction] { step(direction); });
}

void MainWindow::setCurrentFile(const QByteArray &path)
{
    currentPath = cleanAbsolutePath(path);
    currentFileName = QFile::decodeName(currentPath);
}

// The files that stepping walks from the current one: the files named at the start while one
// of them is open, else the DNG files of the current file's folder.
const SteppingList &MainWindow::steppingList()
{
    if (startFiles.contains(currentPath))
        return startFiles;
    folderFiles.followFolder(folderOf(currentPath));
    return folderFiles;
}

void MainWindow::step(Step step)
{
    if (currentPath.isEmpty())
        return;
    const QByteArray current = currentPath;
    const SteppingList &files = steppingList();
    // The current file need not be in the list (it may have been deleted, or have another
    // suffix): its place is where its name sorts. Candidates are tried from first to last.
    qsizetype first = 0;
    qsizetype last = files.size() - 1;
    int direction = 1;
    switch (step) {
    case Step::First: break;
    case Step::Previous:
        first = files.lowerBound(current) - 1;
        last = 0;
        direction = -1;
        break;
    case Step::Next: first = files.upperBound(current); break;
    case Step::Last:
        first = files.size() - 1;
        last = 0;
        direction = -1;
        break;
    }
    for (qsizetype at = first; direction > 0 ? at <= last : at >= last; at += direction) {
        // Home or End on the file that is open already: nothing to do.
        if (files.path(at) == current || openSilently(files.path(at)))
            return;
    }
}

// Like doProcess, but a file that is not accepted changes nothing and shows no message: it is
// stepped over.
bool MainWindow::openSilently(const QByteArray &path)
{
    auto record = std::make_unique<TVexamoFile>(VexamoRecord::NativePath{path}, QFile::decodeName(path));
    if (!record->processFile())
        return false;
    delete currentRecord;
    currentRecord = record.release();
    setCurrentFile(path);
    showCurrentRecord();
    return true;
}

void MainWindow::copyPanel()
{
    if (!shownPanelText.isEmpty())
        QGuiApplication::clipboard()->setText(shownPanelText);
}

// The form's title, then the file shown (an accepted one) and its place among the files stepping walks.
void MainWindow::showTitle()
{
    QString title = QStringLiteral("Vexamo V.") + QCoreApplication::applicationVersion();
    title += QStringLiteral(" \u2013 ") + currentRecord->record().fileName();
    const SteppingList &files = steppingList();
    if (const qsizetype at = files.indexOf(currentPath); at >= 0)
        title += QStringLiteral(" (%1/%2)").arg(at + 1).arg(files.size());
    if (const QString mark = verdictMark(); !mark.isEmpty())
        title += QLatin1Char(' ') + mark;
    setWindowTitle(title);
}
