#include "app/rawwindow.h"
#include "app/rawhistogramview.h"
#include "app/rawview.h"

#include "raw/rawdecoder.h"
#include "raw/rawfocus.h"
#include "raw/rawresult.h"
#include "raw/rawstatistics.h"
#include "raw/sensorhistory.h"
#include "rawrender/focuspeaking.h"
#include "reader/paneltexts.h"
#include "reader/regularfile.h"
#include "reader/vexamorecord.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

constexpr int kRefitDelayMs = 100;
const QSize kDefaultSize(1100, 760);
// Between the main window's frame and the raw window's at their first showing.
constexpr int kGapToMainWindow = 8;
// Narrower than this beside the main window, the raw window goes over it.
constexpr int kMinimumWidthBeside = 720;
// The side panel holds this many of the fixed font's digits, and takes at most this share of
// a narrow window's width with its scroll bar: the picture takes most of the window. Longer
// lines go on under their value, whole in their tooltip.
constexpr int kSidePanelColumns = 46;
constexpr double kMaxSidePanelShare = 0.35;
// A line of the side panel goes on under its value where its caption takes at most this share
// of the panel, else this many blanks in.
constexpr double kMaxCaptionShare = 0.4;
constexpr int kNarrowIndent = 2;
// Where a side panel's label keeps its whole text and its hint.
constexpr char kWholeText[] = "wholeText";
constexpr char kHint[] = "hint";
constexpr int kZoomLabelMargin = 6;
// What an arrow key moves the picture by, in shares of the view; with Shift.
constexpr double kPanStep = 0.1;
constexpr double kLargePanStep = 0.5;

QString settingsGroup()
{
    return QStringLiteral("RawWindow");
}

// A text's lines fitted to width pixels: a line too long goes on under its value (after its
// caption, "Raw R:", or its first column, "G1"), broken after a comma where it can be, else at
// a blank; a word still too long ends in "…".
QString fittedToWidth(const QString &text, const QFontMetrics &metrics, int width)
{
    static const QRegularExpression kValueColumn(QStringLiteral("^(?:[^:]*:\\s+|\\S+\\s{2,}|\\s+)"));
    static const QRegularExpression kAfterComma(QStringLiteral("(?<=, )"));
    static const QRegularExpression kAfterBlank(QStringLiteral("(?<= )"));
    QStringList fitted;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (metrics.horizontalAdvance(line) <= width) {
            fitted << line;
            continue;
        }
        const qsizetype column = kValueColumn.match(line).capturedLength();
        const QString value = line.mid(column);
        int longestWord = 0;
        for (const QString &word : value.split(QLatin1Char(' ')))
            longestWord = std::max(longestWord, metrics.horizontalAdvance(word));
        // Under the value where the caption leaves it room, else a little in from the edge.
        const QString under(column, QLatin1Char(' '));
        const int underWidth = metrics.horizontalAdvance(under);
        const QString indent = underWidth <= width * kMaxCaptionShare && underWidth + longestWord <= width
            ? under
            : QString(kNarrowIndent, QLatin1Char(' '));
        const int room = width - metrics.horizontalAdvance(indent);
        // The pieces a line may end after: each up to a comma, or a word where that is too long.
        QStringList pieces;
        for (const QString &piece : value.split(kAfterComma)) {
            if (metrics.horizontalAdvance(piece.trimmed()) <= room)
                pieces << piece;
            else
                pieces << piece.split(kAfterBlank);
        }
        // A line as shown: without the blank its last piece ends in.
        const auto shown = [](QString part) {
            while (part.endsWith(QLatin1Char(' ')))
                part.chop(1);
            return part;
        };
        // Filled from the end, so that the lines under the first are full and the first ends
        // early: the lines of a block ("Raw R:" to "Raw B:") then break alike.
        QStringList rest;
        QString current;
        for (auto piece = pieces.crbegin(); piece != pieces.crend(); ++piece) {
            if (!current.isEmpty() && metrics.horizontalAdvance(shown(indent + *piece + current)) > width) {
                rest.prepend(metrics.elidedText(shown(indent + current), Qt::ElideRight, width));
                current.clear();
            }
            current.prepend(*piece);
        }
        // Under a caption too wide for it, the first line's pieces go on under it too.
        if (metrics.horizontalAdvance(shown(line.left(column) + current)) > width)
            fitted << shown(line.left(column)) << metrics.elidedText(shown(indent + current), Qt::ElideRight, width);
        else
            fitted << metrics.elidedText(shown(line.left(column) + current), Qt::ElideRight, width);
        fitted << rest;
    }
    return fitted.join(QLatin1Char('\n'));
}

} // namespace

