#pragma once

#include "app/steppinglist.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <functional>

class QContextMenuEvent;
class QGraphicsScene;
class CardWindow;
class Culling;
class QMessageBox;
class QLabel;
class RawWindow;
class TVexamoFile;
struct PanelLine;

// The files named on the viewer's command line, once Qt has taken its own options out: every
// argument but an empty one and the first "--", which ends the options.
QList<QByteArray> startFileArguments(int argc, const char *const *argv);

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Opens the first of paths (the file system's bytes) as the Open action does; with
    // several, all of them are the files that stepping walks while one of them is open. A
    // folder first opens as its card view.
    void openStartFiles(const QList<QByteArray> &paths);
    // Shows the card view of folder, its subfolders too.
    void openFolder(const QByteArray &folder);
    // The card view, made when first shown; null before.
    CardWindow *cardView() const { return cardWindow; }
    Culling *verdicts() const { return culling; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void on_actionOpen_triggered();
    void on_actionExit_triggered();
    void on_tbtnOpenClose_clicked();
    void onShowRGB(QPointF mausPos, QRgb rgbValue);
    void onShowRGBAus();
    void on_actionAbout_Vexamo_triggered();
    void on_actionSave_Preview_triggered();
    void on_actionPreferences_triggered();
    void verarbeiteKontextMenu(QContextMenuEvent *cmEvent);
    void on_actionPrint_triggered();
    void on_actionRaw_Image_triggered();
    void on_actionCompare_triggered();
    void on_actionOpen_Folder_triggered();
    void on_actionCard_triggered();

private:
    // Opens the file at path, which becomes the current file, accepted or not.
    void doProcess(const QByteArray &path);
    void updateAnzeige();
    bool userReallyWantsToQuit();
    void readSettings();
    void saveSettings();
    void updateBild();
    void updateInfoBoxRGB();
    void setUpImagePane();
    void fitPreview();
    void setUpTexts();
    void showTexts(const QList<PanelLine> &lines);
    void showCurrentRecord();
    void enableFileActions(bool enabled);
    void startProgram(const QString &program, const QString &file);
    // A message box with the form's text, and below it what failed and why.
    void reportFailure(const QString &text, const QString &subject, const QString &reason);

    enum class Step { First, Previous, Next, Last };
    void setUpBrowsing();
    void setCurrentFile(const QByteArray &path);
    const SteppingList &steppingList();
    // Page Down, Page Up, Home and End in window step through the files.
    void addSteppingKeys(QWidget *window);
    // The raw window follows the file shown.
    void showInRawWindow();
    void step(Step step);
    bool openSilently(const QByteArray &path);
    void showTitle();
    void copyPanel();

    // The card view: File > Open Folder..., View > Card (G) in the main and the raw window.
    void setUpCard();
    void addCardKey(QWidget *window);
    // The card of the current file's folder (or the card shown, where it holds the file), at
    // the current file.
    void showCard();
    CardWindow *ensureCardWindow();
    void openFromCard(const QByteArray &path);
    // The culling keys and Ctrl+Z in window, on the files given.
    void addCullingKeys(QWidget *window, std::function<QList<QByteArray>()> files);
    // Reports verdicts refused or not saved: in the card view's status bar while it is the
    // active window, else in one window beside the main and the raw window that is not modal
    // and shows the latest problems.
    void showVerdictProblems(const QStringList &problems);
    // The file the culling keys of the main and the raw window act on: the one shown.
    QList<QByteArray> shownFiles() const;
    QString verdictMark() const;

    Ui::MainWindow *ui;
    TVexamoFile *currentRecord = nullptr;
    // The current file: its path as the file system spells it, and as text.
    QByteArray currentPath;
    QString currentFileName;
    QString lastDirectory;
    QStringList programmListe;
    // How the store held the program list: read; in a damaged part, which the store keeps
    // as it stands when it writes; or in a form it cannot decode, which only writing nothing
    // keeps. Either unread list stays as it is stored until the user chooses a list.
    enum class StoredProgramList { Read, InDamagedPart, Undecodable };
    StoredProgramList storedProgramList = StoredProgramList::Read;
    // The store is not a regular file (a pipe, a device): it is neither read nor written.
    bool storeUnusable = false;
    bool imagePaneOpen = false;
    // The scene of the preview view; replaced for each accepted file.
    QGraphicsScene *previewScene = nullptr;
    // The files named at the start when there were several, and the current file's folder.
    SteppingList startFiles;
    SteppingList folderFiles;
    // What the panel shows, as text for the clipboard; empty before the first accepted file.
    QString shownPanelText;
    // Made when first asked for: nothing of it comes before the window's first paint.
    RawWindow *rawWindow = nullptr;
    CardWindow *cardWindow = nullptr;
    Culling *culling;
    QMessageBox *verdictMessage = nullptr;
    // The file the window shows (the current record may be one it refused), for the raw window.
    QByteArray shownPath;
    QString shownName;
    quint16 shownOrientation = 0;
};
