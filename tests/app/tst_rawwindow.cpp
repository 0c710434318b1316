// The raw window: opened from the View menu's key beside the main window, following its file
// through opening, drops and Page Down in either window, closed without ending the program, the
// reason for a file without raw image, a stale decoding's result unused, the view's mapping
// from screen to photosite at every zoom, its keys and pointer, the readout, focus peaking and
// the readings of a rectangle chosen with Ctrl+drag.

#include "app/mainwindow.h"
#include "app/rawhistogramview.h"
#include "app/rawview.h"
#include "app/rawwindow.h"
#include "common/programinfo.h"
#include "raw/rawdecoder.h"
#include "raw/rawresult.h"
#include "raw/rawstatistics.h"
#include "reader/paneltexts.h"
#include "tests/common/focuschart.h"
#include "tests/common/sensorframes.h"
#include "tests/common/windowtesting.h"

#include <QBuffer>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>
#include <QToolButton>
#include <QtTest>

namespace {

// A camera file whose raw image has the given size: codes (x + 3 · y) % 256, 8 bits.
DngContents withRaw(int width, int height, quint16 orientation = 1)
{
    DngContents dng;
    dng.preview = defaultPreview(16, 12);
    dng.orientation = orientation;
    RawContents raw;
    raw.width = width;
    raw.height = height;
    raw.bitsPerSample = 8;
    raw.white = 200;
    dng.raw = raw;
    return dng;
}

// A file whose reading the tests catch under way: 12 million photosites, which take tens of
// milliseconds to read, count and fit even on a fast machine, so that no test that checks a
// reading has begun finds it over already, however the threads are scheduled.
DngContents slowToRead()
{
    return withRaw(4240, 2832);
}

// The pixels of an image in the focus marks' colour inside rect.
int focusMarked(const QImage &image, QRect rect)
{
    int marked = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            marked += image.pixel(x, y) == qRgb(255, 140, 0);
    }
    return marked;
}

QString text(QWidget *window, const char *label)
{
    return window->findChild<QLabel *>(QLatin1String(label))->text();
}

// The summary whole: broken lines are whole in its tooltip.
QString summaryOf(QWidget *window)
{
    const auto *label = window->findChild<QLabel *>(QStringLiteral("lblRawSummary"));
    return label->toolTip().isEmpty() ? label->text() : label->toolTip();
}

// The area's readings whole: in the tooltip, in place of the hint, where lines were broken.
QString areaOf(QWidget *window)
{
    const auto *label = window->findChild<QLabel *>(QStringLiteral("lblRawArea"));
    return label->toolTip().contains(QLatin1Char('\n')) ? label->toolTip() : label->text();
}

} // namespace

class TestRawWindow : public QObject, private WindowTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensAndFollows();
    void noRawImage_data();
    void noRawImage();
    void cutOffRawStrip_data();
    void cutOffRawStrip();
    void staleDecodingUnused();
    void closedWhileDecoding();
    void destroyedWhileDecoding();
    void closesWithoutEndingTheProgram();
    void programsMenuAtThePointer();
    void firstPlaceOnTheScreen_data();
    void firstPlaceOnTheScreen();
    void pictureTakesMostOfTheWindow_data();
    void pictureTakesMostOfTheWindow();
    void screenToPhotosite_data();
    void screenToPhotosite();
    void keysZoomAndSwitch();
    void draggingPans();
    void tilesDrawnOffTheGuiThread();
    void twoFramesSideBySide();
    void readoutUnderThePointer();
    void focusPeaking();
    void sensorCheckSteps();
    void areaReadings_data();
    void areaReadings();

private:
    RawWindow *openRawWindow();
    void waitShown(RawWindow *raw);
};

void TestRawWindow::initTestCase()
{
    QCoreApplication::setApplicationVersion(ProgramInfo::version);
}

void TestRawWindow::init()
{
    setUpWindow();
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
}

void TestRawWindow::cleanup()
{
    tearDownWindow();
}

RawWindow *TestRawWindow::openRawWindow()
{
    QTest::keySequence(mWindow->windowHandle(), QKeySequence(Qt::CTRL | Qt::Key_R));
    auto *raw = mWindow->findChild<RawWindow *>(QStringLiteral("rawWindow"));
    if (raw)
        (void)QTest::qWaitForWindowExposed(raw);
    return raw;
}

// Until the decoding under way, if any, has been shown.
void TestRawWindow::waitShown(RawWindow *raw)
{
    QTRY_VERIFY(!raw->isDecoding());
    QCoreApplication::processEvents();
}