void decodeForRawWindow(QPromise<RawWindowContents> &promise, const QByteArray &path, quint16 orientation, QSize room,
                        int generation)
{
    RawWindowContents contents;
    contents.generation = generation;
    QFile file;
    QString error = openRegularFile(&file, path);
    // Counted, measured and fitted band by band as the rows are read, while the processor's
    // caches hold them: one pass over the photosites.
    std::optional<RawCounter> counter;
    std::optional<RawFocusMeter> focus;
    std::shared_ptr<RawPicture> picture;
    std::optional<RawPicture::FittedRendering> fitting;
    // A file cut off inside its raw strips shows the rows it holds, the rest marked missing.
    std::optional<RawCut> cut;
    RawReading reading;
    if (error.isEmpty()) {
        reading = readRaw(
            &file,
            [&](const RawImage &image, int firstRow, int rowCount, const char *codes) {
                if (!counter) {
                    counter.emplace(image);
                    focus.emplace(image);
                    // The samples are shared, not copied: by the last band they hold every row.
                    picture = std::make_shared<RawPicture>(image, orientation, cut);
                    fitting.emplace(*picture, picture->fittedRoom(room));
                }
                counter->add(firstRow, rowCount, codes);
                focus->add(firstRow, rowCount, codes);
                fitting->render(firstRow + rowCount);
            },
            [&promise] { return promise.isCanceled(); }, [&cut](const RawCut &where) { cut = where; });
        error = reading.error;
    }
    if (promise.isCanceled())
        return;
    if (!reading.image) {
        contents.summary = QCoreApplication::translate("RawWindow", "No raw image: %1").arg(error);
        promise.addResult(std::move(contents));
        return;
    }
    // The lines vexamo-info --raw prints, and what the colours are where they are not the file's.
    RawResult counted{QString(), *reading.image, counter->statistics(), focus->focus(), reading.cut};
    counted.image.samples = QByteArray();
    reading.image.reset();
    contents.histogram = rawEvHistogram(counted.image, counted.statistics);
    contents.summary = panelTextBlock(rawTextLines(counted)) + picture->colourNote();
    contents.fitted = fitting->result();
    contents.focus = counted.focus;
    contents.picture = std::move(picture);
    promise.addResult(std::move(contents));
}

