#include "app/rawview.h"

#include "raw/rawresult.h"
#include "rawrender/focuspeaking.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// A tile holds this many units (photosites, or blocks at 50 %) each way.
constexpr int kTileUnits = 256;
// What the tiles kept may take, in KiB: the tiles of a view of 3840 × 2160 device pixels.
constexpr int kTileBudgetKiB = 32 * 1024;
constexpr QRgb kBackground = 0xff303030;
// The frame of the photosites chosen with Ctrl+drag: seen on dark and light pictures alike.
constexpr QRgb kAreaFrame = 0xffffffff;
constexpr QRgb kMessageText = 0xffdcdcdc;
// A zoom this close to a step is at it.
constexpr double kZoomTolerance = 1e-6;
// Around the text that says why a file has no picture.
constexpr int kMessageMargin = 24;
// The rows a cut-off file misses: a grey ground hatched, the text on the ground alone.
constexpr QRgb kMissingGround = 0xff484848;
constexpr QRgb kMissingHatch = 0xff6a6a6a;
constexpr int kMissingTextPadding = 6;
// The bit of a tile's key that marks the focus marks' tiles, kept beside the picture's.
constexpr quint64 kMarksKey = quint64(1) << 38;

} // namespace

RawView::RawView(QWidget *parent)
    : QWidget(parent)
    , mTiles(kTileBudgetKiB)
{
    setMouseTracking(true);
    setMinimumSize(160, 120);
    setAttribute(Qt::WA_OpaquePaintEvent);
    mTileWorker.setMaxThreadCount(1);
}

void RawView::setPicture(std::shared_ptr<const RawPicture> picture, RawPicture::Fitted fitted)
{
    mPicture = std::move(picture);
    mUpright = mPicture ? mPicture->uprightSize() : QSize();
    mFrame = mPicture ? mPicture->frameSize() : QSize();
    mPictureAt = mPicture ? mPicture->placeInFrame() : QPoint();
    mMissing = mPicture ? mPicture->missingInFrame() : QRect();
    mMissingText = mPicture && mPicture->cut() ? rawMissingText(*mPicture->cut(), mPicture->image().area) : QString();
    mFitted = std::move(fitted);
    mTiles.clear();
    ++mTileGeneration;
    mPendingTiles.clear();
    mMessage.clear();
    // A new file keeps the zoom and the place in the picture, so that the same detail of the
    // next frame is compared; keepInView brings the place into a picture of another size.
    keepInView();
    update();
}

void RawView::setFitted(RawPicture::Fitted fitted)
{
    mFitted = std::move(fitted);
    update();
}

void RawView::releasePicture()
{
    // mUpright, mFitted and mTiles stay, so painting goes on; photositeAt finds nothing from here
    // on, hence the empty hover signal.
    mPicture.reset();
    emit hovered(std::nullopt);
}

void RawView::clear()
{
    setPicture(nullptr, {});
}

void RawView::setMessage(const QString &message)
{
    clear();
    mMessage = message;
    update();
}

void RawView::setDrawing(RawDrawing drawing)
{
    mDrawing = drawing;
    update();
}

void RawView::setClipping(bool clipping)
{
    mClipping = clipping;
    update();
}

void RawView::setFocusMarks(std::shared_ptr<const RawFocusMarks> marks)
{
    mFocusMarks = std::move(marks);
    mFittedFocusMarks = QImage();
    // The marks' tiles kept are those of the last marks; the picture's stay.
    const QList<quint64> kept = mTiles.keys();
    for (const quint64 key : kept) {
        if (key & kMarksKey)
            mTiles.remove(key);
    }
    ++mTileGeneration;
    mPendingTiles.clear();
    update();
}

std::optional<QRect> RawView::area() const
{
    if (!mArea || !mPicture)
        return std::nullopt;
    return QRect(mPicture->rawPosition(mArea->topLeft() - mPictureAt),
                 mPicture->rawPosition(mArea->bottomRight() - mPictureAt))
        .normalized();
}