void TestRawWindow::opensAndFollows()
{
    // Nothing of the raw window before it is asked for.
    QVERIFY(!mWindow->findChild<RawWindow *>());
    const QString first = writeDng(QStringLiteral("L1.dng"), withRaw(8, 6));
    writeDng(QStringLiteral("L2.dng"), withRaw(12, 6));
    writeDng(QStringLiteral("L3.dng"), withRaw(6, 10, 6));
    openByDrop(first);
    QVERIFY(!mWindow->findChild<RawWindow *>());

    RawWindow *raw = openRawWindow();
    QVERIFY(raw);
    QVERIFY(raw->isWindow() && raw->isVisible());
    QCOMPARE(raw->windowTitle(), QStringLiteral("L1.dng (Fit) – Raw image"));
    waitShown(raw);
    // Read for the size it opened at: one picture, no second rendering due.
    QVERIFY(raw->isSettled());
    auto *view = raw->findChild<RawView *>(QStringLiteral("rawView"));
    // The lines of vexamo-info --raw, and what the colours are: the file has no colour tags.
    QCOMPARE(summaryOf(raw),
             panelTextBlock(rawTextLines(examineRaw(QFile::encodeName(first))))
                 + QStringLiteral("colours: the camera's own, unbalanced (no usable ColorMatrix1 or AsShotNeutral)"));
    QCOMPARE(raw->findChild<RawHistogramView *>(QStringLiteral("rawHistogram"))->histogram().channels.size(), 4);

    // Page Down in the raw window steps the main window, and the raw window follows.
    QTest::keyClick(raw, Qt::Key_PageDown);
    QCOMPARE(text(mWindow.get(), "lblFileName"), QStringLiteral("L2.dng"));
    QCOMPARE(raw->windowTitle(), QStringLiteral("L2.dng (Fit) – Raw image"));
    waitShown(raw);
    QCOMPARE(raw->file(), QFile::encodeName(mFiles->filePath(QStringLiteral("L2.dng"))));
    // The last file stands upright: 10 rows of 6 turned a quarter.
    QTest::keySequence(mWindow->windowHandle(), Qt::Key_End);
    QCOMPARE(raw->windowTitle(), QStringLiteral("L3.dng (Fit) – Raw image"));
    waitShown(raw);
    view->fit();
    // The view's points a photosite: the fitted zoom is in device pixels.
    const double zoom = view->fittedZoom() / view->devicePixelRatioF();
    QVERIFY(view->photositeAt(view->centre() + QPointF(4.9 * zoom, 0)));
    QVERIFY(!view->photositeAt(view->centre() + QPointF(5.1 * zoom, 0)));

    // A file dropped on the raw window opens in both windows; anything else is refused there.
    QVERIFY(dragAndDrop(raw, {QUrl::fromLocalFile(first)}));
    QCOMPARE(text(mWindow.get(), "lblFileName"), QStringLiteral("L1.dng"));
    QCOMPARE(raw->windowTitle(), QStringLiteral("L1.dng (Fit) – Raw image"));
    waitShown(raw);
    QVERIFY(!dragAndDrop(raw, {QUrl::fromLocalFile(mFiles->filePath(QStringLiteral("notes.txt")))}));

    // Ctrl+R again raises the same window.
    QCOMPARE(openRawWindow(), raw);
}

void TestRawWindow::noRawImage_data()
{
    QTest::addColumn<QList<RawEntry>>("entries");
    QTest::addColumn<QString>("summary");
    QTest::newRow("empty strip") << QList<RawEntry>{{DngTag::StripByteCounts, Tiff::Long, {0}}}
                                 << "No raw image: a raw strip of 0 bytes";
    QTest::newRow("compressed, in tiles")
        << QList<RawEntry>{{0x0142, Tiff::Long, {16}}, {DngTag::Compression, Tiff::Short, {7}}}
        << "No raw image: compressed raw data is not read (compression 7, in tiles)";
}

void TestRawWindow::noRawImage()
{
    QFETCH(QList<RawEntry>, entries);
    QFETCH(QString, summary);
    const QString good = writeDng(QStringLiteral("a.dng"), withRaw(8, 6));
    DngContents broken = withRaw(8, 6);
    broken.raw->entries = entries;
    const QString bad = writeDng(QStringLiteral("b.dng"), broken);
    openByDrop(good);
    RawWindow *raw = openRawWindow();
    waitShown(raw);

    auto *view = raw->findChild<RawView *>(QStringLiteral("rawView"));
    const int width = view->width();
    openByDrop(bad);
    waitShown(raw);
    QCOMPARE(summaryOf(raw), summary);
    // Said in the picture area too, which keeps its size.
    QCOMPARE(view->message(), summary);
    QCOMPARE(view->width(), width);
    QVERIFY(raw->findChild<RawHistogramView *>()->histogram().channels.isEmpty());
    QVERIFY(!view->photositeAt(view->centre()));
}

void TestRawWindow::cutOffRawStrip_data()
{
    QTest::addColumn<quint16>("orientation");
    QTest::addColumn<bool>("missingFirst"); // along the line across the frame
    QTest::newRow("upright: missing below") << quint16(1) << false;
    QTest::newRow("turned clockwise: missing on the left") << quint16(6) << true;
    QTest::newRow("turned anticlockwise: missing on the right") << quint16(8) << false;
}

// A file that ends inside its raw strip: the rows it holds shown and counted, the rest of the
// frame hatched and named.
void TestRawWindow::cutOffRawStrip()
{
    QFETCH(quint16, orientation);
    QFETCH(bool, missingFirst);
    constexpr int kWidth = 80, kHeight = 60, kRowsKept = 35;
    DngContents dng = withRaw(kWidth, kHeight, orientation);
    dng.raw->white = 100;
    openByDrop(writeFile(mFiles->path(), QStringLiteral("cut.dng"), buildDngCutInRawStrip(dng, kRowsKept)));
    RawWindow *raw = openRawWindow();
    waitShown(raw);
    QTRY_VERIFY(raw->isSettled());
    auto *view = raw->findChild<RawView *>(QStringLiteral("rawView"));
    QVERIFY(view->message().isEmpty());
    QCOMPARE(view->missingText(), QStringLiteral("rows 35–59 missing: the file ends inside the raw strip"));

    // Counted here: each channel's photosites and clipped ones in the rows the file holds.
    const QString summary = summaryOf(raw);
    QVERIFY2(summary.contains(QStringLiteral("Raw image:  80 x 60,")), qPrintable(summary));
    QVERIFY(summary.contains(QStringLiteral("Raw rows:   35 of 60 counted, the rest missing")));
    const char *names[] = {"R", "G1", "G2", "B"};
    for (int position = 0; position < 4; ++position) {
        qint64 sites = 0, clipped = 0;
        for (int y = position / 2; y < kRowsKept; y += 2) {
            for (int x = position % 2; x < kWidth; x += 2) {
                ++sites;
                clipped += (x + 3 * y) % 256 >= 100;
            }
        }
        const QString line = QStringLiteral("Raw %1:").arg(QLatin1String(names[position])).leftJustified(12)
            + QStringLiteral("clipped %1 % (%2),").arg(percentText(clipped, sites)).arg(clipped);
        QVERIFY2(summary.contains(line), qPrintable(line + QLatin1Char('\n') + summary));
    }

    // Across the frame, off the text in its middle: the photosites of the rows held and the
    // hatched rows missing (below, or on the left or right where the picture is turned), each
    // on its side and in its share.
    const QImage shown = view->grab().toImage();
    const qreal ratio = view->devicePixelRatioF();
    const bool across = orientation != 1;
    const int length = across ? view->width() : view->height();
    // A line 3/8 of the frame's 80 photosites from its middle, the frame centred in the view.
    const double frameLength = kWidth * view->fittedZoom() / ratio;
    const int off = int((across ? view->height() : view->width()) / 2 - frameLength * 3 / 8);
    int held = 0, missing = 0;
    for (int i = 0; i < length; ++i) {
        const QPoint at = across ? QPoint(i, off) : QPoint(off, i);
        if (const std::optional<QPoint> site = view->photositeAt(QPointF(at) + QPointF(0.5, 0.5))) {
            QVERIFY(site->y() < kRowsKept);
            QCOMPARE(missing, missingFirst ? missing : 0);
            ++held;
        } else if (const QRgb pixel = shown.pixel((QPointF(at) * ratio).toPoint());
                   pixel == 0xff484848 || pixel == 0xff6a6a6a) {
            QCOMPARE(held, missingFirst ? 0 : held);
            ++missing;
        }
    }
    QVERIFY2(std::abs(double(missing) / held - double(kHeight - kRowsKept) / kRowsKept) < 0.1,
             qPrintable(QStringLiteral("%1 %2").arg(held).arg(missing)));
}