RawWindow::RawWindow(QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window)
    , mView(new RawView)
    , mHistogram(new RawHistogramView)
    , mSummary(new QLabel)
    , mReadout(new QLabel)
    , mZoom(new QLabel)
    , mArea(new QLabel)
    , mLogCounts(new QCheckBox(tr("Logarithmic counts")))
    , mSidePanel(new QWidget)
    , mSideScroll(new QScrollArea)
    , mFrozenSide(new QWidget)
    , mFrozenView(new RawView)
    , mFrozenTitle(new QLabel)
    , mLiveTitle(new QLabel)
    , mSensorPanel(new QWidget)
    , mSpotList(new QListWidget)
    , mKeep(new QPushButton(tr("Keep")))
    , mKept(new QLabel)
{
    setObjectName(QStringLiteral("rawWindow"));
    mWorker.setMaxThreadCount(1);
    setWindowTitle(tr("Raw image"));
    mView->setObjectName(QStringLiteral("rawView"));
    mHistogram->setObjectName(QStringLiteral("rawHistogram"));
    mSummary->setObjectName(QStringLiteral("lblRawSummary"));
    mReadout->setObjectName(QStringLiteral("lblRawReadout"));
    mZoom->setObjectName(QStringLiteral("lblRawZoom"));
    mArea->setObjectName(QStringLiteral("lblRawArea"));
    mLogCounts->setObjectName(QStringLiteral("chkRawLogCounts"));
    mSidePanel->setObjectName(QStringLiteral("rawSidePanel"));
    mFrozenView->setObjectName(QStringLiteral("rawFrozenView"));
    mFrozenTitle->setObjectName(QStringLiteral("lblRawFrozenTitle"));
    mLiveTitle->setObjectName(QStringLiteral("lblRawLiveTitle"));
    // Numbers in columns, as vexamo-info prints them.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mSummary->setFont(fixed);
    mReadout->setFont(fixed);
    mArea->setFont(fixed);
    mArea->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setPanelText(mArea, QString(), areaHint());
    mSummary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mReadout->setMinimumHeight(mReadout->fontMetrics().height());
    // Longer than a narrow window is wide (at scale 2): cut there, never widening the window.
    mReadout->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // As wide as its widest text ("100 %"), so that the toolbar does not move.
    mZoom->setMinimumWidth(mZoom->fontMetrics().horizontalAdvance(QStringLiteral("400 %")) + 2 * kZoomLabelMargin);
    mZoom->setAlignment(Qt::AlignCenter);
    mZoom->setToolTip(tr("The zoom shown"));

    auto *toolBar = new QToolBar;
    auto *side = new QVBoxLayout(mSidePanel);
    side->setContentsMargins(0, 0, 0, 0);
    side->addWidget(mHistogram, 1);
    side->addWidget(mLogCounts);
    side->addWidget(mSummary);
    side->addWidget(mArea);
    mSpotList->setObjectName(QStringLiteral("lstSensorSpots"));
    mKeep->setObjectName(QStringLiteral("btnSensorKeep"));
    mKeep->setToolTip(tr("Keep this check for the camera, to compare the next one with"));
    mKept->setObjectName(QStringLiteral("lblSensorKept"));
    mKept->setWordWrap(true);
    mKept->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mSpotList->setFont(fixed);
    mSpotList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mKept->setFont(fixed);
    auto *sensor = new QVBoxLayout(mSensorPanel);
    sensor->setContentsMargins(0, 0, 0, 0);
    sensor->addWidget(mSpotList, 1);
    sensor->addWidget(mKeep);
    sensor->addWidget(mKept);
    side->addWidget(mSensorPanel, 1);
    mSensorPanel->hide();
    auto *body = new QHBoxLayout;
    // Comparing, the frozen frame on the left and the live one beside it, each named above.
    auto *frozen = new QVBoxLayout(mFrozenSide);
    frozen->setContentsMargins(0, 0, 0, 0);
    frozen->addWidget(mFrozenTitle);
    frozen->addWidget(mFrozenView, 1);
    auto *live = new QVBoxLayout;
    live->addWidget(mLiveTitle);
    live->addWidget(mView, 1);
    body->addWidget(mFrozenSide, 1);
    body->addLayout(live, 1);
    // The side panel scrolls where the window is too short for it, so that its texts never
    // make the window, and with it the picture, taller; the scroll bar's room is kept beside it.
    mSideScroll->setObjectName(QStringLiteral("rawSideScroll"));
    mSideScroll->setWidget(mSidePanel);
    mSideScroll->setWidgetResizable(true);
    mSideScroll->setFrameShape(QFrame::NoFrame);
    mSideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fitSidePanel();
    body->addWidget(mSideScroll);
    mFrozenSide->hide();
    mLiveTitle->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->addWidget(toolBar);
    layout->addLayout(body, 1);
    layout->addWidget(mReadout);

    setUpActions();
    for (QAction *action : actions()) {
        if (!action->text().isEmpty())
            toolBar->addAction(action);
        if (action == mPhotosites || action == mFullScreen)
            toolBar->addSeparator();
    }
    // At the toolbar's far end, apart from the buttons: the zoom shown, not one more button
    // (the first of them is "Fit" too).
    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar->addWidget(spacer);
    toolBar->addWidget(mZoom);
    toolBar->widgetForAction(mFocus)->setObjectName(QStringLiteral("btnFocus"));

    connect(mView, &RawView::hovered, this, &RawWindow::showReadout);
    connect(mView, &RawView::zoomChanged, this, &RawWindow::showZoom);
    connect(mView, &RawView::areaChosen, this, &RawWindow::showArea);
    connect(&mMarking, &QFutureWatcher<std::shared_ptr<const RawFocusMarks>>::finished, this, [this] {
        // Marks of a picture no longer shown, or found after peaking was turned off, go unused.
        if (mMarking.future().resultCount() > 0 && mFocus->isChecked()
            && mMarking.property("generation").toInt() == mGeneration)
            mView->setFocusMarks(mMarking.result());
    });
    connect(mView, &RawView::fittedRoomChanged, this, [this](QSize room) {
        // The size the shown picture was rendered (or is being read) for needs no second
        // rendering; before the first file, nothing is due.
        if (room != mFittedRoom && (mContents.picture || isDecoding()))
            mRefitTimer.start();
    });
    connect(mLogCounts, &QCheckBox::toggled, mHistogram, &RawHistogramView::setLogarithmic);
    connect(&mChecking, &QFutureWatcher<SensorCheck>::finished, this, &RawWindow::showSensorCheck);
    connect(mKeep, &QPushButton::clicked, this, &RawWindow::keepSensorCheck);
    connect(mSpotList, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row 0 names the frame; spot i is row i + 1.
        if (row >= 1 && row <= mCheck.spots.size())
            mView->centreOn(mCheck.spots[row - 1].centre, 1);
    });
    // Locked, either side's zoom and place is the other's.
    connect(mView, &RawView::moved, this, [this] {
        if (isComparing() && mLock->isChecked())
            mFrozenView->setPlace(mView->place());
    });
    connect(mFrozenView, &RawView::moved, this, [this] {
        if (mLock->isChecked())
            mView->setPlace(mFrozenView->place());
    });
    connect(mFrozenView, &RawView::fittedRoomChanged, this, &RawWindow::refitFrozen);
    connect(&mFrozenFitting, &QFutureWatcher<RawPicture::Fitted>::finished, this, [this] {
        if (mFrozenFitting.future().resultCount() > 0 && isComparing())
            mFrozenView->setFitted(mFrozenFitting.result());
    });
    mRefitTimer.setSingleShot(true);
    mRefitTimer.setInterval(kRefitDelayMs);
    connect(&mRefitTimer, &QTimer::timeout, this, &RawWindow::refit);
    connect(&mDecoding, &QFutureWatcher<RawWindowContents>::finished, this, [this] {
        // Closed while it was read, or superseded: the result goes unused.
        if (mDecoding.future().resultCount() > 0 && mDecoding.result().generation == mGeneration)
            showContents(mDecoding.result());
    });

    QSettings settings;
    settings.beginGroup(settingsGroup());
    if (!restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray()))
        placeBeside(mainWindow);
    showZoom();
}

