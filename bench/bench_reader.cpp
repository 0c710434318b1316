// processFile on a full-size camera file and on each hostile file: time per file and the bytes
// read from it.

#include "inspect/tvexamofile.h"
#include "reader/paneltexts.h"

#include "tests/common/dngbuilder.h"
#include "tests/common/hostilefiles.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Page faults per file: memory handed back to the system and faulted in again shows here.
void countFaults(benchmark::State &state, long faultsBefore)
{
    state.counters["faults_per_file"]
        = benchmark::Counter(double(minorFaults() - faultsBefore) / double(state.iterations()));
}

QTemporaryDir &benchDir()
{
    static QTemporaryDir dir;
    return dir;
}

void processOnce(benchmark::State &state, const QString &path)
{
    qint64 bytesRead = 0;
    const long faults = minorFaults();
    for (auto _ : state) {
        TVexamoFile record(path);
        benchmark::DoNotOptimize(record.processFile());
        bytesRead = record.record().bytesRead();
    }
    countFaults(state, faults);
    state.counters["bytes_read"] = benchmark::Counter(double(bytesRead));
    state.counters["files_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// An M9 file of camera size: the 320 × 240 preview in IFD0 and an 18 MB raw strip behind
// SubIFDs, which the walk never visits.
void BM_ProcessCameraFile(benchmark::State &state)
{
    DngContents dng;
    dng.rawStripBytes = 5216u * 3472u;
    static const QString path = writeFile(benchDir().path(), QStringLiteral("L1000001.DNG"), buildDng(dng));
    processOnce(state, path);
}
BENCHMARK(BM_ProcessCameraFile)->Unit(benchmark::kMillisecond);

// The same file, one record after the other as vexamo-info reads a batch: the reading core and
// the panel's texts, no pixmap.
void BM_ReadCoreCameraFile(benchmark::State &state)
{
    DngContents dng;
    dng.rawStripBytes = 5216u * 3472u;
    static const QString path = writeFile(benchDir().path(), QStringLiteral("L1000002.DNG"), buildDng(dng));
    qint64 bytesRead = 0;
    const long faults = minorFaults();
    for (auto _ : state) {
        VexamoRecord record(path);
        benchmark::DoNotOptimize(record.processFile());
        benchmark::DoNotOptimize(PanelTexts(record).lines().size());
        bytesRead = record.bytesRead();
    }
    countFaults(state, faults);
    state.counters["bytes_read"] = benchmark::Counter(double(bytesRead));
    state.counters["files_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadCoreCameraFile)->Unit(benchmark::kMillisecond);

// A 100 MB file whose 65535 texts lie all over it: the reads stop at their bound.
void BM_ProcessTextsAcross100MB(benchmark::State &state)
{
    static const QString path = writeFile(benchDir().path(), QStringLiteral("texts.dng"),
                                          textRunFile(QDataStream::LittleEndian, 100 * 1000 * 1000, 1525));
    processOnce(state, path);
}
BENCHMARK(BM_ProcessTextsAcross100MB)->Unit(benchmark::kMillisecond);

// Each hostile file, registered under its name.
const bool kHostileRegistered = [] {
    for (const auto order : {QDataStream::LittleEndian, QDataStream::BigEndian}) {
        const QList<HostileFile> files = hostileFiles(order);
        for (int i = 0; i < files.size(); ++i) {
            const QString name = QStringLiteral("BM_ProcessHostile/%1 %2")
                                     .arg(order == QDataStream::LittleEndian ? "II" : "MM", files.at(i).name);
            const QByteArray bytes = files.at(i).bytes;
            benchmark::RegisterBenchmark(name.toUtf8().constData(), [bytes, name](benchmark::State &state) {
                static QHash<QString, QString> paths;
                if (!paths.contains(name))
                    paths.insert(name, writeFile(benchDir().path(), QString::number(paths.size()) + ".dng", bytes));
                processOnce(state, paths.value(name));
            })->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

} // namespace
