// The sensor check beside LibRaw's open and unpack of the same camera-size flat frame (5216 ×
// 3472 8-bit M9 photosites, from the page cache), on one thread each, and the memory the check
// takes above the process's before it.

#include "raw/sensorcheck.h"
#include "tests/common/sensorframes.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#ifdef VEXAMO_BENCH_LIBRAW
#include <libraw/libraw.h>
#endif

#include <fstream>
#include <string>

namespace {

// A flat frame with a few spots, written once (its making takes seconds).
const QString &flatFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        SensorFrames::Frame frame;
        frame.spots = SensorFrames::randomSpots(frame.width, frame.height, 1, {6, 30, 60}, {0.03, 0.1});
        return writeFile(folder.path(), QStringLiteral("L1000950.DNG"), SensorFrames::file(SensorFrames::flat(frame)));
    }();
    return path;
}

qint64 statusKiB(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        qint64 kib = 0;
        if (name == field + ":" && status >> kib)
            return kib;
    }
    return 0;
}

void BM_SensorCheck(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(flatFile());
    // The peak resident size starts again from the present one: the frame's making is not counted.
    std::ofstream("/proc/self/clear_refs") << "5";
    const qint64 before = statusKiB("VmRSS");
    for (auto _ : state)
        benchmark::DoNotOptimize(checkSensorFile(path));
    // The peak above what the process held before: meaningful when this runs alone
    // (--benchmark_filter=BM_SensorCheck).
    state.counters["peakMiB"] = double(statusKiB("VmHWM") - before) / 1024;
}
BENCHMARK(BM_SensorCheck)->Unit(benchmark::kMillisecond);

#ifdef VEXAMO_BENCH_LIBRAW
void BM_SensorLibRawUnpack(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(flatFile());
    for (auto _ : state) {
        LibRaw processor;
        if (processor.open_file(path.constData()) != LIBRAW_SUCCESS || processor.unpack() != LIBRAW_SUCCESS) {
            state.SkipWithError("LibRaw could not read the file");
            return;
        }
        benchmark::DoNotOptimize(processor.imgdata.rawdata.raw_image);
    }
}
BENCHMARK(BM_SensorLibRawUnpack)->Unit(benchmark::kMillisecond);
#endif

} // namespace