RawWindow::~RawWindow()
{
    // A decoding still under way stops at its next band, and ends before its watcher goes.
    mDecoding.cancel();
    mDecoding.waitForFinished();
    mFitting.waitForFinished();
    mMarking.waitForFinished();
    mFrozenFitting.waitForFinished();
}

void RawWindow::fitSidePanel()
{
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int columns = mSummary->fontMetrics().horizontalAdvance(QLatin1Char('0')) * kSidePanelColumns;
    const int panel
        = std::min(columns, std::max(RawHistogramView::kMinimumWidth, int(width() * kMaxSidePanelShare) - scrollBar));
    if (mSidePanel->minimumWidth() == panel && mSidePanel->maximumWidth() == panel)
        return;
    mSidePanel->setFixedWidth(panel);
    mSideScroll->setFixedWidth(panel + scrollBar);
    for (QLabel *label : {mSummary, mArea})
        setPanelText(label, label->property(kWholeText).toString(), label->property(kHint).toString());
    fitSpotList();
}

void RawWindow::fitSpotList()
{
    // The room inside the list's frame and beside its scroll bar, less the items' own margin.
    const int width = mSidePanel->width() - 2 * mSpotList->frameWidth()
        - style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin);
    for (int row = 0; row < mSpotList->count(); ++row) {
        QListWidgetItem *item = mSpotList->item(row);
        const QString whole = item->toolTip().isEmpty() ? item->text() : item->toolTip();
        const QString shown = fittedToWidth(whole, mSpotList->fontMetrics(), width);
        item->setText(shown);
        item->setToolTip(shown == whole ? QString() : whole);
    }
}

void RawWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitSidePanel();
}

QRect firstRawWindowPlace(const QRect &screen, const QRect &mainFrame, const QSize &frame)
{
    const int right = screen.right() + 1 - (mainFrame.right() + 1 + kGapToMainWindow);
    const int left = mainFrame.left() - kGapToMainWindow - screen.left();
    const int height = std::min(kDefaultSize.height(), screen.height() - frame.height());
    const int roomBeside = std::max(right, left) - frame.width();
    if (roomBeside >= kMinimumWidthBeside) {
        const int width = std::min(kDefaultSize.width(), roomBeside);
        const int x = right >= left ? mainFrame.right() + 1 + kGapToMainWindow
                                    : mainFrame.left() - kGapToMainWindow - width - frame.width();
        return QRect(x, screen.top(), width, height);
    }
    // Over the main window, leaving the left of it, where its panel's captions and values begin,
    // in view; at least half the screen wide.
    const int visible = std::min(mainFrame.width() / 2, screen.width() / 4);
    const int x = std::clamp(mainFrame.left() + visible, screen.left(), screen.left() + screen.width() / 2);
    const int width = std::min(kDefaultSize.width(), screen.right() + 1 - x - frame.width());
    return QRect(x, screen.top(), width, height);
}

