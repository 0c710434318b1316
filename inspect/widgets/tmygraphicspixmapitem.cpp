#include "inspect/widgets/tmygraphicspixmapitem.h"

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsView>

TMyGraphicsPixmapItem::TMyGraphicsPixmapItem(QGraphicsItem *parent)
    : QGraphicsPixmapItem(parent)
{
    setAcceptHoverEvents(true);
}

TMyGraphicsPixmapItem::TMyGraphicsPixmapItem(const QPixmap &pixmap, QGraphicsItem *parent)
    : QGraphicsPixmapItem(pixmap, parent)
{
    setAcceptHoverEvents(true);
}

const QImage &TMyGraphicsPixmapItem::shownImage()
{
    // setPixmap() is not virtual, so the copy cannot follow it there; the cache key tells
    // whether the pixmap shown is still the one the copy was made from.
    const QPixmap shown = pixmap();
    if (shown.cacheKey() != mImageSource) {
        mImage = shown.toImage();
        mImageSource = shown.cacheKey();
    }
    return mImage;
}

QPointF TMyGraphicsPixmapItem::drawnPosition(const QGraphicsSceneHoverEvent *event) const
{
    // The pointer stands on a whole pixel of the screen, which shows the image's pixel under
    // its centre. Where a view scales the image down, the pixel under the screen pixel's
    // corner can be the neighbour of the one drawn there, even at the image's last column.
    QWidget *viewport = event->widget();
    const auto *view = viewport ? qobject_cast<const QGraphicsView *>(viewport->parentWidget()) : nullptr;
    if (!view)
        return event->pos();
    const QPointF centre = QPointF(viewport->mapFromGlobal(event->screenPos())) + QPointF(0.5, 0.5);
    return mapFromScene(view->viewportTransform().inverted().map(centre));
}

void TMyGraphicsPixmapItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    const QPointF position = event->pos();
    const QImage &image = shownImage();
    if (!image.isNull()) {
        const QPointF drawn = drawnPosition(event);
        // The pixel under the pointer is the one at the truncated position. On the right and
        // bottom edge that lies one column or row outside, and an event may carry a position
        // off the item altogether: both read the nearest pixel inside.
        const int x = int(qBound(0.0, drawn.x(), double(image.width() - 1)));
        const int y = int(qBound(0.0, drawn.y(), double(image.height() - 1)));
        emit rgbValueChanged(position, image.pixel(x, y));
    }
    QGraphicsPixmapItem::hoverMoveEvent(event);
}

void TMyGraphicsPixmapItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    emit mausRaus();
    QGraphicsPixmapItem::hoverLeaveEvent(event);
}
