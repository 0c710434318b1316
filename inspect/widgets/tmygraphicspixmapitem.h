#pragma once

#include <QGraphicsPixmapItem>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRgb>

// A pixmap item that reports the colour of the pixel under the pointer while it hovers over
// the item, and that the pointer has left it.
class TMyGraphicsPixmapItem : public QObject, public QGraphicsPixmapItem
{
    Q_OBJECT

public:
    explicit TMyGraphicsPixmapItem(QGraphicsItem *parent = nullptr);
    explicit TMyGraphicsPixmapItem(const QPixmap &pixmap, QGraphicsItem *parent = nullptr);

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

signals:
    void rgbValueChanged(QPointF mausPos, QRgb rgbValue);
    void mausRaus();

private:
    const QImage &shownImage();
    // Where in the item the image's pixel drawn under the pointer lies.
    QPointF drawnPosition(const QGraphicsSceneHoverEvent *event) const;

    // The pixmap shown, as an image, so that a hover move costs one pixel lookup; rebuilt
    // whenever the pixmap shown is no longer the one it was made from.
    QImage mImage;
    qint64 mImageSource = 0;
};
