/*
 * Checks, on a graphics scene without a view, that a pixmap item reports the colour under the
 * pointer and the pointer's leaving. Hover events are made by hand and sent to the scene, which
 * finds the item below the position, or straight to the item where a position lies off the image.
 * Signal spies record what the item emits. The test image keeps each pixel's column and row in its
 * red and green, so the emitted colour can be traced back to the pixel read. Every item belongs to
 * its scene once added, and goes with it.
 */
#include "inspect/widgets/tmygraphicspixmapitem.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// Both sizes stay under 256, since a column or row must fit the 8 bits of a colour channel.
constexpr int imageWidth = 40;
constexpr int imageHeight = 30;

// Every pixel distinct, so that a reading tells which pixel was read.
QImage testImage(int blue = 200)
{
    QImage image(imageWidth, imageHeight, QImage::Format_RGB32);
    for (int y = 0; y < imageHeight; ++y)
        for (int x = 0; x < imageWidth; ++x)
            image.setPixel(x, y, qRgb(x, y, blue));
    // Two pixels leave the scheme but stay unique: their blue, 48 and 255, matches neither blue
    // the tests pass in.
    image.setPixel(12, 3, qRgb(0x10, 0x20, 0x30));
    image.setPixel(5, 5, qRgb(255, 255, 255));
    return image;
}

// A hover move as the scene delivers it to the item under the pointer.
void hoverScene(QGraphicsScene &scene, QPointF scenePos)
{
    QGraphicsSceneHoverEvent event(QEvent::GraphicsSceneHoverMove);
    event.setScenePos(scenePos);
    QApplication::sendEvent(&scene, &event);
}

// A hover move handed to the item itself, for positions where the scene would find no item.
void hoverItem(QGraphicsScene &scene, QGraphicsItem *item, QPointF pos)
{
    QGraphicsSceneHoverEvent event(QEvent::GraphicsSceneHoverMove);
    // Nothing maps the position on this way, so both are set; they agree because the item stands
    // at the scene's origin.
    event.setPos(pos);
    event.setScenePos(pos);
    scene.sendEvent(item, &event);
}

} // namespace

class TestPixmapItem : public QObject
{
    Q_OBJECT

private slots:
    void hoverReportsPixelUnderPointer_data();
    void hoverReportsPixelUnderPointer();
    void positionsOffTheImageReadTheNearestPixel_data();
    void positionsOffTheImageReadTheNearestPixel();
    void readingFollowsANewPixmap();
    void leavingEmitsMausRaus();
};

void TestPixmapItem::hoverReportsPixelUnderPointer_data()
{
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QPoint>("pixel");

    // Rounding would give column 13 here, whose colour differs from that of column 12.
    QTest::newRow("truncated, not rounded") << QPointF(12.9, 3.2) << QPoint(12, 3);
    QTest::newRow("white pixel") << QPointF(5.5, 5.99) << QPoint(5, 5);
    QTest::newRow("origin") << QPointF(0, 0) << QPoint(0, 0);
    QTest::newRow("last pixel") << QPointF(imageWidth - 0.01, imageHeight - 0.01)
                                << QPoint(imageWidth - 1, imageHeight - 1);
}

void TestPixmapItem::hoverReportsPixelUnderPointer()
{
    QFETCH(QPointF, position);
    QFETCH(QPoint, pixel);

    const QImage image = testImage();
    QGraphicsScene scene(0, 0, 100, 100);
    auto *item = new TMyGraphicsPixmapItem(QPixmap::fromImage(image));
    scene.addItem(item);
    QSignalSpy spy(item, &TMyGraphicsPixmapItem::rgbValueChanged);

    hoverScene(scene, position);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toPointF(), position);
    QCOMPARE(spy[0][1].value<QRgb>(), image.pixel(pixel));
}

void TestPixmapItem::positionsOffTheImageReadTheNearestPixel_data()
{
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QPoint>("pixel");

    QTest::newRow("right edge") << QPointF(imageWidth, 3.5) << QPoint(imageWidth - 1, 3);
    QTest::newRow("bottom edge") << QPointF(12.2, imageHeight) << QPoint(12, imageHeight - 1);
    QTest::newRow("bottom right corner") << QPointF(imageWidth, imageHeight) << QPoint(imageWidth - 1, imageHeight - 1);
    // 1e9 still fits a 32-bit int, so the row asks for clamping and not for a conversion that
    // overflows.
    QTest::newRow("far right below") << QPointF(1e9, 1e9) << QPoint(imageWidth - 1, imageHeight - 1);
    QTest::newRow("left above") << QPointF(-3.5, -0.5) << QPoint(0, 0);
}

void TestPixmapItem::positionsOffTheImageReadTheNearestPixel()
{
    QFETCH(QPointF, position);
    QFETCH(QPoint, pixel);

    const QImage image = testImage();
    QGraphicsScene scene;
    auto *item = new TMyGraphicsPixmapItem(QPixmap::fromImage(image));
    scene.addItem(item);
    QSignalSpy spy(item, &TMyGraphicsPixmapItem::rgbValueChanged);

    hoverItem(scene, item, position);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toPointF(), position);
    QCOMPARE(spy[0][1].value<QRgb>(), image.pixel(pixel));
}

void TestPixmapItem::readingFollowsANewPixmap()
{
    QGraphicsScene scene(0, 0, 100, 100);
    auto *item = new TMyGraphicsPixmapItem;
    scene.addItem(item);
    QSignalSpy spy(item, &TMyGraphicsPixmapItem::rgbValueChanged);

    item->setPixmap(QPixmap::fromImage(testImage(200)));
    hoverScene(scene, {7.5, 8.5});
    // Only the blue differs between the two images, so a reading kept from the first pixmap would
    // show 200 again.
    item->setPixmap(QPixmap::fromImage(testImage(100)));
    hoverScene(scene, {7.5, 8.5});

    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy[0][1].value<QRgb>(), qRgb(7, 8, 200));
    QCOMPARE(spy[1][1].value<QRgb>(), qRgb(7, 8, 100));
}

void TestPixmapItem::leavingEmitsMausRaus()
{
    QGraphicsScene scene(0, 0, 100, 100);
    auto *item = new TMyGraphicsPixmapItem(QPixmap::fromImage(testImage()));
    scene.addItem(item);
    QSignalSpy moves(item, &TMyGraphicsPixmapItem::rgbValueChanged);
    QSignalSpy leaves(item, &TMyGraphicsPixmapItem::mausRaus);

    hoverScene(scene, {10, 10});
    QCOMPARE(leaves.count(), 0);
    // The item covers 40 by 30 from the origin. At 80, 80 the scene finds no item and sends a
    // leave to the one hovered before, so no further move is counted.
    hoverScene(scene, {80, 80});
    QCOMPARE(leaves.count(), 1);
    QCOMPARE(moves.count(), 1);
}

QTEST_MAIN(TestPixmapItem)
#include "tst_pixmapitem.moc"