void TestRawWindow::staleDecodingUnused()
{
    // As on a machine of one core, where the pool that renders has no thread to spare.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const auto restore
        = qScopeGuard([] { QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount()); });
    const QString big = writeDng(QStringLiteral("big.dng"), withRaw(600, 400));
    const QString small = writeDng(QStringLiteral("small.dng"), withRaw(8, 6));
    openByDrop(small);
    RawWindow *raw = openRawWindow();
    waitShown(raw);

    QSignalSpy shown(raw, &RawWindow::contentsShown);
    raw->setFile(QFile::encodeName(big), QStringLiteral("big.dng"), 1);
    raw->setFile(QFile::encodeName(small), QStringLiteral("small.dng"), 1);
    waitShown(raw);
    QTest::qWait(50);
    QCOMPARE(shown.count(), 1);
    auto *view = raw->findChild<RawView *>(QStringLiteral("rawView"));
    view->zoomTo(1, view->centre());
    // 8 photosites wide at one a device pixel: the picture shown is the small one.
    const double pixel = 1 / view->devicePixelRatioF();
    int across = 0;
    for (double x = pixel / 2; x < view->width(); x += pixel)
        across += view->photositeAt(QPointF(x, view->centre().y())).has_value();
    QCOMPARE(across, 8);
}

void TestRawWindow::closedWhileDecoding()
{
    const QString big = writeDng(QStringLiteral("big.dng"), slowToRead());
    const QString small = writeDng(QStringLiteral("small.dng"), withRaw(8, 6));
    openByDrop(small);
    RawWindow *raw = openRawWindow();
    waitShown(raw);
    auto *view = raw->findChild<RawView *>(QStringLiteral("rawView"));
    QSignalSpy shown(raw, &RawWindow::contentsShown);

    // Closed while the file is read: the reading stops, and shows nothing.
    raw->setFile(QFile::encodeName(big), QStringLiteral("big.dng"), 1);
    QVERIFY(raw->isDecoding());
    raw->close();
    waitShown(raw);
    QCOMPARE(shown.count(), 0);
    QVERIFY(!view->photositeAt(view->centre()));

    // Closed once the file is read but before its result is shown: the result goes unused,
    // nor are its photosites held.
    raw->show();
    while (raw->isDecoding())
        QThread::msleep(1); // no events: the result waits to be shown
    raw->close();
    waitShown(raw);
    QCOMPARE(shown.count(), 0);
    QVERIFY(!view->photositeAt(view->centre()));

    // Opened again, it reads the file anew, also when closed and opened while it is read.
    raw->show();
    QVERIFY(raw->isDecoding());
    raw->close();
    raw->show();
    QTRY_COMPARE(shown.count(), 1);
    waitShown(raw);
    QCOMPARE(shown.count(), 1);
    view->zoomTo(1, view->centre());
    QCOMPARE(raw->findChild<RawHistogramView *>()->histogram().channels.size(), 4);
    QVERIFY(view->photositeAt(view->centre()));
}

void TestRawWindow::destroyedWhileDecoding()
{
    const QString big = writeDng(QStringLiteral("big.dng"), slowToRead());
    openByDrop(big);
    RawWindow *raw = openRawWindow();
    raw->setFile(QFile::encodeName(big), QStringLiteral("big.dng"), 1);
    QVERIFY(raw->isDecoding());
    // The main window takes the raw window with it: the decoding ends before either goes.
    mWindow.reset();
    QCoreApplication::processEvents();
}