void RawWindow::placeBeside(const QWidget *mainWindow)
{
    // The title bar and borders the window system adds.
    const QRect frame = mainWindow->frameGeometry();
    const QRect place
        = firstRawWindowPlace(mainWindow->screen()->availableGeometry(), frame, frame.size() - mainWindow->size());
    resize(place.size());
    move(place.topLeft());
}

void RawWindow::setUpActions()
{
    const auto add = [this](const QString &text, const QList<QKeySequence> &keys, auto slot) {
        auto *action = new QAction(text, this);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    // Keys zoom at the pointer where it is over the picture, else at the view's centre.
    const auto zoomPoint
        = [this] { return mView->underMouse() ? QPointF(mView->mapFromGlobal(QCursor::pos())) : mView->centre(); };
    add(tr("Fit"), {Qt::Key_F}, [this] { mView->fit(); })->setToolTip(tr("Fit the picture (F)"));
    add(tr("100 %"), {Qt::Key_Z}, [this, zoomPoint] {
        mView->zoomTo(1, zoomPoint());
    })->setToolTip(tr("One photosite a screen pixel (Z)"));
    add(QStringLiteral("−"), {Qt::Key_Minus}, [this, zoomPoint] {
        mView->zoomOut(zoomPoint());
    })->setToolTip(tr("Zoom out (−)"));
    add(QStringLiteral("+"), {Qt::Key_Plus, Qt::Key_Equal}, [this, zoomPoint] {
        mView->zoomIn(zoomPoint());
    })->setToolTip(tr("Zoom in (+)"));

    auto *drawings = new QActionGroup(this);
    mColour = add(tr("Colour"), {}, [this] { mView->setDrawing(RawDrawing::Colour); });
    // P switches between the photosites and the colours.
    mPhotosites = add(tr("Photosites"), {Qt::Key_P}, [this] {
        const bool toPhotosites = mView->drawing() != RawDrawing::Photosites;
        mView->setDrawing(toPhotosites ? RawDrawing::Photosites : RawDrawing::Colour);
        (toPhotosites ? mPhotosites : mColour)->setChecked(true);
    });
    mPhotosites->setToolTip(tr("Each photosite in its filter's colour, from 100 % (P)"));
    for (QAction *action : {mColour, mPhotosites}) {
        action->setCheckable(true);
        drawings->addAction(action);
    }
    mColour->setChecked(true);

    mFocus = add(tr("Focus"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)}, [this](bool on) {
        if (on)
            markFocus();
        else
            mView->setFocusMarks(nullptr);
    });
    mFocus->setObjectName(QStringLiteral("actionFocus"));
    mFocus->setCheckable(true);
    mFocus->setToolTip(tr("Mark the edges in focus, from the green photosites (Ctrl+Shift+F)"));

    mSensor = add(tr("Sensor Check"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}, [this](bool on) {
        mSensorPanel->setVisible(on);
        if (on) {
            checkSensor();
        } else {
            mView->setRings({});
            mCheck = {};
            mCheckedPath.clear();
        }
    });
    mSensor->setObjectName(QStringLiteral("actionSensorCheck"));
    mSensor->setCheckable(true);
    mSensor->setToolTip(tr("Dust, bright spots and hot photosites of a flat or a dark frame; N and Shift+N step "
                           "through the spots at 100 % (Ctrl+Shift+S)"));
    add(QString(), {Qt::Key_N}, [this] { stepSpot(1); });
    add(QString(), {QKeySequence(Qt::SHIFT | Qt::Key_N)}, [this] { stepSpot(-1); });

    QAction *clipping = add(tr("Clipping"), {Qt::Key_C}, [this](bool on) { mView->setClipping(on); });
    clipping->setObjectName(QStringLiteral("actionClipping"));
    clipping->setCheckable(true);
    clipping->setToolTip(tr("Mark the clipped and the dark photosites (C)"));

    mFullScreen = add(tr("Full screen"), {Qt::Key_F11}, [this](bool on) {
        setWindowState(on ? windowState() | Qt::WindowFullScreen : windowState() & ~Qt::WindowFullScreen);
    });
    mFullScreen->setObjectName(QStringLiteral("actionFullScreen"));
    mFullScreen->setCheckable(true);
    mFullScreen->setToolTip(tr("Full screen (F11)"));
    add(QString(), {Qt::Key_Escape}, [this] {
        if (mFullScreen->isChecked())
            mFullScreen->trigger();
    });

    mCompare = add(tr("Compare"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)}, [this](bool on) {
        if (on)
            startComparing();
        else
            stopComparing();
    });
    mCompare->setObjectName(QStringLiteral("actionRawCompare"));
    mCompare->setCheckable(true);
    mCompare->setToolTip(tr("This frame and the next side by side; Page Down steps the right one (Ctrl+Shift+C)"));
    mLock = add(QString(), {Qt::Key_L}, [] {});
    mLock->setObjectName(QStringLiteral("actionRawCompareLock"));
    mLock->setCheckable(true);
    mLock->setChecked(true);
    connect(mLock, &QAction::toggled, this, [this](bool locked) {
        if (locked && isComparing())
            mFrozenView->setPlace(mView->place());
        showCompareTitles();
    });

    // The arrows move the picture by a tenth of the view, with Shift by half of it.
    const QList<QPair<int, QPointF>> arrows
        = {{Qt::Key_Left, {-1, 0}}, {Qt::Key_Right, {1, 0}}, {Qt::Key_Up, {0, -1}}, {Qt::Key_Down, {0, 1}}};
    for (const auto &[key, direction] : arrows) {
        add(QString(), {QKeySequence(key)}, [this, direction = direction] { mView->pan(direction * kPanStep); });
        add(QString(), {QKeySequence(Qt::SHIFT | key)},
            [this, direction = direction] { mView->pan(direction * kLargePanStep); });
    }
    connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, &QWidget::close);
}

