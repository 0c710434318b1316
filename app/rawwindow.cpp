#include "app/rawwindow.h"
#include "app/rawhistogramview.h"
#include "app/rawview.h"

#include "raw/rawdecoder.h"
#include "reader/paneltexts.h"
#include "raw/rawresult.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

constexpr int kRefitDelayMs = 100;
const QSize kDefaultSize(1100, 760);
// Between the main window's frame and the raw window's at their first showing.
constexpr int kGapToMainWindow = 8;

QString settingsGroup()
{
    return QStringLiteral("RawWindow");
}

} // namespace

RawWindowContents decodeForRawWindow(const QByteArray &path, quint16 orientation, QSize room, int generation)
{
    RawWindowContents contents;
    contents.generation = generation;
    RawReading reading = readRawFile(path);
    if (!reading.image) {
        contents.summary = QCoreApplication::translate("RawWindow", "No raw image: %1").arg(reading.error);
        return contents;
    }
    // The lines vexamo-info --raw prints, and what the colours are where they are not the file's.
    RawResult counted{QString(), *reading.image, countRaw(*reading.image), measureFocus(*reading.image)};
    counted.image.samples = QByteArray();
    contents.histogram = rawEvHistogram(*reading.image, counted.statistics);
    auto picture = std::make_shared<const RawPicture>(std::move(*reading.image), orientation);
    contents.summary = panelTextBlock(rawTextLines(counted)) + picture->colourNote();
    contents.fitted = picture->renderFitted(room);
    contents.picture = std::move(picture);
    return contents;
}

RawWindow::RawWindow(QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window)
    , mView(new RawView)
    , mHistogram(new RawHistogramView)
    , mSummary(new QLabel)
    , mReadout(new QLabel)
{
    setObjectName(QStringLiteral("rawWindow"));
    mWorker.setMaxThreadCount(1);
    setWindowTitle(tr("Raw image"));
    mView->setObjectName(QStringLiteral("rawView"));
    mHistogram->setObjectName(QStringLiteral("rawHistogram"));
    mSummary->setObjectName(QStringLiteral("lblRawSummary"));
    mReadout->setObjectName(QStringLiteral("lblRawReadout"));
    // Numbers in columns, as vexamo-info prints them.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mSummary->setFont(fixed);
    mReadout->setFont(fixed);
    mSummary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mReadout->setMinimumHeight(mReadout->fontMetrics().height());

    auto *toolBar = new QToolBar;
    auto *side = new QVBoxLayout;
    side->addWidget(mHistogram);
    side->addWidget(mSummary);
    side->addStretch();
    auto *body = new QHBoxLayout;
    body->addWidget(mView, 1);
    body->addLayout(side);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->addWidget(toolBar);
    layout->addLayout(body, 1);
    layout->addWidget(mReadout);

    setUpActions();
    toolBar->addActions(actions());

    connect(mView, &RawView::hovered, this, &RawWindow::showReadout);
    connect(mView, &RawView::fittedRoomChanged, this, [this] { mRefitTimer.start(); });
    mRefitTimer.setSingleShot(true);
    mRefitTimer.setInterval(kRefitDelayMs);
    connect(&mRefitTimer, &QTimer::timeout, this, &RawWindow::refit);
    connect(&mDecoding, &QFutureWatcher<RawWindowContents>::finished, this, [this] {
        if (mDecoding.future().resultCount() > 0 && mDecoding.result().generation == mGeneration)
            showContents(mDecoding.result());
    });

    QSettings settings;
    settings.beginGroup(settingsGroup());
    if (!restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray())) {
        // Beside the main window, as far as the screen has room; else over its right side.
        const QRect screen = mainWindow->screen()->availableGeometry();
        const QSize size = kDefaultSize.boundedTo(screen.size());
        QPoint at = mainWindow->frameGeometry().topRight() + QPoint(kGapToMainWindow, 0);
        at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - size.width())));
        resize(size);
        move(at);
    }
}