void TestRawWindow::closesWithoutEndingTheProgram()
{
    openByDrop(writeDng(QStringLiteral("a.dng"), withRaw(8, 6)));
    RawWindow *raw = openRawWindow();
    waitShown(raw);
    raw->move(raw->pos() + QPoint(10, 0));
    const QRect placed = raw->geometry();
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);

    // Ctrl+W itself: the platform's first key for closing may be another (Ctrl+F4 here).
    QTest::keySequence(raw->windowHandle(), QKeySequence(Qt::CTRL | Qt::Key_W));
    QVERIFY(!raw->isVisible());
    QVERIFY(mWindow->isVisible());
    QTest::qWait(20);
    QCOMPARE(quitting.count(), 0);

    // Its place is written with the main window's settings, when quitting is confirmed.
    QVERIFY(!mStore->open()->contains(QStringLiteral("RawWindow/geometry")));
    ModalAnswer<QMessageBox> confirm([](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
    mWindow->close();
    QVERIFY(confirm.answered());
    QVERIFY(mStore->open()->contains(QStringLiteral("RawWindow/geometry")));

    // A new window (as at the next start) takes the place kept.
    auto again = std::make_unique<RawWindow>(mWindow.get());
    QCOMPARE(again->size(), placed.size());
    QCOMPARE(again->x(), placed.x());
}

void TestRawWindow::programsMenuAtThePointer()
{
    mWindow.reset();
    mStore->open()->setValue(QStringLiteral("OtherSettings/programmListe"),
                             QStringList{QStringLiteral("/usr/bin/gimp")});
    mWindow = std::make_unique<MainWindow>();
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    openByDrop(writeDng(QStringLiteral("a.dng"), withRaw(8, 6)));
    RawWindow *raw = openRawWindow();
    // Away from the main window's corner, and with room for the menu on the screen at any scale.
    raw->move(mWindow->frameGeometry().topLeft() + QPoint(40, 30));
    auto *view = raw->findChild<RawView *>(QStringLiteral("rawView"));
    const QPoint at(30, 20);
    QPoint menuAt;
    {
        ModalAnswer<QMenu> menu(
            [&menuAt](QMenu *shown) {
                menuAt = shown->pos();
                shown->close();
            },
            1000);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
        QCoreApplication::sendEvent(view, &event);
    }
    QCOMPARE(menuAt, view->mapToGlobal(at));
}

void TestRawWindow::firstPlaceOnTheScreen_data()
{
    QTest::addColumn<QRect>("screen"); // available, in logical pixels
    QTest::addColumn<QRect>("mainFrame");
    QTest::addColumn<QRect>("place");
    const QSize frame(2, 30);
    const QRect main(QPoint(0, 0), QSize(344, 497) + frame);
    QTest::newRow("1920 x 1080: beside, full size") << QRect(0, 0, 1920, 1050) << main << QRect(354, 0, 1100, 760);
    QTest::newRow("1366 x 768: beside, narrower and lower")
        << QRect(0, 0, 1366, 740) << main << QRect(354, 0, 1010, 710);
    QTest::newRow("main window on the right: beside it, left")
        << QRect(0, 0, 1366, 740) << main.translated(1020, 0) << QRect(0, 0, 1010, 710);
    // 1366 x 768 at scale 2: 683 x 384 logical pixels, no room beside the main window.
    QTest::newRow("scale 2: over the main window, its left in view")
        << QRect(0, 0, 683, 354) << main << QRect(170, 0, 511, 324);
}

void TestRawWindow::firstPlaceOnTheScreen()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, mainFrame);
    QFETCH(QRect, place);
    const QSize frame(2, 30);
    QCOMPARE(firstRawWindowPlace(screen, mainFrame, frame), place);
    // Inside the screen, frame and all.
    QVERIFY(screen.contains(QRect(place.topLeft(), place.size() + frame)));
}

void TestRawWindow::pictureTakesMostOfTheWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("share"); // of the window's width, at least
    // The first places on a 1920 x 1080 and a 1366 x 768 screen beside the main window.
    QTest::newRow("1920 x 1080") << QSize(1100, 760) << 0.6;
    QTest::newRow("1366 x 768") << QSize(1010, 710) << 0.6;
    // Over the main window on a 1366 x 768 screen at scale 2: the panel narrower still.
    QTest::newRow("1366 x 768 at scale 2") << QSize(511, 324) << 0.5;
}

// The side panel leaves most of the window's width to the picture (the old panel of 68 digits
// left it about half), and every line of its summary and readings stands within it, a line too
// long going on under its value.
void TestRawWindow::pictureTakesMostOfTheWindow()
{
    QFETCH(QSize, size);
    QFETCH(double, share);
    DngContents dng = withRaw(400, 300);
    dng.raw->table = QList<quint16>(256, 1000); // "table of 256" makes the image line long
    dng.raw->table[255] = 4000;
    openByDrop(writeDng(QStringLiteral("a.dng"), dng));
    RawWindow *raw = openRawWindow();
    raw->resize(size);
    waitShown(raw);
    auto *view = raw->findChild<RawView *>(QStringLiteral("rawView"));
    QTest::mousePress(view, Qt::LeftButton, Qt::ControlModifier, QPoint(1, 1));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ControlModifier, view->rect().bottomRight());
    QCOMPARE(raw->size(), size);
    QVERIFY2(view->width() > raw->width() * share, qPrintable(QString::number(view->width())));
    const auto *panel = raw->findChild<QWidget *>(QStringLiteral("rawSidePanel"));
    for (const char *name : {"lblRawSummary", "lblRawArea"}) {
        const auto *label = raw->findChild<QLabel *>(QLatin1String(name));
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        QVERIFY(lines.size() > 4);
        for (const QString &line : lines) {
            QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= panel->width(), qPrintable(line));
            QVERIFY2(!line.contains(QChar(0x2026)), qPrintable(line)); // nothing cut
        }
    }
    // Broken, the lines stand whole in the tooltip; each broken line goes on under its value.
    const QString summary = summaryOf(raw);
    QVERIFY(summary.contains(QStringLiteral("Raw image:  400 x 300, 8 bits, RGGB, table of 256\n")));
    QVERIFY(text(raw, "lblRawSummary").contains(QRegularExpression(QStringLiteral("\n +[0-9a-z]"))));
}

void TestRawWindow::screenToPhotosite_data()
{
    QTest::addColumn<double>("zoom"); // 0: fitted
    QTest::addColumn<int>("pixelsASite"); // device pixels
    QTest::newRow("fit") << 0.0 << 0;
    QTest::newRow("50 %") << 0.5 << -2; // two photosites a device pixel
    QTest::newRow("100 %") << 1.0 << 1;
    QTest::newRow("200 %") << 2.0 << 2;
    QTest::newRow("400 %") << 4.0 << 4;
}

