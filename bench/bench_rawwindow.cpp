// The raw window against its physical floor and the field's library, in one run: one
// camera-size 8-bit M9 file from the page cache read, counted once (the floor), shown fitted in
// the raw window, and unpacked and drawn at half size by LibRaw; a pan step at 100 % in a
// 1920 × 1080 view; the work of one hover move; the memory one file takes; vexamo-info --raw's
// work with the focus score's part of it; focus peaking beside the fitted picture, and a first
// view at 100 % with its marks; the readings of a rectangle as large as the frame.

#include "app/rawview.h"
#include "app/rawwindow.h"

#include "raw/rawdecoder.h"
#include "raw/rawfocus.h"
#include "raw/rawresult.h"
#include "raw/rawstatistics.h"
#include "rawrender/focuspeaking.h"
#include "tests/common/dngbuilder.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#ifdef VEXAMO_BENCH_LIBRAW
#include <libraw/libraw.h>
#endif

#include <malloc.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

// The file, written once for every benchmark here (its making costs seconds).
const QString &cameraFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        DngContents dng;
        setCameraSizeRaw(dng, defaultPreview());
        return writeFile(folder.path(), QStringLiteral("L1000900.DNG"), buildDng(dng));
    }();
    return path;
}

// A field of /proc/self/status in bytes, e.g. "VmHWM" (the peak resident size).
qint64 statusBytes(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        qint64 kib = 0;
        if (name == field + ":" && status >> kib)
            return kib * 1024;
    }
    return 0;
}

void waitFor(RawWindow &window)
{
    QEventLoop loop;
    QObject::connect(&window, &RawWindow::contentsShown, &loop, &QEventLoop::quit);
    loop.exec();
}

