/*
 * Drives a real MainWindow with dropped DNG files and synthetic mouse events, then checks the
 * pixel readout, the folding pane, the distribution picture and the scene in the view.
 * initTestCase writes three files once; init builds a new window for the test and cleanup destroys
 * it, so tests share files but no window. A test loads a file through open, moves the pointer
 * through hoverViewport and reads results from child widgets found by object name. Those names are
 * therefore part of what the window must keep.
 */
#include "app/mainwindow.h"
#include "distributionpicture.h"
#include "dngbuilder.h"
#include "tests/programs/answermodal.h"

#include <QApplication>
#include <QDropEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <memory>

namespace {

constexpr QRgb darkBlue = 0xFF102030; // red 16, green 32, blue 48
constexpr QRgb white = 0xFFFFFFFF;

// Left half one colour, right half white: the readout does not depend on where exactly the
// view maps the pointer.
QImage halvesPreview()
{
    // Columns 0 to 159 turn dark and 160 to 319 stay white. The tests hover at x 80 and 240, 80
    // pixels from the border, so a small offset in the view does no harm.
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

// Both files the window accepts carry the default model; initTestCase passes another one to get a
// file that is refused.
QString writeDng(const QString &dir, const QString &name, const QImage &preview,
                 const QByteArray &model = "M9 Digital Camera")
{
    DngSpec spec;
    spec.preview = preview;
    spec.model = model;
    return writeFile(dir, name, buildDng(spec));
}

// Returns the texts in the order red, green, blue. The three labels must exist, as the pointers
// are used directly.
QStringList readout(const MainWindow &window)
{
    QStringList texts;
    for (const char *name : {"lblR", "lblG", "lblB"})
        texts << window.findChild<QLabel *>(name)->text();
    return texts;
}

// QIcon has no comparison of its own, so icons are compared as images drawn at one common size.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(26, 22)).toImage();
}

} // namespace

class TestImagePane : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void toggleOpensAndClosesThePane();
    void hoverShowsThePixelAndLeavingClearsIt();
    void distributionMatchesThePreview();
    void secondFileReplacesTheScene();
    void rejectedFileChangesNothing();

private:
    void open(const QString &path);
    QGraphicsView *view() const { return window->findChild<QGraphicsView *>("graphicsView"); }
    QToolButton *paneButton() const { return window->findChild<QToolButton *>("tbtnOpenClose"); }
    void hoverViewport(QPoint position);

    QTemporaryDir dir;
    QString firstFile, secondFile, rejectedFile;
    // Owns the widgets the tests look up; pointers to them end with cleanup.
    std::unique_ptr<MainWindow> window;
};

void TestImagePane::initTestCase()
{
    QVERIFY(dir.isValid());
    // Must come before the first window: a QSettings object keeps the path that was set when it
    // was created.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
    firstFile = writeDng(dir.path(), "first.dng", halvesPreview());
    secondFile = writeDng(dir.path(), "second.dng", uniformPreview({200, 100}, qRgb(1, 2, 3)));
    // Besides its model, the size of 64 by 48 sets this file apart, so a view that took it over
    // would fail the check for 320 by 240.
    rejectedFile = writeDng(dir.path(), "rejected.dng", uniformPreview({64, 48}, white), "Other");
}