QSize RawView::deviceSize() const
{
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

double RawView::fittedZoom() const
{
    if (mFrame.isEmpty())
        return 1;
    const QSize room = deviceSize();
    return std::min(double(room.width()) / mFrame.width(), double(room.height()) / mFrame.height());
}

QPointF RawView::uprightAt(QPointF point) const
{
    const double zoom = currentZoom();
    const QSizeF room = QSizeF(deviceSize());
    const QPointF centre = mZoom ? mCentre : QPointF(mFrame.width() / 2.0, mFrame.height() / 2.0);
    // Device pixels lie on whole positions: the picture's corner is rounded to one.
    const QPointF corner(std::round(room.width() / 2 - centre.x() * zoom),
                         std::round(room.height() / 2 - centre.y() * zoom));
    return (point * devicePixelRatioF() - corner) / zoom;
}

std::optional<QPoint> RawView::photositeAt(QPointF point) const
{
    if (!mPicture)
        return std::nullopt;
    const QPointF upright = uprightAt(point);
    const QPoint site(int(std::floor(upright.x())), int(std::floor(upright.y())));
    if (!QRect(mPictureAt, mUpright).contains(site))
        return std::nullopt;
    return mPicture->rawPosition(site - mPictureAt);
}

void RawView::keepInView()
{
    if (mFrame.isEmpty() || !mZoom)
        return;
    const QSizeF upright = QSizeF(mFrame);
    const QSizeF room = QSizeF(deviceSize()) / *mZoom; // in photosites
    const auto clampAxis = [](double centre, double length, double view) {
        return length <= view ? length / 2 : std::clamp(centre, view / 2, length - view / 2);
    };
    mCentre = QPointF(clampAxis(mCentre.x(), upright.width(), room.width()),
                      clampAxis(mCentre.y(), upright.height(), room.height()));
}

void RawView::fit()
{
    mZoom.reset();
    update();
    emit zoomChanged();
    emit moved();
}

void RawView::setPlace(const Place &place)
{
    mZoom = place.zoom;
    mCentre = place.centre;
    keepInView();
    update();
    emit zoomChanged();
}

void RawView::pan(QPointF viewShare)
{
    if (!mZoom)
        return;
    const QSizeF room = QSizeF(deviceSize()) / *mZoom;
    mCentre += QPointF(viewShare.x() * room.width(), viewShare.y() * room.height());
    keepInView();
    update();
    emit moved();
}

void RawView::zoomTo(double zoom, QPointF at)
{
    if (mUpright.isEmpty())
        return;
    const QPointF site = uprightAt(at);
    const QSizeF room = QSizeF(deviceSize());
    mZoom = zoom;
    mCentre = site - (at * devicePixelRatioF() - QPointF(room.width() / 2, room.height() / 2)) / zoom;
    keepInView();
    update();
    emitHovered(at);
    emit zoomChanged();
    emit moved();
}

void RawView::zoomIn(QPointF at)
{
    const double zoom = currentZoom();
    // From a fitted zoom of 0.3 this goes to 0.5; at the last step no larger one is found and
    // nothing changes.
    for (const double step : kZoomSteps) {
        if (step > zoom + kZoomTolerance) {
            zoomTo(step, at);
            return;
        }
    }
}

void RawView::zoomOut(QPointF at)
{
    if (!mZoom)
        return;
    // The next smaller step; below the fitted zoom, or below the last step, the fitted picture.
    const double zoom = *mZoom;
    for (auto step = std::rbegin(kZoomSteps); step != std::rend(kZoomSteps); ++step) {
        if (*step<zoom - kZoomTolerance && * step> fittedZoom() + kZoomTolerance) {
            zoomTo(*step, at);
            return;
        }
    }
    fit();
}

void RawView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor::fromRgb(kBackground));
    if (!mMessage.isEmpty()) {
        painter.setPen(QColor::fromRgb(kMessageText));
        painter.drawText(rect().adjusted(kMessageMargin, kMessageMargin, -kMessageMargin, -kMessageMargin),
                         Qt::AlignCenter | Qt::TextWordWrap, mMessage);
        return;
    }
    if (mUpright.isEmpty())
        return;
    if (mZoom) {
        paintTiles(painter, event->rect());
        return;
    }
    const QImage &fitted = mClipping ? mFitted.clipping : mFitted.picture;
    if (fitted.isNull())
        return;
    const QRectF target(viewAt(QPointF(mPictureAt)), QSizeF(mUpright) * fittedZoom() / devicePixelRatioF());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, fitted);
    if (mFocusMarks && mPicture) {
        if (mFittedFocusMarks.size() != fitted.size())
            mFittedFocusMarks = fittedFocusMarks(*mPicture, *mFocusMarks, fitted.size());
        painter.drawImage(target, mFittedFocusMarks);
    }
    paintMissing(painter);
    paintArea(painter);
    paintRings(painter);
}

