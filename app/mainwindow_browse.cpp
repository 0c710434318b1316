// Working through many files: the files named at the start, stepping through the current
// file's folder with the keyboard, and the panel's texts on the clipboard.
#include "mainwindow.h"

#include "tvexamofile.h"

#include <QClipboard>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>

#include <algorithm>
#include <memory>

namespace {

// The order in which a file manager lists names: numbers by their value (L1000099 before
// L1000100), letters regardless of case; names that compare equal so keep a fixed order.
class NaturalOrder
{
public:
    NaturalOrder()
    {
        // The C locale's collation compares code points and knows no numbers.
        if (mCollator.locale().language() == QLocale::C)
            mCollator.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        mCollator.setNumericMode(true);
        mCollator.setCaseSensitivity(Qt::CaseInsensitive);
    }

    bool operator()(const QString &a, const QString &b) const
    {
        const int order = mCollator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    }

private:
    QCollator mCollator;
};

QStringList sortedNaturally(QStringList paths)
{
    std::sort(paths.begin(), paths.end(), NaturalOrder());
    return paths;
}

QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

void MainWindow::openStartFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    QStringList files;
    for (const QString &path : paths)
        files << absolute(path);
    files.removeDuplicates();
    if (files.size() > 1)
        startFiles = sortedNaturally(files);
    currentFileName = files.first();
    doProcess(currentFileName);
}

void MainWindow::setUpBrowsing()
{
    // Keys of the window, not menu entries: the menus stay as they are.
    const QList<QPair<QKeySequence, Step>> steps = {
        {QKeySequence(Qt::Key_Home), Step::First},
        {QKeySequence(Qt::Key_PageUp), Step::Previous},
        {QKeySequence(Qt::Key_PageDown), Step::Next},
        {QKeySequence(Qt::Key_End), Step::Last},
    };
    for (const auto &[keys, direction] : steps)
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this, direction = direction] { step(direction); });
    connect(new QShortcut(QKeySequence::Copy, this), &QShortcut::activated, this, &MainWindow::copyPanel);
}

// The files that stepping walks from the current one: the files named at the start while one
// of them is open, else the DNG files of the current file's folder, in natural order.
QStringList MainWindow::steppingList() const
{
    const QString current = absolute(currentFileName);
    if (startFiles.contains(current))
        return startFiles;
    const QFileInfoList entries = QFileInfo(current).absoluteDir().entryInfoList(
        {QStringLiteral("*.dng")}, QDir::Files, QDir::NoSort); // names in any letter case
    QStringList files;
    for (const QFileInfo &entry : entries)
        files << entry.absoluteFilePath();
    return sortedNaturally(files);
}

void MainWindow::step(Step step)
{
    if (currentFileName.isEmpty())
        return;
    const QString current = absolute(currentFileName);
    const QStringList files = steppingList();
    // The current file need not be in the list (it may have been deleted, or have another
    // suffix): its place is where its name sorts.
    const auto after = std::upper_bound(files.cbegin(), files.cend(), current, NaturalOrder());
    const auto before = std::lower_bound(files.cbegin(), files.cend(), current, NaturalOrder());

    QStringList candidates; // in the order they are tried
    switch (step) {
    case Step::First:
        candidates = files;
        break;
    case Step::Previous:
        candidates = QStringList(files.cbegin(), before);
        std::reverse(candidates.begin(), candidates.end());
        break;
    case Step::Next:
        candidates = QStringList(after, files.cend());
        break;
    case Step::Last:
        candidates = files;
        std::reverse(candidates.begin(), candidates.end());
        break;
    }
    for (const QString &candidate : candidates) {
        // Home or End on the file that is open already: nothing to do.
        if (candidate == current || openSilently(candidate))
            return;
    }
}

// Like doProcess, but a file that is not accepted changes nothing and shows no message: it is
// stepped over.
bool MainWindow::openSilently(const QString &fileName)
{
    auto record = std::make_unique<TVexamoFile>(fileName);
    if (!record->processFile())
        return false;
    delete currentRecord;
    currentRecord = record.release();
    currentFileName = fileName;
    showCurrentRecord();
    return true;
}

void MainWindow::copyPanel()
{
    if (!shownPanelText.isEmpty())
        QGuiApplication::clipboard()->setText(shownPanelText);
}