void RawWindow::showZoom()
{
    const std::optional<double> zoom = mView->zoom();
    const QString text = zoom ? QStringLiteral("%1 %").arg(qRound(*zoom * 100)) : tr("Fit");
    mZoom->setText(text);
    // The drawings differ only where a photosite has a screen pixel of its own.
    const bool drawingsShown = zoom && *zoom >= 1;
    mColour->setEnabled(drawingsShown);
    mPhotosites->setEnabled(drawingsShown);
    const QString name = mNote.isEmpty() ? mName : mName + QLatin1Char(' ') + mNote;
    setWindowTitle(mName.isEmpty() ? tr("Raw image") : tr("%1 (%2) – Raw image").arg(name, text));
}

void RawWindow::setNote(const QString &note)
{
    mNote = note;
    showZoom();
}

void RawWindow::setFile(const QByteArray &path, const QString &name, quint16 orientation)
{
    mPath = path;
    mName = name;
    mOrientation = orientation;
    showZoom();
    if (isVisible())
        decode();
}

void RawWindow::checkSensor()
{
    if (!mSensor->isChecked() || mShownPath.isEmpty() || mShownPath == mCheckedPath || mChecking.isRunning())
        return;
    mCheckedPath = mShownPath;
    mSpotList->clear();
    mKept->clear();
    mView->setRings({});
    mSpotList->addItem(tr("Checking…"));
    // Reads the file once more, band by band, beside the picture already shown.
    mChecking.setFuture(QtConcurrent::run([path = mShownPath] { return checkSensorFile(path); }));
}

void RawWindow::showSensorCheck()
{
    if (mChecking.future().resultCount() == 0 || !mSensor->isChecked())
        return;
    mCheck = mChecking.result();
    // A file shown while this one was checked is checked next.
    if (mCheckedPath != mShownPath) {
        mCheckedPath.clear();
        checkSensor();
        return;
    }
    static const QColor kDustColour(0, 170, 255);
    static const QColor kBrightColour(255, 60, 60);
    mSpotList->clear();
    for (const PanelLine &line : sensorTextLines(mCheck))
        mSpotList->addItem(line.caption + QLatin1Char(' ') + line.text);
    fitSpotList();
    QList<RawRing> rings;
    for (const SensorSpot &spot : mCheck.spots)
        rings.append({spot.centre, spot.radius, spot.kind == SensorSpotKind::Dust ? kDustColour : kBrightColour});
    for (const HotPhotosite &hot : mCheck.hot)
        rings.append({hot.position, 0, kBrightColour});
    mView->setRings(rings);
    mKeep->setEnabled(mCheck.frame != SensorFrame::Unsuitable);
    emit sensorChecked();
}