void RawView::paintTiles(QPainter &painter, const QRect &exposed)
{
    const double zoom = *mZoom;
    const int unitSites = zoom < 1 ? 2 : 1;
    const double unitPixels = zoom * unitSites / devicePixelRatioF(); // logical pixels a unit
    const QPointF first = (uprightAt(exposed.topLeft()) - mPictureAt) / unitSites;
    const QPointF last = (uprightAt(exposed.bottomRight() + QPoint(1, 1)) - mPictureAt) / unitSites;
    // The view's point of the picture's upright unit (0, 0).
    const QPointF corner = viewAt(QPointF(mPictureAt));
    const QSize units = mUpright / unitSites;
    const int firstX = std::max(0, int(std::floor(first.x() / kTileUnits)));
    const int firstY = std::max(0, int(std::floor(first.y() / kTileUnits)));
    const int lastX = std::min((units.width() - 1) / kTileUnits, int(std::floor(last.x() / kTileUnits)));
    const int lastY = std::min((units.height() - 1) / kTileUnits, int(std::floor(last.y() / kTileUnits)));
    // The tiles not kept, the picture's and the focus marks', are drawn off the GUI thread, on
    // every core at once: all of them when the view first comes to a zoom, a row or column of
    // them as a drag brings it in. Until the picture's are in, the fitted picture stands in for
    // them, scaled; the marks follow when theirs are.
    QList<TileToDraw> missing;
    bool picturePending = false;
    for (int ty = firstY; ty <= lastY; ++ty) {
        for (int tx = firstX; tx <= lastX; ++tx) {
            if (!mTiles.contains(tileKey({tx, ty}, unitSites, false))) {
                missing.append({{tx, ty}, false});
                picturePending = true;
            }
            if (mFocusMarks && !mTiles.contains(tileKey({tx, ty}, unitSites, true)))
                missing.append({{tx, ty}, true});
        }
    }
    if (picturePending) {
        const QImage &fitted = mClipping ? mFitted.clipping : mFitted.picture;
        if (!fitted.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(corner, QSizeF(units) * unitPixels), fitted);
        }
    }
    if (!missing.isEmpty() && mPicture)
        requestTiles(missing, unitSites);
    // Without the photosites (while the next file is read), only the tiles kept; the marks over
    // the picture.
    for (const bool marks : {false, true}) {
        if (marks && !mFocusMarks)
            break;
        for (int ty = firstY; ty <= lastY; ++ty) {
            for (int tx = firstX; tx <= lastX; ++tx) {
                if (const QImage *image = mTiles.object(tileKey({tx, ty}, unitSites, marks))) {
                    const QPointF at = corner + QPointF(tx, ty) * kTileUnits * unitPixels;
                    painter.drawImage(QRectF(at, QSizeF(image->size()) * unitPixels), *image);
                }
            }
        }
    }
    paintMissing(painter);
    paintArea(painter);
    paintRings(painter);
}