void TestRawWindow::screenToPhotosite()
{
    QFETCH(double, zoom);
    QFETCH(int, pixelsASite);
    // Also run where a pixel is two of the screen's own (QT_SCALE_FACTOR=2): the picture is as
    // many times larger, so that it takes the same device pixels.
    const int ratio = qRound(qApp->devicePixelRatio());
    DngContents dng = withRaw(400 * ratio, 300 * ratio);
    dng.raw->defaultCrop = QRect(QPoint(10, 20) * ratio, QSize(380, 260) * ratio);
    QBuffer file;
    file.setData(buildDng(dng));
    QVERIFY(file.open(QIODevice::ReadOnly));
    RawReading reading = readRaw(&file);
    QVERIFY(reading.image);
    auto picture = std::make_shared<const RawPicture>(std::move(*reading.image), 1);

    RawView view;
    view.resize(190, 130);
    view.setPicture(picture, picture->renderFitted(view.deviceSize()));
    QCOMPARE(view.devicePixelRatioF(), double(ratio));
    const QPointF at(61, 47);
    if (zoom == 0) {
        // The whole area in view, at half a device pixel a photosite.
        QCOMPARE(view.fittedZoom(), 0.5);
        QCOMPARE(view.photositeAt({0, 0}), QPoint(10, 20) * ratio);
        QCOMPARE(view.photositeAt({189.9, 129.9}), QPoint(390, 280) * ratio - QPoint(1, 1));
        return;
    }
    const std::optional<QPoint> before = view.photositeAt(at);
    view.zoomTo(zoom, at);
    // The photosite under the pointer stays under it.
    QCOMPARE(view.photositeAt(at), before);
    // Along a row of device pixels the photosites change every pixelsASite pixels.
    QList<int> columns;
    for (int dx = 0; dx < 8; ++dx)
        columns << view.photositeAt(at + QPointF(double(dx) / ratio, 0))->x();
    for (int dx = 1; dx < 8; ++dx) {
        const int step = columns[dx] - columns[dx - 1];
        if (pixelsASite < 0)
            QCOMPARE(step, -pixelsASite);
        else
            QVERIFY(step == 0 || step == 1);
    }
    if (pixelsASite > 0) {
        const int span = columns.last() - columns.first();
        QVERIFY2(span >= 8 / pixelsASite - 1 && span <= 8 / pixelsASite, qPrintable(QString::number(span)));
    }
    // The edge of the counted area: nothing beyond it.
    view.zoomTo(zoom, {0, 0});
    QVERIFY(view.photositeAt({0.5, 0.5}));
}

void TestRawWindow::keysZoomAndSwitch()
{
    openByDrop(writeDng(QStringLiteral("a.dng"), withRaw(2000, 1500)));
    RawWindow *raw = openRawWindow();
    waitShown(raw);
    auto *view = raw->findChild<RawView *>(QStringLiteral("rawView"));
    // Each key, the zoom it leads to and the zoom shown; the digits are left to rating (1 gives
    // the file a star, which the title shows).
    const QList<std::tuple<Qt::Key, std::optional<double>, QString>> zooms = {
        {Qt::Key_1, std::nullopt, "Fit"}, {Qt::Key_Z, 1.0, "100 %"},    {Qt::Key_Plus, 2.0, "200 %"},
        {Qt::Key_Plus, 4.0, "400 %"},     {Qt::Key_Plus, 4.0, "400 %"}, {Qt::Key_Minus, 2.0, "200 %"},
        {Qt::Key_F, std::nullopt, "Fit"}, {Qt::Key_Plus, 0.5, "50 %"},  {Qt::Key_Minus, std::nullopt, "Fit"},
    };
    for (const auto &[key, zoom, shown] : zooms) {
        QTest::keyClick(raw, key);
        QVERIFY2(view->zoom() == zoom,
                 qPrintable(QKeySequence(key).toString() + QString::number(view->zoom().value_or(-1))));
        QCOMPARE(text(raw, "lblRawZoom"), shown);
        QCOMPARE(raw->windowTitle(), QStringLiteral("a.dng ★ (%1) – Raw image").arg(shown));
    }
    // The wheel zooms in and out at the pointer.
    const QPointF at = view->centre() + QPointF(7, 5);
    const auto wheel = [view, at](int delta) {
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &event);
    };
    wheel(120);
    QCOMPARE(view->zoom(), 0.5);
    const QPoint under = *view->photositeAt(at);
    wheel(120);
    QCOMPARE(view->zoom(), 1.0);
    // The place under the pointer stays, to the rounding of the picture's corner to a pixel.
    const QPoint moved = *view->photositeAt(at) - under;
    QVERIFY2(std::abs(moved.x()) <= 1 && std::abs(moved.y()) <= 1,
             qPrintable(QStringLiteral("%1 %2").arg(moved.x()).arg(moved.y())));
    wheel(-120);
    QCOMPARE(view->zoom(), 0.5);

    // P does nothing, and is not offered, where a photosite has no pixel of its own.
    QCOMPARE(view->drawing(), RawDrawing::Colour);
    QTest::keyClick(raw, Qt::Key_P);
    QCOMPARE(view->drawing(), RawDrawing::Colour);
    QTest::keyClick(raw, Qt::Key_Z);
    QTest::keyClick(raw, Qt::Key_P);
    QCOMPARE(view->drawing(), RawDrawing::Photosites);
    QTest::keyClick(raw, Qt::Key_P);
    QCOMPARE(view->drawing(), RawDrawing::Colour);
    auto *clipping = raw->findChild<QAction *>(QStringLiteral("actionClipping"));
    QVERIFY(!clipping->isChecked());
    QTest::keyClick(raw, Qt::Key_C);
    QVERIFY(clipping->isChecked());

    // F11 fills the screen and gives it back, as does Escape.
    QTest::keyClick(raw, Qt::Key_F11);
    QVERIFY(raw->windowState() & Qt::WindowFullScreen);
    QTest::keyClick(raw, Qt::Key_Escape);
    QVERIFY(!(raw->windowState() & Qt::WindowFullScreen));
    QVERIFY(raw->isVisible());
}