RawWindow::~RawWindow()
{
    // A decoding still under way ends before its watcher goes.
    mDecoding.waitForFinished();
    mFitting.waitForFinished();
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
    const auto zoomPoint = [this] {
        return mView->underMouse() ? QPointF(mView->mapFromGlobal(QCursor::pos())) : mView->centre();
    };
    add(tr("Fit"), {Qt::Key_F}, [this] { mView->fit(); });
    add(tr("100 %"), {Qt::Key_1}, [this, zoomPoint] { mView->zoomTo(1, zoomPoint()); });
    add(QStringLiteral("−"), {Qt::Key_Minus}, [this, zoomPoint] { mView->zoomOut(zoomPoint()); });
    add(QStringLiteral("+"), {Qt::Key_Plus, Qt::Key_Equal}, [this, zoomPoint] { mView->zoomIn(zoomPoint()); });

    auto *drawings = new QActionGroup(this);
    mColour = add(tr("Colour"), {}, [this] { mView->setDrawing(RawDrawing::Colour); });
    // P switches between the photosites and the colours.
    mPhotosites = add(tr("Photosites"), {Qt::Key_P}, [this] {
        const bool toPhotosites = mView->drawing() != RawDrawing::Photosites;
        mView->setDrawing(toPhotosites ? RawDrawing::Photosites : RawDrawing::Colour);
        (toPhotosites ? mPhotosites : mColour)->setChecked(true);
    });
    for (QAction *action : {mColour, mPhotosites}) {
        action->setCheckable(true);
        drawings->addAction(action);
    }
    mColour->setChecked(true);

    QAction *clipping = add(tr("Clipping"), {Qt::Key_C}, [this](bool on) { mView->setClipping(on); });
    clipping->setObjectName(QStringLiteral("actionClipping"));
    clipping->setCheckable(true);
    connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, &QWidget::close);
}

void RawWindow::setFile(const QByteArray &path, const QString &name, quint16 orientation)
{
    mPath = path;
    mOrientation = orientation;
    setWindowTitle(tr("%1 – Raw image").arg(name));
    if (isVisible())
        decode();
}

void RawWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Closed while a file was being read, its result goes unused: the file is read again.
    if (!mPath.isEmpty() && mShownPath != mPath)
        decode();
}

void RawWindow::closeEvent(QCloseEvent *event)
{
    // A closed window holds no file's photosites: it decodes the file again when it opens.
    ++mGeneration;
    mContents = {};
    mShownPath.clear();
    mView->clear();
    mHistogram->setHistogram({});
    mSummary->clear();
    mReadout->clear();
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
    // A decoding still waiting for its turn never starts; one under way goes unused.
    mDecoding.cancel();
    mDecoding.setFuture(
        QtConcurrent::run(&mWorker, decodeForRawWindow, mPath, mOrientation, mView->deviceSize(), ++mGeneration));
}

void RawWindow::showContents(RawWindowContents contents)
{
    mContents = std::move(contents);
    if (mContents.picture)
        mView->setPicture(mContents.picture, mContents.fitted);
    else
        mView->clear();
    // The view holds the fitted pictures; these would only double them.
    mContents.fitted = {};
    mHistogram->setHistogram(mContents.histogram);
    mSummary->setText(mContents.summary.trimmed());
    showReadout(mView->photositeAt(mView->mapFromGlobal(QCursor::pos())));
    emit contentsShown();
}

void RawWindow::refit()
{
    if (!mContents.picture)
        return;
    const int generation = mGeneration;
    const std::shared_ptr<const RawPicture> picture = mContents.picture;
    const QSize room = mView->deviceSize();
    mFitting.disconnect(this);
    mFitting.setFuture(QtConcurrent::run(&mWorker, [picture, room] { return picture->renderFitted(room); }));
    connect(&mFitting, &QFutureWatcher<RawPicture::Fitted>::finished, this, [this, generation] {
        if (generation == mGeneration && mFitting.future().resultCount() > 0)
            mView->setFitted(mFitting.result());
    });
}

void RawWindow::showReadout(std::optional<QPoint> raw)
{
    if (!raw || !mContents.picture) {
        mReadout->clear();
        return;
    }
    mReadout->setText(rawReadout(*mContents.picture, *raw));
}