void RawView::setRings(QList<RawRing> rings)
{
    mRings = std::move(rings);
    update();
}

void RawView::centreOn(QPoint raw, double zoom)
{
    if (!mPicture)
        return;
    setPlace({zoom, QPointF(mPicture->uprightPosition(raw) + mPictureAt) + QPointF(0.5, 0.5)});
}

void RawView::paintRings(QPainter &painter)
{
    if (mRings.isEmpty() || !mPicture)
        return;
    // A ring stays visible however small its spot is on the fitted picture.
    constexpr double kMinRingPixels = 6;
    constexpr double kRingPen = 2;
    const double pixels = currentZoom() / devicePixelRatioF();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (const RawRing &ring : mRings) {
        const QPointF centre = viewAt(QPointF(mPicture->uprightPosition(ring.raw) + mPictureAt) + QPointF(0.5, 0.5));
        const double radius = std::max(kMinRingPixels, ring.radius * pixels);
        painter.setPen(QPen(ring.colour, kRingPen));
        painter.drawEllipse(centre, radius, radius);
    }
}

void RawView::paintMissing(QPainter &painter)
{
    if (mMissing.isEmpty())
        return;
    const QRectF shown = QRectF(viewAt(mMissing.topLeft()), viewAt(mMissing.bottomRight() + QPoint(1, 1))) & rect();
    if (shown.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(shown, QColor::fromRgb(kMissingGround));
    painter.fillRect(shown, QBrush(QColor::fromRgb(kMissingHatch), Qt::BDiagPattern));
    // Said in the part of the missing rows in view, where it has room.
    const QRectF room = shown.adjusted(kMessageMargin, kMessageMargin, -kMessageMargin, -kMessageMargin);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    const QRectF needed = painter.fontMetrics().boundingRect(room.toRect(), flags, mMissingText);
    if (room.isEmpty() || needed.height() > room.height())
        return;
    painter.fillRect(
        needed.adjusted(-kMissingTextPadding, -kMissingTextPadding, kMissingTextPadding, kMissingTextPadding),
        QColor::fromRgb(kMissingGround));
    painter.setPen(QColor::fromRgb(kMessageText));
    painter.drawText(room, flags, mMissingText);
}

void RawView::paintArea(QPainter &painter)
{
    if (!mArea)
        return;
    const QRectF shown(viewAt(mArea->topLeft()), viewAt(mArea->bottomRight() + QPoint(1, 1)));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgb(kAreaFrame), 1, Qt::DashLine));
    painter.drawRect(shown);
}

quint64 RawView::tileKey(QPoint index, int unitSites, bool marks) const
{
    const quint64 place = quint64(index.x()) | quint64(index.y()) << 16 | quint64(unitSites) << 32;
    // The marks do not change with the drawing or the clipping marks under them.
    if (marks)
        return place | kMarksKey;
    return place | quint64(mDrawing == RawDrawing::Photosites) << 36 | quint64(mClipping) << 37;
}