void RawWindow::stepSpot(int step)
{
    const int spots = int(mCheck.spots.size());
    if (!mSensor->isChecked() || spots == 0)
        return;
    // Row 0 names the frame; spot i is row i + 1, and showing it centres it.
    const int current = mSpotList->currentRow() - 1;
    const int next = current < 0 ? (step > 0 ? 0 : spots - 1) : (current + step + spots) % spots;
    if (mSpotList->currentRow() == next + 1)
        mView->centreOn(mCheck.spots[next].centre, 1);
    else
        mSpotList->setCurrentRow(next + 1);
}

void RawWindow::keepSensorCheck()
{
    VexamoRecord record(VexamoRecord::NativePath{mCheckedPath}, mName);
    QString serial;
    QString dateTime;
    if (record.processFile()) {
        const PanelTexts texts(record);
        for (const PanelLine &line : texts.lines()) {
            if (line.objectName == QLatin1String("lblSerial"))
                serial = line.text;
            else if (line.objectName == QLatin1String("lblDateTime"))
                dateTime = line.text;
        }
    }
    QStringList text;
    for (const PanelLine &line : sensorKeepingLines(::keepSensorCheck(mCheck, serial, dateTime)))
        text << line.caption + QLatin1Char(' ') + line.text;
    mKept->setText(text.join(QLatin1Char('\n')));
}

void RawWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The view's size laid out first: the file is fitted for the size it is shown at, with no
    // second rendering when the layout comes to it.
    layout()->activate();
    // Closed while a file was being read, its result goes unused: the file is read again.
    if (!mPath.isEmpty() && mShownPath != mPath)
        decode();
}

void RawWindow::closeEvent(QCloseEvent *event)
{
    // A closed window holds no file's photosites: it decodes the file again when it opens. A
    // decoding under way stops at its next band; one that has just ended goes unused.
    ++mGeneration;
    mDecoding.cancel();
    stopComparing();
    mContents = {};
    mShownPath.clear();
    mView->clear();
    mHistogram->setHistogram({});
    setSummary(QString());
    mReadout->clear();
    setPanelText(mArea, QString(), areaHint());
    event->accept();
}

void RawWindow::saveSettings() const
{
    QSettings settings;
    settings.beginGroup(settingsGroup());
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
}

void RawWindow::decode()
{
    // Only one file's photosites are held: the one shown stays drawn, but lets them go.
    mContents.picture.reset();
    mView->releasePicture();
    mShownPath = mPath;
    // A decoding still waiting for its turn never starts; one under way stops at its next band.
    mDecoding.cancel();
    mFittedRoom = mView->deviceSize();
    mDecoding.setFuture(
        QtConcurrent::run(&mWorker, decodeForRawWindow, mPath, mOrientation, mFittedRoom, ++mGeneration));
}

void RawWindow::showContents(RawWindowContents contents)
{
    mContents = std::move(contents);
    if (mContents.picture)
        mView->setPicture(mContents.picture, mContents.fitted);
    else
        mView->setMessage(mContents.summary);
    // The view holds the fitted pictures; these would only double them.
    mContents.fitted = {};
    // Resized while the file was read: the picture for the size it has now.
    if (mContents.picture && mView->deviceSize() != mFittedRoom)
        mRefitTimer.start();
    mHistogram->setHistogram(mContents.histogram);
    setSummary(mContents.summary.trimmed());
    showReadout(mView->photositeAt(mView->mapFromGlobal(QCursor::pos())));
    // The same rectangle of the next frame, and its marks.
    showArea();
    mView->setFocusMarks(nullptr);
    markFocus();
    checkSensor();
    if (mCompareWanted)
        startComparing();
    showCompareTitles();
    emit contentsShown();
}

void RawWindow::refit()
{
    if (!mContents.picture)
        return;
    const int generation = mGeneration;
    const std::shared_ptr<const RawPicture> picture = mContents.picture;
    const QSize room = mView->deviceSize();
    mFittedRoom = room;
    mFitting.disconnect(this);
    mFitting.setFuture(
        QtConcurrent::run(&mWorker, [picture, room] { return picture->renderFitted(picture->fittedRoom(room)); }));
    connect(&mFitting, &QFutureWatcher<RawPicture::Fitted>::finished, this, [this, generation] {
        if (generation == mGeneration && mFitting.future().resultCount() > 0)
            mView->setFitted(mFitting.result());
    });
}