// The floor: the file's bytes read from the page cache into memory that holds them.
void BM_RawFloorRead(benchmark::State &state)
{
    QFile file(cameraFile());
    file.open(QIODevice::ReadOnly);
    QByteArray bytes(file.size(), Qt::Uninitialized);
    for (auto _ : state) {
        file.seek(0);
        benchmark::DoNotOptimize(file.read(bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_RawFloorRead)->Unit(benchmark::kMillisecond);

// The floor: one pass over the photosites, counting the codes of each position.
void BM_RawFloorPass(benchmark::State &state)
{
    const RawReading reading = readRawFile(QFile::encodeName(cameraFile()));
    const RawImage &image = *reading.image;
    const auto *samples = reinterpret_cast<const uchar *>(image.samples.constData());
    for (auto _ : state) {
        std::array<std::array<quint32, 256>, 4> counts{};
        for (int y = 0; y < image.height; ++y) {
            const uchar *row = samples + qsizetype(y) * image.width;
            auto &even = counts[size_t((y & 1) * 2)];
            auto &odd = counts[size_t((y & 1) * 2 + 1)];
            for (int x = 0; x + 1 < image.width; x += 2) {
                ++even[row[x]];
                ++odd[row[x + 1]];
            }
        }
        benchmark::DoNotOptimize(counts);
    }
    state.SetBytesProcessed(state.iterations() * image.samples.size());
}
BENCHMARK(BM_RawFloorPass)->Unit(benchmark::kMillisecond);

// vexamo-info --raw's work on the file: read band by band, counted, the focus measured.
void BM_RawExamine(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(cameraFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(examineRaw(path));
}
BENCHMARK(BM_RawExamine)->Unit(benchmark::kMillisecond);

// BM_RawExamine without the focus: the file read band by band and counted, the floor the
// focus score is measured against.
void BM_RawCount(benchmark::State &state)
{
    for (auto _ : state) {
        QFile file(cameraFile());
        file.open(QIODevice::ReadOnly);
        RawImage layout;
        std::optional<RawCounter> counter;
        readRawRows(&file, &layout, [&](const RawImage &rows, int firstRow, int rowCount, const char *codes) {
            if (!counter)
                counter.emplace(rows);
            counter->add(firstRow, rowCount, codes);
        });
        benchmark::DoNotOptimize(counter->statistics());
    }
}
BENCHMARK(BM_RawCount)->Unit(benchmark::kMillisecond);

// The focus score alone, the part of BM_RawExamine it takes: the measure over the photosites
// held, in each kernel (0 plain, 1 AVX2, 2 AVX-512) the processor runs.
void BM_RawFocusScore(benchmark::State &state)
{
    const auto kernel = RawFocusKernel(state.range(0));
    const std::vector<RawFocusKernel> kernels = rawFocusKernels();
    if (std::find(kernels.cbegin(), kernels.cend(), kernel) == kernels.cend()) {
        state.SkipWithError("the processor does not run this kernel");
        return;
    }
    const RawReading reading = readRawFile(QFile::encodeName(cameraFile()));
    for (auto _ : state)
        benchmark::DoNotOptimize(measureFocus(*reading.image, kernel));
}
BENCHMARK(BM_RawFocusScore)
    ->DenseRange(int(RawFocusKernel::Plain), int(RawFocusKernel::Avx512))
    ->Unit(benchmark::kMillisecond);

// Focus peaking switched on over the fitted picture: the marks found, and drawn at the size of
// the fitted picture of BM_RawFittedRender.
void BM_RawFocusPeaking(benchmark::State &state)
{
    RawReading reading = readRawFile(QFile::encodeName(cameraFile()));
    const RawPicture picture(std::move(*reading.image), 1);
    const QSize size = picture.renderFitted(QSize(760, 700)).picture.size();
    for (auto _ : state) {
        const RawFocusMarks marks = focusMarks(picture.image());
        benchmark::DoNotOptimize(fittedFocusMarks(picture, marks, size));
    }
}
BENCHMARK(BM_RawFocusPeaking)->Unit(benchmark::kMillisecond)->UseRealTime();

// The readings of a rectangle as large as the whole frame, counted and put in words.
void BM_RawAreaReadings(benchmark::State &state)
{
    const RawReading reading = readRawFile(QFile::encodeName(cameraFile()));
    const RawImage &image = *reading.image;
    for (auto _ : state)
        benchmark::DoNotOptimize(rawAreaLines(image, image.area, countRawArea(image, image.area)));
}
BENCHMARK(BM_RawAreaReadings)->Unit(benchmark::kMillisecond);

// From the file chosen to the fitted raw view painted: read, counted, fitted on the worker
// thread, then shown and painted. Counters: the peak resident memory the window took for the
// file beyond what the program held before, and the raw strip's size.
void BM_RawWindowFitted(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(cameraFile());
    QWidget owner;
    auto window = std::make_unique<RawWindow>(&owner);
    window->resize(1100, 760);
    window->show();
    QCoreApplication::processEvents();
    malloc_trim(0);
    const qint64 before = statusBytes("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    auto *view = window->findChild<RawView *>(QStringLiteral("rawView"));
    for (auto _ : state) {
        window->setFile(path, QStringLiteral("L1000900.DNG"), 1);
        waitFor(*window);
        view->repaint();
    }
    state.counters["peak_MiB"] = double(statusBytes("VmHWM") - before) / (1 << 20);
    state.counters["strip_MiB"] = double(qint64(5216) * 3472) / (1 << 20);
}
BENCHMARK(BM_RawWindowFitted)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ctrl+R: a raw window made and shown for the file, until its fitted picture is painted and
// settled (no second rendering due), as a user sees it open.
void BM_RawWindowOpened(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(cameraFile());
    QWidget owner;
    for (auto _ : state) {
        auto window = std::make_unique<RawWindow>(&owner);
        window->resize(1100, 760);
        window->setFile(path, QStringLiteral("L1000900.DNG"), 1);
        window->show();
        waitFor(*window);
        while (!window->isSettled())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        window->findChild<RawView *>(QStringLiteral("rawView"))->repaint();
    }
}
BENCHMARK(BM_RawWindowOpened)->Unit(benchmark::kMillisecond)->UseRealTime();

// A compare step: Page Down in a comparison, the next file read and fitted on the right and
// both frames painted.
void BM_RawCompareStep(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(cameraFile());
    QWidget owner;
    auto window = std::make_unique<RawWindow>(&owner);
    window->resize(1100, 760);
    window->setFile(path, QStringLiteral("L1000900.DNG"), 1);
    window->show();
    waitFor(*window);
    window->startComparing();
    auto *frozen = window->findChild<RawView *>(QStringLiteral("rawFrozenView"));
    auto *live = window->findChild<RawView *>(QStringLiteral("rawView"));
    for (auto _ : state) {
        window->setFile(path, QStringLiteral("L1000900.DNG"), 1);
        waitFor(*window);
        while (!window->isSettled())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        live->repaint();
        frozen->repaint();
    }
}
BENCHMARK(BM_RawCompareStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fitted rendering alone, of the picture held, into the view of a 1100 × 760 window.
void BM_RawFittedRender(benchmark::State &state)
{
    RawReading reading = readRawFile(QFile::encodeName(cameraFile()));
    const RawPicture picture(std::move(*reading.image), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(picture.renderFitted(QSize(760, 700)));
}
BENCHMARK(BM_RawFittedRender)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VEXAMO_BENCH_LIBRAW
// The field's library: the same file opened, unpacked and processed at half size (a pixel a
// 2 × 2 block, as the fitted view draws) into an RGB picture in memory.
void BM_LibRawHalfSize(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(cameraFile());
    for (auto _ : state) {
        LibRaw processor;
        processor.imgdata.params.half_size = 1;
        if (processor.open_file(path.constData()) != LIBRAW_SUCCESS || processor.unpack() != LIBRAW_SUCCESS
            || processor.dcraw_process() != LIBRAW_SUCCESS) {
            state.SkipWithError("LibRaw could not read the file");
            return;
        }
        int error = 0;
        libraw_processed_image_t *picture = processor.dcraw_make_mem_image(&error);
        benchmark::DoNotOptimize(picture);
        LibRaw::dcraw_clear_mem(picture);
    }
}
BENCHMARK(BM_LibRawHalfSize)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// A view of 1920 × 1080 at 100 %, the picture shown and decoded.
struct PanView
{
    PanView()
    {
        RawReading reading = readRawFile(QFile::encodeName(cameraFile()));
        picture = std::make_shared<const RawPicture>(std::move(*reading.image), 1);
        view.resize(1920, 1080);
        view.setPicture(picture, picture->renderFitted(view.deviceSize()));
        view.show();
        QCoreApplication::processEvents();
        view.zoomTo(1, view.rect().center());
    }
    void send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }
    std::shared_ptr<const RawPicture> picture;
    RawView view;
};

// One step of a drag at 100 %: the pointer moved 24 pixels, the view painted, the tiles
// coming into view drawn (state.range(0) 1: every tile drawn anew, as a first pass would).
void BM_RawPanStep(benchmark::State &state)
{
    PanView pan;
    const bool anew = state.range(0) == 1;
    QPointF at(960, 540);
    double direction = -24;
    pan.send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    int steps = 0;
    for (auto _ : state) {
        // To one end of the picture and back: 5216 photosites less the view's 1920.
        if (++steps % 130 == 0)
            direction = -direction;
        at.rx() += direction;
        if (anew) {
            state.PauseTiming();
            pan.view.setPicture(pan.picture, {}); // lets go of the tiles kept
            state.ResumeTiming();
        }
        pan.send(QEvent::MouseMove, at, Qt::LeftButton);
        pan.view.repaint();
        // The tiles coming into view are drawn off the GUI thread: until they are in.
        if (pan.view.tilesPending()) {
            QEventLoop loop;
            QObject::connect(&pan.view, &RawView::tilesDrawn, &loop, &QEventLoop::quit);
            loop.exec();
            pan.view.repaint();
        }
    }
}
BENCHMARK(BM_RawPanStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A first view at 100 % with focus peaking on, every tile of the picture and of its marks
// drawn anew: the paint that answers the zoom on the GUI thread alone (state.range(0) 0), and
// until the tiles and marks are in and painted (1).
void BM_RawPeakingZoomStep(benchmark::State &state)
{
    PanView pan;
    const auto marks = std::make_shared<const RawFocusMarks>(focusMarks(pan.picture->image()));
    const RawPicture::Fitted fitted = pan.view.fitted(); // stands in, scaled, until the tiles are in
    const bool waited = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        pan.view.setPicture(pan.picture, fitted); // lets go of the tiles kept
        pan.view.setFocusMarks(marks);
        // Any drawing still under way from the last turn is done with first.
        while (pan.view.tilesPending()) {
            QEventLoop loop;
            QObject::connect(&pan.view, &RawView::tilesDrawn, &loop, &QEventLoop::quit);
            loop.exec();
        }
        pan.view.setPicture(pan.picture, fitted);
        pan.view.setFocusMarks(marks);
        state.ResumeTiming();
        pan.view.repaint();
        if (waited && pan.view.tilesPending()) {
            QEventLoop loop;
            QObject::connect(&pan.view, &RawView::tilesDrawn, &loop, &QEventLoop::quit);
            loop.exec();
            pan.view.repaint();
        }
    }
}
BENCHMARK(BM_RawPeakingZoomStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One hover move's work: the photosite under the pointer and its readout text.
void BM_RawHoverReadout(benchmark::State &state)
{
    PanView pan;
    int step = 0;
    for (auto _ : state) {
        const QPointF at(step % 1900 + 0.5, step % 1000 + 0.5);
        const std::optional<QPoint> site = pan.view.photositeAt(at);
        benchmark::DoNotOptimize(rawReadout(*pan.picture, *site));
        ++step;
    }
}
BENCHMARK(BM_RawHoverReadout);

} // namespace
