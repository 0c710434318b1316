/*
 * These tests drive the main window's image pane with real drops, clicks and pointer moves, then
 * compare what the window shows with previews painted pixel by pixel here. Before each test a few
 * DNG files with known previews are written and a fresh window is shown. A test then drops a file,
 * hovers over positions mapped from the scene to the viewport, and reads the colour back from
 * three labels. The distribution picture, the scene and the window's width are checked in the same
 * way, including after a second file and after a refused one.
 */
#include "app/mainwindow.h"
#include "tests/common/distributionpicture.h"
#include "tests/common/dngbuilder.h"
#include "tests/common/windowtesting.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QtMath>

namespace {

constexpr QRgb darkBlue = 0xFF102030; // red 16, green 32, blue 48
constexpr QRgb white = 0xFFFFFFFF;

// Left half one colour, right half white: the readout does not depend on where exactly the
// view maps the pointer.
QImage halvesPreview()
{
    // Columns 0 to 159 are dark blue and 160 to 319 white, so a point at x 80 or 240 is 80 pixels
    // away from the boundary.
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(white);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width() / 2; ++x)
            image.setPixel(x, y, darkBlue);
    return image;
}

QImage uniformPreview(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The default model is one the window opens; passing another, as init() does with "Other", gives
// the file that is refused.
DngContents withPreview(const QImage &preview, const QByteArray &model = "M9 Digital Camera")
{
    DngContents dng;
    dng.preview = preview;
    dng.model = model;
    return dng;
}

// The label texts in the order red, green, blue; each is "-" while no pixel is under the pointer.
QStringList readout(const MainWindow &window)
{
    QStringList texts;
    for (const char *name : {"lblR", "lblG", "lblB"})
        texts << window.findChild<QLabel *>(name)->text();
    return texts;
}

// Rendering both the button's icon and the expected one at the same size makes them comparable as
// images, since QIcon has no comparison of its own.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(26, 22)).toImage();
}

// From the pixmap, as the window makes it: an icon from a bare file name probes the file.
QImage iconImage(const char *path)
{
    return iconImage(QIcon(QPixmap(QLatin1String(path))));
}

// Mid grey with four corner pixels of their own.
const QRgb cornerColours[] = {qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9), qRgb(10, 11, 12)};
// The corners are set in the order top left, top right, bottom left, bottom right, which
// previewIsFittedWhole() relies on when it pairs positions with colours. For a 1 x 1 size all four
// writes hit the same pixel and it ends as 10, 11, 12.
QImage cornersPreview(QSize size)
{
    QImage image = uniformPreview(size, qRgb(128, 128, 128));
    const int right = size.width() - 1;
    const int bottom = size.height() - 1;
    image.setPixel(0, 0, cornerColours[0]);
    image.setPixel(right, 0, cornerColours[1]);
    image.setPixel(0, bottom, cornerColours[2]);
    image.setPixel(right, bottom, cornerColours[3]);
    return image;
}

QStringList readoutOf(QRgb colour)
{
    return {QString::number(qRed(colour)), QString::number(qGreen(colour)), QString::number(qBlue(colour))};
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and again for each data row,
// so no test sees the window or files of another.
class TestImagePane : public QObject, private WindowTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void toggleOpensAndClosesThePane();
    void hoverShowsThePixelAndLeavingClearsIt();
    void previewIsFittedWhole_data();
    void previewIsFittedWhole();
    void distributionMatchesThePreview();
    void secondFileReplacesTheScene();
    void rejectedFileChangesNothing();

private:
    // Looked up at each call rather than kept, because previewIsFittedWhole() may replace the
    // window halfway through.
    QGraphicsView *view() const { return mWindow->findChild<QGraphicsView *>("graphicsView"); }
    QToolButton *paneButton() const { return mWindow->findChild<QToolButton *>("tbtnOpenClose"); }
    void hoverViewport(QPoint position);

    QString firstFile, secondFile, rejectedFile;
};

void TestImagePane::init()
{
    setUpWindow();
    firstFile = writeDng("first.dng", withPreview(halvesPreview()));
    secondFile = writeDng("second.dng", withPreview(uniformPreview({200, 100}, qRgb(1, 2, 3))));
    rejectedFile = writeDng("rejected.dng", withPreview(uniformPreview({64, 48}, white), "Other"));
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
}

void TestImagePane::cleanup()
{
    tearDownWindow();
}