void RawView::requestTiles(const QList<TileToDraw> &missing, int unitSites)
{
    if (mTileDrawing.isRunning())
        return; // the next paint after it asks for what is still missing
    // What the worker threads read, taken by value: the view may change while they draw.
    const std::shared_ptr<const RawPicture> picture = mPicture;
    const std::shared_ptr<const RawFocusMarks> marks = mFocusMarks;
    const QRect units(QPoint(0, 0), mUpright / unitSites);
    const RawDrawing drawing = mDrawing;
    const bool clipping = mClipping;
    QList<DrawnTile> wanted;
    for (const TileToDraw &tile : missing) {
        wanted.append({tileKey(tile.index, unitSites, tile.marks), QImage()});
        mPendingTiles.insert(wanted.last().key);
    }
    const int generation = mTileGeneration;
    mTileDrawing.disconnect(this);
    mTileDrawing.setFuture(QtConcurrent::run(
        &mTileWorker, [picture, marks, units, drawing, clipping, unitSites, missing, wanted]() mutable {
            QtConcurrent::blockingMap(wanted, [&](DrawnTile &drawn) {
                const TileToDraw &tile = missing[&drawn - wanted.data()];
                const QRect rect = QRect(tile.index * kTileUnits, QSize(kTileUnits, kTileUnits)) & units;
                if (tile.marks)
                    drawn.image = focusMarksTile(*picture, *marks, rect, unitSites);
                else
                    drawn.image = unitSites == 2 ? picture->renderBlocks(rect, clipping)
                                                 : picture->renderPhotosites(rect, drawing, clipping);
            });
            return wanted;
        }));
    connect(&mTileDrawing, &QFutureWatcher<QList<DrawnTile>>::finished, this, [this, generation] {
        mPendingTiles.clear();
        if (generation == mTileGeneration && mTileDrawing.future().resultCount() > 0) {
            for (const DrawnTile &tile : mTileDrawing.result())
                mTiles.insert(tile.key, new QImage(tile.image), int(tile.image.sizeInBytes() / 1024));
        }
        update();
        emit tilesDrawn();
    });
}

void RawView::resizeEvent(QResizeEvent *)
{
    keepInView();
    emit fittedRoomChanged(deviceSize());
}

void RawView::wheelEvent(QWheelEvent *event)
{
    // Only the sign counts: an event moves one step however far the wheel turned.
    const int steps = event->angleDelta().y();
    if (steps > 0)
        zoomIn(event->position());
    else if (steps < 0)
        zoomOut(event->position());
    event->accept();
}

QPoint RawView::uprightSiteAt(QPointF point) const
{
    const QPointF upright = uprightAt(point);
    const QRect picture(mPictureAt, mUpright);
    return QPoint(std::clamp(int(std::floor(upright.x())), picture.left(), picture.right()),
                  std::clamp(int(std::floor(upright.y())), picture.top(), picture.bottom()));
}

QPointF RawView::viewAt(QPointF upright) const
{
    // uprightAt's inverse.
    const QPointF origin = uprightAt(QPointF(0, 0));
    return (upright - origin) * currentZoom() / devicePixelRatioF();
}

void RawView::mousePressEvent(QMouseEvent *event)
{
    // Ctrl+drag chooses photosites, in any zoom; a plain drag pans.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier) && mPicture) {
        mAreaFrom = uprightSiteAt(event->position());
        mArea = QRect(*mAreaFrom, QSize(1, 1));
        update();
        return;
    }
    if (event->button() == Qt::LeftButton && mZoom) {
        mDragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
}

void RawView::mouseMoveEvent(QMouseEvent *event)
{
    if (mAreaFrom) {
        mArea = QRect(*mAreaFrom, uprightSiteAt(event->position())).normalized();
        update();
    } else if (mDragFrom && mZoom) {
        mCentre -= (event->position() - *mDragFrom) * devicePixelRatioF() / *mZoom;
        mDragFrom = event->position();
        keepInView();
        update();
        emit moved();
    }
    emitHovered(event->position());
}

void RawView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && mAreaFrom) {
        mArea = QRect(*mAreaFrom, uprightSiteAt(event->position())).normalized();
        mAreaFrom.reset();
        update();
        if (const std::optional<QRect> raw = area())
            emit areaChosen(*raw);
        return;
    }
    if (event->button() == Qt::LeftButton && mDragFrom) {
        mDragFrom.reset();
        unsetCursor();
    }
}

void RawView::leaveEvent(QEvent *)
{
    emit hovered(std::nullopt);
}

void RawView::emitHovered(QPointF point)
{
    emit hovered(photositeAt(point));
}