void TestRawWindow::draggingPans()
{
    openByDrop(writeDng(QStringLiteral("a.dng"), withRaw(2000, 1500)));
    RawWindow *raw = openRawWindow();
    waitShown(raw);
    auto *view = raw->findChild<RawView *>(QStringLiteral("rawView"));
    const QPoint at = view->rect().center();
    view->zoomTo(1, at);
    const QPoint before = *view->photositeAt(at);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(view, at + QPoint(-20, -10));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at + QPoint(-20, -10));
    // The picture moved with the pointer: what lay 20 pixels right of it now lies under it, a
    // photosite a device pixel.
    const int ratio = qRound(view->devicePixelRatioF());
    QCOMPARE(*view->photositeAt(at), before + QPoint(20, 10) * ratio);

    // The arrows move it by a tenth of the view, with Shift by half; Fit stays as it is.
    const QSize room = view->deviceSize();
    const QList<std::tuple<QKeyCombination, QPoint>> arrows = {
        {Qt::Key_Right, {room.width() / 10, 0}},
        {Qt::Key_Down, {0, room.height() / 10}},
        {Qt::SHIFT | Qt::Key_Left, {-room.width() / 2, 0}},
        {Qt::SHIFT | Qt::Key_Up, {0, -room.height() / 2}},
    };
    for (const auto &[key, moved] : arrows) {
        const QPoint from = *view->photositeAt(at);
        QTest::keyClick(raw, key.key(), key.keyboardModifiers());
        const QPoint by = *view->photositeAt(at) - from;
        QVERIFY2(std::abs(by.x() - moved.x()) <= 1 && std::abs(by.y() - moved.y()) <= 1,
                 qPrintable(QStringLiteral("%1 %2").arg(by.x()).arg(by.y())));
    }
    QTest::keyClick(raw, Qt::Key_F);
    const QPoint fitted = *view->photositeAt(at);
    QTest::keyClick(raw, Qt::Key_Right);
    QCOMPARE(*view->photositeAt(at), fitted);
}

void TestRawWindow::tilesDrawnOffTheGuiThread()
{
    openByDrop(writeDng(QStringLiteral("a.dng"), withRaw(2000, 1500)));
    RawWindow *raw = openRawWindow();
    waitShown(raw);
    auto *view = raw->findChild<RawView *>(QStringLiteral("rawView"));
    // A new zoom paints at once, the fitted picture standing in, and the tiles follow.
    view->zoomTo(1, view->centre());
    view->repaint();
    QVERIFY(view->tilesPending());
    QTRY_VERIFY(!view->tilesPending());
    const QPoint at = view->rect().center();
    const QPoint site = *view->photositeAt(at);
    auto picture = std::make_shared<const RawPicture>(*readRawFile(raw->file()).image, 1);
    const qreal ratio = view->devicePixelRatioF();
    QCOMPARE(view->grab().toImage().pixel(at * ratio),
             picture->renderPhotosites(QRect(site, QSize(1, 1)), RawDrawing::Colour, false).pixel(0, 0));
}

