#include "tmygraphicspixmapitem.h"

#include <QGraphicsSceneHoverEvent>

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

void TMyGraphicsPixmapItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    const QPointF position = event->pos();
    const QImage &image = shownImage();
    if (!image.isNull()) {
        // The pixel under the pointer is the one at the truncated position. On the right and
        // bottom edge that lies one column or row outside, and an event may carry a position
        // off the item altogether: both read the nearest pixel inside.
        const int x = int(qBound(0.0, position.x(), double(image.width() - 1)));
        const int y = int(qBound(0.0, position.y(), double(image.height() - 1)));
        emit rgbValueChanged(position, image.pixel(x, y));
    }
    QGraphicsPixmapItem::hoverMoveEvent(event);
}

void TMyGraphicsPixmapItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    emit mausRaus();
    QGraphicsPixmapItem::hoverLeaveEvent(event);
}