void TestImagePane::init()
{
    window = std::make_unique<MainWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestImagePane::cleanup()
{
    // Without this, the next init would build its window while the old one still exists, since
    // make_unique runs before the assignment frees the old object.
    window.reset();
}

// Opens a file the way a user does without a dialog: by dragging it onto the window and
// dropping it there (a drop goes to the widget that accepted the drag).
void TestImagePane::open(const QString &path)
{
    // sendEvent returns after the handler has run, so the mime data and both events may live on
    // the stack.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    // A failure here leaves open but not the calling test, which runs on with the failure
    // recorded.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
}

// A pointer move without buttons over the view, as the window system delivers it.
void TestImagePane::hoverViewport(QPoint position)
{
    // A graphics view receives its mouse events on the viewport, and mapFromScene gives positions
    // in viewport coordinates.
    QWidget *viewport = view()->viewport();
    QMouseEvent move(QEvent::MouseMove, position, viewport->mapToGlobal(position), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

void TestImagePane::toggleOpensAndClosesThePane()
{
    QVERIFY(!paneButton()->isEnabled());
    open(firstFile);
    QVERIFY(paneButton()->isEnabled());
    QCOMPARE(window->width(), 344);

    const QImage openIcon = iconImage(QIcon(":/images/btn_Aufklappen.tiff"));
    const QImage closeIcon = iconImage(QIcon(":/images/btn_Zuklappen.tiff"));
    // Two icons that failed to load would give equal empty images, and the comparisons below would
    // prove nothing.
    QVERIFY(openIcon != closeIcon);

    QTest::mouseClick(paneButton(), Qt::LeftButton);
    QCOMPARE(window->width(), 650);
    // Equal limits fix the width, so both must move when the pane opens; a maximum left at 344
    // would hold the window narrow.
    QCOMPARE(window->minimumWidth(), 650);
    QCOMPARE(window->maximumWidth(), 650);
    QCOMPARE(window->height(), 475);
    QCOMPARE(iconImage(paneButton()->icon()), closeIcon);

    QTest::mouseClick(paneButton(), Qt::LeftButton);
    QCOMPARE(window->width(), 344);
    QCOMPARE(window->maximumWidth(), 344);
    QCOMPARE(iconImage(paneButton()->icon()), openIcon);
}

void TestImagePane::hoverShowsThePixelAndLeavingClearsIt()
{
    open(firstFile);
    QTest::mouseClick(paneButton(), Qt::LeftButton);
    QCOMPARE(readout(*window), QStringList({"-", "-", "-"}));

    const QPoint left = view()->mapFromScene(QPointF(80, 120));
    const QPoint right = view()->mapFromScene(QPointF(240, 120));
    hoverViewport(left);
    QCOMPARE(readout(*window), QStringList({"16", "32", "48"}));
    hoverViewport(right);
    QCOMPARE(readout(*window), QStringList({"255", "255", "255"}));

    // The pointer leaving the view leaves the image.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view()->viewport(), &leave);
    QCOMPARE(readout(*window), QStringList({"-", "-", "-"}));
}

void TestImagePane::distributionMatchesThePreview()
{
    open(firstFile);
    auto *label = window->findChild<QLabel *>("lblRGBPic");
    QVERIFY(label->hasScaledContents());
    // Reads the pixmap and not the label on screen, where scaling would blur the match of one
    // column to one value.
    const QImage picture = label->pixmap().toImage();
    QCOMPARE(picture.size(), QSize(255, 100));

    // Half the pixels at 16, 32 and 48, half at 255, which has no column.
    QCOMPARE(barAt(picture, 16).height, 100);
    // The colour at the top tells the channel. The bar fills all 100 rows although 38400 of 76800
    // pixels have this value, so height is not the share of the whole image.
    QCOMPARE(barAt(picture, 16).top, qRgb(255, 0, 0));
    QCOMPARE(barAt(picture, 32).height, 100);
    QCOMPARE(barAt(picture, 32).top, qRgb(0, 255, 0));
    QCOMPARE(barAt(picture, 48).height, 100);
    QCOMPARE(barAt(picture, 48).top, qRgb(0, 0, 255));
    // Columns 15 and 17 catch a bar that is shifted or too wide, 0 and 254 something drawn at the
    // ends.
    for (int column : {0, 15, 17, 100, 254})
        QCOMPARE(barAt(picture, column).height, 0);
}

void TestImagePane::secondFileReplacesTheScene()
{
    open(firstFile);
    QTest::mouseClick(paneButton(), Qt::LeftButton);
    // QPointer turns null when the scene is destroyed, which a plain pointer could not show.
    QPointer<QGraphicsScene> firstScene = view()->scene();
    QVERIFY(firstScene);
    QCOMPARE(view()->minimumSize(), QSize(320, 240));

    open(secondFile);
    QVERIFY(!firstScene); // released
    QGraphicsScene *scene = view()->scene();
    QVERIFY(scene);
    // A second item would mean that the old preview still lies in the scene.
    QCOMPARE(scene->items().size(), 1);
    QCOMPARE(scene->sceneRect(), QRectF(0, 0, 200, 100));
    QCOMPARE(view()->minimumSize(), QSize(200, 100));
    QCOMPARE(view()->maximumSize(), QSize(200, 100));
    QCOMPARE(window->width(), 650); // the pane stays open

    hoverViewport(view()->mapFromScene(QPointF(100, 50)));
    QCOMPARE(readout(*window), QStringList({"1", "2", "3"}));

    const QImage picture = window->findChild<QLabel *>("lblRGBPic")->pixmap().toImage();
    for (int column : {1, 2, 3})
        QCOMPARE(barAt(picture, column).height, 100);
    // These were the bars of the first file; counts carried over would show here.
    for (int column : {16, 32, 48})
        QCOMPARE(barAt(picture, column).height, 0);
}

void TestImagePane::rejectedFileChangesNothing()
{
    open(firstFile);
    QGraphicsScene *scene = view()->scene();
    auto *label = window->findChild<QLabel *>("lblRGBPic");
    // The key changes with a newly set pixmap, even one that looks the same.
    const qint64 picture = label->pixmap().cacheKey();

    bool answered = false;
    // Has to be armed before open, because the modal box blocks inside the drop until the timer
    // answers it.
    answerWhenShown<QMessageBox>([&answered](QMessageBox *box) {
        answered = true;
        box->accept();
    });
    open(rejectedFile);
    // Without this check, a file ignored without a message would pass the rest.
    QVERIFY(answered);

    QCOMPARE(view()->scene(), scene);
    QCOMPARE(view()->minimumSize(), QSize(320, 240));
    QCOMPARE(label->pixmap().cacheKey(), picture);
    // The message box took the pointer off the view; back over it, it reads the first file.
    hoverViewport(view()->mapFromScene(QPointF(240, 120)));
    QCOMPARE(readout(*window), QStringList({"255", "255", "255"}));
    QCOMPARE(window->width(), 344);
    QVERIFY(paneButton()->isEnabled());
}

QTEST_MAIN(TestImagePane)
#include "tst_imagepane.moc"