void RawWindow::markFocus()
{
    if (!mContents.picture || !mFocus->isChecked())
        return;
    const std::shared_ptr<const RawPicture> picture = mContents.picture;
    mMarking.setProperty("generation", mGeneration);
    mMarking.setFuture(QtConcurrent::run(
        &mWorker, [picture] { return std::make_shared<const RawFocusMarks>(focusMarks(picture->image())); }));
}

void RawWindow::showArea()
{
    const std::optional<QRect> rect = mView->area();
    if (!rect || !mContents.picture) {
        setPanelText(mArea, QString(), areaHint());
        return;
    }
    const RawImage &image = mContents.picture->image();
    setPanelText(mArea, rawAreaLines(image, *rect, countRawArea(image, *rect)).join(QLatin1Char('\n')), areaHint());
}

bool RawWindow::isComparing() const
{
    return mFrozenPicture != nullptr;
}

void RawWindow::startComparing()
{
    mCompare->setChecked(true);
    if (!mContents.picture) {
        // The first picture is still being read: frozen once it is in.
        mCompareWanted = true;
        return;
    }
    mCompareWanted = false;
    if (isComparing())
        return;
    mFrozenPicture = mContents.picture;
    mFrozenName = mName;
    mFrozenFocus = mContents.focus;
    mFrozenView->setPicture(mFrozenPicture, mView->fitted());
    mFrozenView->setPlace(mView->place());
    mFrozenSide->show();
    mLiveTitle->show();
    showCompareTitles();
    emit compareStarted();
}

void RawWindow::stopComparing()
{
    mCompare->setChecked(false);
    mCompareWanted = false;
    mFrozenPicture.reset();
    mFrozenView->clear();
    mFrozenSide->hide();
    mLiveTitle->hide();
}

void RawWindow::refitFrozen()
{
    if (!isComparing())
        return;
    const std::shared_ptr<const RawPicture> picture = mFrozenPicture;
    const QSize room = mFrozenView->deviceSize();
    mFrozenFitting.setFuture(
        QtConcurrent::run(&mWorker, [picture, room] { return picture->renderFitted(picture->fittedRoom(room)); }));
}

void RawWindow::showCompareTitles()
{
    if (!isComparing())
        return;
    const auto title = [](const QString &name, const RawFocus &focus, bool sharper) {
        const QString score
            = focus.measured ? tr("focus %1").arg(focusScoreText(focus.score)) : tr("focus not measured");
        return sharper ? tr("%1 · %2 · sharper").arg(name, score) : tr("%1 · %2").arg(name, score);
    };
    const bool bothMeasured = mFrozenFocus.measured && mContents.focus.measured && mContents.picture;
    const bool frozenSharper = bothMeasured && mFrozenFocus.score > mContents.focus.score;
    const bool liveSharper = bothMeasured && mContents.focus.score > mFrozenFocus.score;
    mFrozenTitle->setText(title(mFrozenName, mFrozenFocus, frozenSharper));
    mLiveTitle->setText(title(mName, mContents.focus, liveSharper)
                        + (mLock->isChecked() ? QString() : tr(" · unlocked (L)")));
}

QString RawWindow::areaHint()
{
    return tr("Ctrl+drag over the picture to read a rectangle of photosites");
}

void RawWindow::setSummary(const QString &text)
{
    setPanelText(mSummary, text, QString());
}

void RawWindow::setPanelText(QLabel *label, const QString &text, const QString &hint)
{
    // Kept, to be fitted again to a panel of another width.
    label->setProperty(kWholeText, text);
    label->setProperty(kHint, hint);
    const QString shown = fittedToWidth(text, label->fontMetrics(), mSidePanel->width());
    label->setText(shown);
    // The lines as they are, copied or read whole, where they had to be broken.
    label->setToolTip(shown == text ? hint : text);
}

void RawWindow::showReadout(std::optional<QPoint> raw)
{
    // From the start of a decoding until its result the old drawing is still there without its
    // picture, so the line stays blank.
    if (!raw || !mContents.picture) {
        mReadout->clear();
        return;
    }
    mReadout->setText(rawReadout(*mContents.picture, *raw));
}
