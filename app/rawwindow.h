#pragma once

#include "raw/rawfocus.h"
#include "raw/sensorcheck.h"
#include "rawrender/rawevhistogram.h"
#include "rawrender/rawpicture.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QPromise>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class RawHistogramView;
class RawView;

// What decoding a file for the raw window gives, made on a worker thread: the picture with
// its fitted rendering, the histogram and the summary, or the summary alone with the reason
// the file has no raw image.
struct RawWindowContents
{
    int generation = 0;
    std::shared_ptr<const RawPicture> picture;
    RawPicture::Fitted fitted;
    RawEvHistogram histogram;
    QString summary;
    RawFocus focus;
};

// Reads, counts and measures the raw image of the file at path and renders it fitted into room,
// in one pass over the rows as they are read; stops at the next band once promise is cancelled.
void decodeForRawWindow(QPromise<RawWindowContents> &promise, const QByteArray &path, quint16 orientation, QSize room,
                        int generation);

// The raw window's first place: its frame's corner and its own size, on the screen's available
// area, beside the main window's frame where there is room (a window system frame adds frame to
// each window's size), else over the main window, its left side (where its panel's captions
// and values begin) left in view.
QRect firstRawWindowPlace(const QRect &screen, const QRect &mainFrame, const QSize &frame);

// The raw window: the file's photosites as the sensor stored them, in a view that fits the
// picture or shows it at 50 % to 400 %, with the clipping marks and focus peaking, the raw
// histogram, the levels and clipping per channel, the readings of a rectangle chosen with
// Ctrl+drag, and the photosite under the pointer. It shows the file the main
// window shows; the file is decoded on a worker thread, and a file given while an earlier one
// is still being decoded makes the earlier result go unused.
class RawWindow : public QWidget
{
    Q_OBJECT

public:
    explicit RawWindow(QWidget *mainWindow);
    ~RawWindow() override;

    // The file to show (its path as the file system spells it), the name to show for it, and
    // IFD0's Orientation. Decoded only while the window is shown; a hidden window decodes it
    // when it is shown again.
    void setFile(const QByteArray &path, const QString &name, quint16 orientation);
    QByteArray file() const { return mPath; }
    // A short note after the file's name in the title (its verdict), without reading it again.
    void setNote(const QString &note);
    // Whether a decoding is under way.
    bool isDecoding() const { return mDecoding.isRunning(); }
    // Whether the picture shown is the last one due: nothing read, rendered or waited for.
    bool isSettled() const { return !isDecoding() && !mRefitTimer.isActive() && !mFitting.isRunning(); }

    // Two frames side by side: the file shown now stays on the left, frozen, and the files
    // given from then on show on the right, at the same zoom and place while they are locked
    // (L unlocks and locks again). Ctrl+Shift+C again ends it.
    void startComparing();
    bool isComparing() const;

    // Its place and size, written with the main window's settings.
    void saveSettings() const;

    // The sensor check of the file shown, once View > Sensor Check has it.
    const SensorCheck &sensorCheck() const { return mCheck; }

signals:
    // The sensor check of the file shown is in (for the tests).
    void sensorChecked();
    // A file's contents have been shown (for the tests and benchmarks).
    void contentsShown();
    // Comparing began: the next file is due on the right.
    void compareStarted();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setUpActions();
    // The first place: beside the main window where the screen has room, else over it.
    void placeBeside(const QWidget *mainWindow);
    void showZoom();
    void setSummary(const QString &text);
    // The side panel's width for the window's, and its texts fitted to it.
    void fitSidePanel();
    // The sensor check's lines fitted to the list's width, each whole in its tooltip.
    void fitSpotList();
    // A text of the side panel, its lines fitted to the panel's width; the whole text in the
    // tooltip where a line was broken, else hint.
    void setPanelText(QLabel *label, const QString &text, const QString &hint);
    static QString areaHint();
    void stopComparing();
    // The frozen side's fitted picture for its size.
    void refitFrozen();
    // Each side's name and focus score, the sharper one marked.
    void showCompareTitles();
    void decode();
    void showContents(RawWindowContents contents);
    void showReadout(std::optional<QPoint> raw);
    void refit();
    // Starts finding the focus peaking marks of the picture shown, where peaking is on.
    void markFocus();
    // The readings of the rectangle chosen in the view, for the picture shown.
    void showArea();
    // Starts the sensor check of the file shown, where it is on; shows it once in.
    void checkSensor();
    void showSensorCheck();
    // Shows the next spot (step 1) or the one before (-1) at 100 %.
    void stepSpot(int step);
    // Keeps the check for the file's camera and shows what changed since the last one kept.
    void keepSensorCheck();

    QByteArray mPath;
    QString mName;
    QString mNote;
    quint16 mOrientation = 1;
    int mGeneration = 0;
    // The file shown and its decoding, once decoded.
    QByteArray mShownPath;
    RawWindowContents mContents;
    // The view's size the fitted picture shown was rendered for.
    QSize mFittedRoom;

    RawView *mView;
    RawHistogramView *mHistogram;
    QLabel *mSummary;
    QLabel *mReadout;
    QLabel *mZoom;
    QLabel *mArea;
    QCheckBox *mLogCounts;
    // The histogram, the summary: a fixed width for every file (narrower in a narrow window),
    // so that the picture keeps its size; in a scroll area, for a short window.
    QWidget *mSidePanel;
    QScrollArea *mSideScroll;
    QAction *mColour = nullptr;
    QAction *mPhotosites = nullptr;
    QAction *mFullScreen = nullptr;
    QAction *mCompare = nullptr;
    QAction *mLock = nullptr;
    // The frozen side of a comparison: its view and title, its picture, name and score.
    QWidget *mFrozenSide;
    RawView *mFrozenView;
    QLabel *mFrozenTitle;
    QLabel *mLiveTitle;
    std::shared_ptr<const RawPicture> mFrozenPicture;
    QString mFrozenName;
    RawFocus mFrozenFocus;
    QFutureWatcher<RawPicture::Fitted> mFrozenFitting;
    bool mCompareWanted = false; // asked for before the first picture was in
    QAction *mFocus = nullptr;
    // View > Sensor Check: its spots in a list beside the picture, rings over it.
    QAction *mSensor = nullptr;
    QWidget *mSensorPanel;
    QListWidget *mSpotList;
    QPushButton *mKeep;
    QLabel *mKept;
    QFutureWatcher<SensorCheck> mChecking;
    SensorCheck mCheck;
    QByteArray mCheckedPath;
    // The decodings and refits, one at a time, off the global pool: their rendering spreads over
    // that pool and waits for it, which a task of the pool itself could wait for without end
    // on a machine of one or two cores.
    QThreadPool mWorker;
    QFutureWatcher<RawWindowContents> mDecoding;
    QFutureWatcher<RawPicture::Fitted> mFitting;
    QFutureWatcher<std::shared_ptr<const RawFocusMarks>> mMarking;
    // A resize renders the fitted picture anew once it comes to rest.
    QTimer mRefitTimer;
};