// A pointer move without buttons over the view, as the window system delivers it.
void TestImagePane::hoverViewport(QPoint position)
{
    // The viewport, not the view, receives mouse events in a scroll area, and positions from
    // mapFromScene() are in its coordinates. sendEvent() delivers at once, so the readout can be
    // compared right after.
    QWidget *viewport = view()->viewport();
    QMouseEvent move(QEvent::MouseMove, position, viewport->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

void TestImagePane::toggleOpensAndClosesThePane()
{
    QVERIFY(!paneButton()->isEnabled());
    openByDrop(firstFile);
    QVERIFY(paneButton()->isEnabled());
    QCOMPARE(mWindow->width(), 344);

    const QImage openIcon = iconImage(":/images/btn_Aufklappen.tiff");
    const QImage closeIcon = iconImage(":/images/btn_Zuklappen.tiff");
    // If both pictures were equal, or both failed to load, the icon checks below would pass
    // whichever icon the button had.
    QVERIFY(openIcon != closeIcon);

    QTest::mouseClick(paneButton(), Qt::LeftButton);
    QCOMPARE(mWindow->width(), 650);
    // Equal minimum and maximum mean that the width is fixed, so opening the pane has to move both
    // limits, and closing it has to move them back.
    QCOMPARE(mWindow->minimumWidth(), 650);
    QCOMPARE(mWindow->maximumWidth(), 650);
    QCOMPARE(mWindow->centralWidget()->size(), QSize(650, 475));
    QCOMPARE(iconImage(paneButton()->icon()), closeIcon);

    QTest::mouseClick(paneButton(), Qt::LeftButton);
    QCOMPARE(mWindow->width(), 344);
    QCOMPARE(mWindow->maximumWidth(), 344);
    QCOMPARE(iconImage(paneButton()->icon()), openIcon);
}

void TestImagePane::hoverShowsThePixelAndLeavingClearsIt()
{
    openByDrop(firstFile);
    QTest::mouseClick(paneButton(), Qt::LeftButton);
    QCOMPARE(readout(*mWindow), QStringList({"-", "-", "-"}));

    // Mapped only after the pane has been opened and the preview fitted, because the result
    // depends on the view's current transform.
    const QPoint left = view()->mapFromScene(QPointF(80, 120));
    const QPoint right = view()->mapFromScene(QPointF(240, 120));
    hoverViewport(left);
    QCOMPARE(readout(*mWindow), QStringList({"16", "32", "48"}));
    hoverViewport(right);
    QCOMPARE(readout(*mWindow), QStringList({"255", "255", "255"}));

    // The pointer leaving the view leaves the image.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view()->viewport(), &leave);
    QCOMPARE(readout(*mWindow), QStringList({"-", "-", "-"}));
}

void TestImagePane::previewIsFittedWhole_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("beforeShown");

    QTest::newRow("camera preview, larger than the view") << QSize(320, 240) << false;
    QTest::newRow("smaller than the view") << QSize(40, 30) << false;
    QTest::newRow("wide") << QSize(200, 100) << false;
    QTest::newRow("tall") << QSize(90, 300) << false;
    QTest::newRow("one pixel") << QSize(1, 1) << false;
    QTest::newRow("opened before the window is shown") << QSize(320, 240) << true;
}

// The view keeps its size; the preview fills it in one direction, centred, with every pixel
// in view: a hover on each corner pixel the view draws reads that corner of the preview.
void TestImagePane::previewIsFittedWhole()
{
    QFETCH(QSize, size);
    QFETCH(bool, beforeShown);
    QTest::mouseClick(paneButton(), Qt::LeftButton);
    // Taken before the file is opened, to show later that the view does not adapt its size to the
    // preview.
    const QSize viewSize = view()->size();
    QVERIFY(viewSize.width() > 200 && viewSize.height() > 150);

    const QString file = writeDng("corners.dng", withPreview(cornersPreview(size)));
    if (beforeShown) {
        // As a file named on the command line: opened before the view has its size.
        mWindow = std::make_unique<MainWindow>();
        openByDrop(file);
        mWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
        QTest::mouseClick(paneButton(), Qt::LeftButton);
    } else {
        openByDrop(file);
    }
    QCOMPARE(view()->size(), viewSize);
    QVERIFY(!view()->horizontalScrollBar()->isVisible());
    QVERIFY(!view()->verticalScrollBar()->isVisible());

    const QSizeF room = view()->viewport()->size();
    // The preview's rectangle in viewport pixels, possibly with fractions; the containment check
    // below shrinks it by 0.01 on each side to absorb rounding.
    const QRectF shown = view()->viewportTransform().mapRect(view()->sceneRect());
    QVERIFY2(QRectF(QPointF(0, 0), room).contains(shown.adjusted(0.01, 0.01, -0.01, -0.01)),
             qPrintable(QStringLiteral("shown at %1,%2 %3x%4")
                            .arg(shown.x())
                            .arg(shown.y())
                            .arg(shown.width())
                            .arg(shown.height())));
    // One direction has to fill the room. For example, 200 x 100 in a room of 300 x 200 scales by
    // 1.5 to 300 x 150: the width matches and the height leaves 25 above and below.
    QVERIFY(qAbs(shown.width() - room.width()) < 0.5 || qAbs(shown.height() - room.height()) < 0.5);
    // Centred on whole pixels of the view.
    QVERIFY(qAbs(shown.left() - (room.width() - shown.right())) < 2);
    // The difference between the top and bottom margins; up to two pixels are allowed because the
    // position is rounded to whole pixels.
    QVERIFY(qAbs(shown.top() - (room.height() - shown.bottom())) < 2);
    QCOMPARE(shown.width() / shown.height(), qreal(size.width()) / size.height());

    // The first and last screen pixels whose centres lie on the preview.
    const int left = qCeil(shown.left() - 0.5);
    // Pixel i has its centre at i + 0.5. A left edge at 10.7 gives ceil(10.2) = 11, as the centre
    // of pixel 10 lies outside; a right edge at 20.5 gives ceil(20) - 1 = 19, as the centre of
    // pixel 20 lies on the edge and does not count.
    const int right = qCeil(shown.right() - 0.5) - 1;
    const int top = qCeil(shown.top() - 0.5);
    const int bottom = qCeil(shown.bottom() - 0.5) - 1;
    // Same order as cornerColours, so one index serves both.
    const QPoint corners[] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    for (int corner = 0; corner < 4; ++corner) {
        hoverViewport(corners[corner]);
        // A one-pixel preview is all four corners; the last one set wins.
        const QRgb expected = size == QSize(1, 1) ? cornerColours[3] : cornerColours[corner];
        QCOMPARE(readout(*mWindow), readoutOf(expected));
    }
}

void TestImagePane::distributionMatchesThePreview()
{
    openByDrop(firstFile);
    auto *label = mWindow->findChild<QLabel *>("lblRGBPic");
    QVERIFY(label->hasScaledContents());
    const QImage picture = label->pixmap().toImage();
    QCOMPARE(picture.size(), QSize(255, 100));

    // Half the pixels at 16, 32 and 48, half at 255, which has no column.
    QCOMPARE(barAt(picture, 16).height, 100);
    // The colour at the top of the bar tells which channel drew it: the preview's red value is 16,
    // so column 16 must be pure red.
    QCOMPARE(barAt(picture, 16).top, qRgb(255, 0, 0));
    QCOMPARE(barAt(picture, 32).height, 100);
    QCOMPARE(barAt(picture, 32).top, qRgb(0, 255, 0));
    QCOMPARE(barAt(picture, 48).height, 100);
    QCOMPARE(barAt(picture, 48).top, qRgb(0, 0, 255));
    // Columns 15 and 17 show that a bar is one column wide, and 254 that the white half does not
    // spill into the last column.
    for (int column : {0, 15, 17, 100, 254})
        QCOMPARE(barAt(picture, column).height, 0);
}

void TestImagePane::secondFileReplacesTheScene()
{
    openByDrop(firstFile);
    QTest::mouseClick(paneButton(), Qt::LeftButton);
    // A QPointer turns null when its object is destroyed, so a scene merely taken off the view but
    // still alive would be noticed.
    QPointer<QGraphicsScene> firstScene = view()->scene();
    QVERIFY(firstScene);
    QCOMPARE(view()->sceneRect(), QRectF(0, 0, 320, 240));

    openByDrop(secondFile);
    QVERIFY(!firstScene); // released
    QGraphicsScene *scene = view()->scene();
    QVERIFY(scene);
    // A single item means that the new preview was not laid over the old one.
    QCOMPARE(scene->items().size(), 1);
    QCOMPARE(scene->sceneRect(), QRectF(0, 0, 200, 100));
    QCOMPARE(mWindow->width(), 650); // the pane stays open

    hoverViewport(view()->mapFromScene(QPointF(100, 50)));
    QCOMPARE(readout(*mWindow), QStringList({"1", "2", "3"}));

    const QImage picture = mWindow->findChild<QLabel *>("lblRGBPic")->pixmap().toImage();
    for (int column : {1, 2, 3})
        QCOMPARE(barAt(picture, column).height, 100);
    // The first file's bars must be gone, not added to.
    for (int column : {16, 32, 48})
        QCOMPARE(barAt(picture, column).height, 0);
}

void TestImagePane::rejectedFileChangesNothing()
{
    openByDrop(firstFile);
    QGraphicsScene *scene = view()->scene();
    auto *label = mWindow->findChild<QLabel *>("lblRGBPic");
    // The cache key changes when a pixmap is replaced or painted on, so an equal key also rules
    // out a redrawn picture with the same content.
    const qint64 picture = label->pixmap().cacheKey();

    // Set up before the drop, because the message box is modal and has to be answered while the
    // drop is still being handled.
    ModalAnswer<QMessageBox> answer([](QMessageBox *box) { box->accept(); });
    openByDrop(rejectedFile);
    QVERIFY(answer.answered());

    QCOMPARE(view()->scene(), scene);
    QCOMPARE(view()->sceneRect(), QRectF(0, 0, 320, 240));
    QCOMPARE(label->pixmap().cacheKey(), picture);
    // The message box took the pointer off the view; back over it, it reads the first file.
    hoverViewport(view()->mapFromScene(QPointF(240, 120)));
    QCOMPARE(readout(*mWindow), QStringList({"255", "255", "255"}));
    QCOMPARE(mWindow->width(), 344);
    QVERIFY(paneButton()->isEnabled());
}

QTEST_MAIN(TestImagePane)
#include "tst_imagepane.moc"
