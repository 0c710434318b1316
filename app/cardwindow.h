#pragma once

#include "card/cardfilter.h"
#include "card/cardjobs.h"
#include "card/cardmodel.h"

#include <QByteArray>
#include <QList>
#include <QTimer>
#include <QWidget>

class Culling;
class QComboBox;
class QLabel;
class QListView;
class QStatusBar;

// The card view: every DNG file of a folder and its subfolders as a thumbnail with its
// badges, in a window of its own beside the main window, so that the grid can fill a screen
// while the panel and the raw window show the file chosen. Return or a double click opens the
// current file there; the culling keys act on the selection.
class CardWindow : public QWidget
{
    Q_OBJECT

public:
    // The verdicts shown are culling's.
    CardWindow(Culling *culling, QWidget *mainWindow);
    ~CardWindow() override;

    // Shows the card of folder (the file system's bytes), read in the background.
    void setFolder(const QByteArray &folder);
    QByteArray folder() const { return mFolder; }
    // Makes path the current file, selected alone and in view, where it is a card shown.
    void showFile(const QByteArray &path);
    // The current file, and the selected files in the order shown.
    QByteArray currentFile() const;
    QList<QByteArray> selectedFiles() const;

    CardModel *model() { return &mModel; }
    CardFilter *filter() { return &mFilter; }
    CardJobs *jobs() { return &mJobs; }
    QListView *view() const { return mView; }
    // A message in the status bar, kept until the next.
    void showMessage(const QString &message);

    void saveSettings() const;

signals:
    // Return or a double click on a file.
    void openRequested(const QByteArray &path);
    // A folder dropped on the window.
    void folderDropped(const QByteArray &folder);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setUpFilters();
    void fillLensChoices();
    void applyFilter(int choice);
    void showTitle();
    void showProgress();
    void noteInView();

    QByteArray mFolder;
    // The file to make current once the folder has been searched.
    QByteArray mPendingFile;
    CardModel mModel;
    CardFilter mFilter;
    CardJobs mJobs;
    QListView *mView;
    QComboBox *mSort;
    QComboBox *mShow;
    QStatusBar *mStatus;
    QLabel *mProgress;
    QList<CardFilterChoice> mChoices;
    // The rows in view are told to the jobs once a scroll or a resize has been drawn.
    QTimer mInViewTimer;
};