void TestRawWindow::twoFramesSideBySide()
{
    // A flat frame, then two with detail: the flat one scores lowest.
    DngContents flat = withRaw(400, 300);
    flat.raw->codes = QList<quint16>(400 * 300, 100);
    const QString first = writeDng(QStringLiteral("L1.dng"), flat);
    writeDng(QStringLiteral("L2.dng"), withRaw(400, 300));
    writeDng(QStringLiteral("L3.dng"), withRaw(400, 300));
    openByDrop(first);
    RawWindow *raw = openRawWindow();
    waitShown(raw);

    // View > Compare: this frame stays on the left; the main window and the right side step on.
    QTest::keySequence(mWindow->windowHandle(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    QVERIFY(raw->isComparing());
    QCOMPARE(text(mWindow.get(), "lblFileName"), QStringLiteral("L2.dng"));
    waitShown(raw);
    auto *frozen = raw->findChild<RawView *>(QStringLiteral("rawFrozenView"));
    auto *live = raw->findChild<RawView *>(QStringLiteral("rawView"));
    QVERIFY(frozen->isVisible() && live->isVisible());
    QVERIFY(text(raw, "lblRawFrozenTitle").startsWith(QStringLiteral("L1.dng · focus 0.0")));
    QVERIFY2(text(raw, "lblRawLiveTitle").startsWith(QStringLiteral("L2.dng · focus ")),
             qPrintable(text(raw, "lblRawLiveTitle")));
    QVERIFY(text(raw, "lblRawLiveTitle").endsWith(QStringLiteral(" · sharper")));

    // Locked: a zoom and a move of either side is the other's.
    QTest::keyClick(raw, Qt::Key_Z);
    QTest::keyClick(raw, Qt::Key_Right);
    QCOMPARE(frozen->zoom(), 1.0);
    // The photosite in each view's middle, to the rounding of each picture's corner to a pixel:
    // the sides may differ in width.
    const auto middle = [](RawView *view) { return view->photositeAt(QRectF(view->rect()).center()); };
    const QPoint offset = middle(frozen).value_or(QPoint(-9, -9)) - middle(live).value_or(QPoint());
    QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1,
             qPrintable(QStringLiteral("%1 %2").arg(offset.x()).arg(offset.y())));
    // L unlocks: the right side moves alone.
    QTest::keyClick(raw, Qt::Key_L);
    QVERIFY(text(raw, "lblRawLiveTitle").contains(QStringLiteral("unlocked")));
    const std::optional<QPoint> before = middle(frozen);
    QTest::keyClick(raw, Qt::Key_Left);
    QCOMPARE(middle(frozen), before);
    QVERIFY(middle(live) != before);

    // Page Down steps the right side; the left keeps its frame.
    QTest::keyClick(raw, Qt::Key_PageDown);
    waitShown(raw);
    QVERIFY(text(raw, "lblRawLiveTitle").startsWith(QStringLiteral("L3.dng")));
    QVERIFY(text(raw, "lblRawFrozenTitle").startsWith(QStringLiteral("L1.dng")));

    // Ctrl+Shift+C again: one frame.
    QTest::keySequence(raw->windowHandle(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    QVERIFY(!raw->isComparing());
    QVERIFY(!frozen->isVisible());
}

void TestRawWindow::readoutUnderThePointer()
{
    openByDrop(writeDng(QStringLiteral("a.dng"), withRaw(40, 30)));
    RawWindow *raw = openRawWindow();
    waitShown(raw);
    auto *view = raw->findChild<RawView *>(QStringLiteral("rawView"));
    view->zoomTo(4, view->centre());
    const QPoint at = view->rect().center();
    QTest::mouseMove(view, at);
    const QPoint site = *view->photositeAt(at);
    const int code = (site.x() + 3 * site.y()) % 256;
    const QString channel = QStringList{"R", "G1", "G2", "B"}[(site.y() % 2) * 2 + site.x() % 2];
    // Then the block's four photosites, row by row.
    const QPoint block(site.x() & ~1, site.y() & ~1);
    const auto codeAt = [](QPoint p) { return (p.x() + 3 * p.y()) % 256; };
    QCOMPARE(text(raw, "lblRawReadout"),
             QStringLiteral("x %1  y %2  %3  code %4  value %4  %5 EV  block R %6 G1 %7 G2 %8 B %9")
                 .arg(site.x())
                 .arg(site.y())
                 .arg(channel)
                 .arg(code)
                 .arg(std::log2(code / 200.0), 0, 'f', 2)
                 .arg(codeAt(block))
                 .arg(codeAt(block + QPoint(1, 0)))
                 .arg(codeAt(block + QPoint(0, 1)))
                 .arg(codeAt(block + QPoint(1, 1))));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view, &leave);
    QVERIFY(text(raw, "lblRawReadout").isEmpty());
}

// The Sensor Check lists the spots of a flat frame and rings them; N shows the next at 100 % in
// the view's centre, Shift+N the one before, round the list.
void TestRawWindow::sensorCheckSteps()
{
    SensorFrames::Frame frame;
    frame.width = 1024;
    frame.height = 768;
    frame.spots = {{QPoint(300, 200), 30, 0.1, false}, {QPoint(700, 500), 20, 0.05, true}};
    DngContents dng;
    dng.preview = defaultPreview(16, 12);
    dng.raw = SensorFrames::flat(frame);
    openByDrop(writeDng(QStringLiteral("flat.dng"), dng));
    RawWindow *raw = openRawWindow();
    waitShown(raw);
    auto *view = raw->findChild<RawView *>(QStringLiteral("rawView"));
    QSignalSpy checked(raw, &RawWindow::sensorChecked);
    raw->findChild<QAction *>(QStringLiteral("actionSensorCheck"))->trigger();
    QVERIFY(checked.wait(20000));
    const QList<SensorSpot> spots = raw->sensorCheck().spots;
    QCOMPARE(spots.size(), 2);
    auto *list = raw->findChild<QListWidget *>(QStringLiteral("lstSensorSpots"));
    QCOMPARE(list->count(), 3);
    // Whole in its tooltip where the panel is too narrow for it.
    const QListWidgetItem *first = list->item(0);
    QCOMPARE(first->toolTip().isEmpty() ? first->text() : first->toolTip(),
             QStringLiteral("Sensor: flat frame, 2 spots"));
    const auto centred = [view](const SensorSpot &spot) {
        const std::optional<QPoint> site = view->photositeAt(view->centre());
        // In the centre, as far as the picture's edges let it be.
        return view->zoom() == 1.0 && site && std::abs(site->x() - spot.centre.x()) <= view->width() / 2
            && std::abs(site->y() - spot.centre.y()) <= view->height() / 2
            && (std::abs(site->x() - spot.centre.x()) <= 2 || std::abs(site->y() - spot.centre.y()) <= 2);
    };
    QTest::keyClick(raw, Qt::Key_N);
    QVERIFY(centred(spots[0]));
    QCOMPARE(list->currentRow(), 1);
    QTest::keyClick(raw, Qt::Key_N);
    QVERIFY(centred(spots[1]));
    QTest::keyClick(raw, Qt::Key_N);
    QVERIFY(centred(spots[0]));
    QTest::keyClick(raw, Qt::Key_N, Qt::ShiftModifier);
    QVERIFY(centred(spots[1]));
    QCOMPARE(list->currentRow(), 2);
}

// Ctrl+Shift+F marks the chart's fine stripes and not the sky, fitted and at 100 %; pressed
// again, none.
void TestRawWindow::focusPeaking()
{
    DngContents dng;
    dng.preview = defaultPreview(16, 12);
    dng.raw = FocusChart::photosites(FocusChart::chart(), false, 0.01);
    openByDrop(writeDng(QStringLiteral("chart.dng"), dng));
    RawWindow *raw = openRawWindow();
    waitShown(raw);
    auto *view = raw->findChild<RawView *>(QStringLiteral("rawView"));
    auto *button = raw->findChild<QToolButton *>(QStringLiteral("btnFocus"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Focus"));
    QVERIFY(!button->isChecked());
    QTest::keyClick(raw, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(button->isChecked());
    QTRY_VERIFY(view->hasFocusMarks());

    // The view's points of the chart's fine stripes and of the sky, by the photosites under them.
    const auto pointsOf = [view](QRect sites) {
        QRect points;
        for (int y = 0; y < view->height(); y += 2) {
            for (int x = 0; x < view->width(); x += 2) {
                const std::optional<QPoint> site = view->photositeAt(QPointF(x + 0.5, y + 0.5));
                if (site && sites.contains(*site))
                    points = points.united(QRect(x, y, 2, 2));
            }
        }
        return points;
    };
    const QRect stripes(16, 16, 224, 160);
    const QRect sky(16, FocusChart::kSkyTop + 16, 480, 160);
    const auto grabbed
        = [view] { return view->grab().toImage().convertToFormat(QImage::Format_RGB32).scaled(view->size()); };
    for (const bool fitted : {true, false}) {
        if (!fitted) {
            // At 100 % the marks' tiles are drawn off the GUI thread with the picture's: the
            // first paint shows none, the paint once they are in shows them.
            view->zoomTo(1, view->mapFromGlobal(QPoint()) + QPointF(1, 1));
            QCOMPARE(focusMarked(grabbed(), pointsOf(stripes)), 0);
            QVERIFY(view->tilesPending());
            QTRY_VERIFY(!view->tilesPending());
        }
        const QImage shown = grabbed();
        const QRect onStripes = pointsOf(stripes);
        const QRect onSky = pointsOf(sky);
        QVERIFY(!onStripes.isEmpty());
        QVERIFY2(focusMarked(shown, onStripes) > onStripes.width() * onStripes.height() / 4,
                 qPrintable(QStringLiteral("fitted %1: %2").arg(fitted).arg(focusMarked(shown, onStripes))));
        if (!onSky.isEmpty())
            QCOMPARE(focusMarked(shown, onSky), 0);
    }
    QTest::keyClick(raw, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!view->hasFocusMarks());
    QCOMPARE(focusMarked(view->grab().toImage().convertToFormat(QImage::Format_RGB32), view->rect()), 0);
}

void TestRawWindow::areaReadings_data()
{
    QTest::addColumn<bool>("fitted");
    QTest::addColumn<QPoint>("from"); // photosites, or outside the picture: (-1, -1) its view's corner
    QTest::addColumn<QPoint>("to");
    QTest::newRow("odd offsets, at 100 %") << false << QPoint(7, 5) << QPoint(19, 13);
    QTest::newRow("one photosite, at 100 %") << false << QPoint(11, 10) << QPoint(11, 10);
    QTest::newRow("backwards, at 100 %") << false << QPoint(30, 25) << QPoint(3, 2);
    QTest::newRow("the whole frame, fitted") << true << QPoint(0, 0) << QPoint(79, 59);
    QTest::newRow("from outside the picture, fitted") << true << QPoint(-1, -1) << QPoint(40, 30);
}

// A Ctrl+drag through real mouse events: the readings of exactly the photosites from the one
// pressed on to the one released on, clipped to the picture, against a count made here.
void TestRawWindow::areaReadings()
{
    QFETCH(bool, fitted);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    openByDrop(writeDng(QStringLiteral("a.dng"), withRaw(80, 60)));
    RawWindow *raw = openRawWindow();
    waitShown(raw);
    auto *view = raw->findChild<RawView *>(QStringLiteral("rawView"));
    if (!fitted)
        view->zoomTo(4, view->mapFromGlobal(QPoint()) + QPointF(1, 1));
    // A view's point inside a photosite, off its edges (a photosite is at least 4 pixels wide).
    const auto pointOf = [view](QPoint site) {
        if (site.x() < 0)
            return QPoint(1, 1);
        for (int y = 0; y < view->height(); ++y) {
            for (int x = 0; x < view->width(); ++x) {
                if (view->photositeAt(QPointF(x + 0.5, y + 0.5)) == site)
                    return QPoint(x + 1, y + 1);
            }
        }
        return QPoint(-1, -1);
    };
    const QPoint pressAt = pointOf(from);
    const QPoint releaseAt = pointOf(to);
    QVERIFY(releaseAt.x() >= 0);
    QTest::mousePress(view, Qt::LeftButton, Qt::ControlModifier, pressAt);
    QTest::mouseMove(view, (pressAt + releaseAt) / 2);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ControlModifier, releaseAt);

    const QRect rect = QRect(from.x() < 0 ? QPoint(0, 0) : from, to).normalized();
    QCOMPARE(view->area().value_or(QRect()), rect);
    // Counted here: codes (x + 3 · y) % 256, no table; white 200.
    QStringList expected{
        QStringLiteral("Area: %1 x %2 at %3, %4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y())};
    const char *names[] = {"R", "G1", "G2", "B"};
    for (int position = 0; position < 4; ++position) {
        qint64 sites = 0, sum = 0, clipped = 0, dark = 0;
        int max = -1;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if ((y % 2) * 2 + x % 2 != position)
                    continue;
                const int value = (x + 3 * y) % 256;
                ++sites;
                sum += value;
                max = std::max(max, value);
                clipped += value >= 200;
                dark += 256 * value < 200;
            }
        }
        if (sites == 0) {
            expected << QStringLiteral("%1 no photosites").arg(QLatin1String(names[position]), -4);
            continue;
        }
        expected << QStringLiteral("%1 %2 photosites, mean %3, max %4")
                        .arg(QLatin1String(names[position]), -4)
                        .arg(sites)
                        .arg(double(sum) / double(sites), 0, 'f', 1)
                        .arg(max)
                 << QStringLiteral("     max %1, clipped %2, dark %3")
                        .arg(max == 0 ? QStringLiteral("black") : evText(std::log2(max / 200.0), max >= 200))
                        .arg(clipped)
                        .arg(dark);
    }
    QCOMPARE(areaOf(raw), expected.join(QLatin1Char('\n')));
}

QTEST_MAIN(TestRawWindow)
#include "tst_rawwindow.moc"
