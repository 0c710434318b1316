// A culling key's verdict written to its XMP sidecar and renamed in place, fsync included,
// beside the floor of writing the same bytes the same way without the XMP toolkit; and the
// cost of reading a verdict where there is no sidecar, which vexamo-info pays per file.

#include "sidecar/sidecarfile.h"
#include "sidecar/verdict.h"

#include "tests/common/xmpsidecars.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// On the disk the build folder is on: /tmp may be a tmpfs, where fsync costs nothing.
QTemporaryDir &sidecarDir()
{
    static QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-sidecar-XXXXXX"));
    return dir;
}

QString dngWithSidecar(const QString &name, const QByteArray &sidecar)
{
    const QString dng = sidecarDir().filePath(name);
    QFile file(sidecarPathFor(dng, SidecarName::DngXmp));
    if (!sidecar.isNull() && file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(sidecar);
    return dng;
}

// Each key a different rating, so that every write changes the file.
void writeVerdicts(benchmark::State &state, const QString &dng)
{
    int key = 0;
    for (auto _ : state) {
        const VerdictWrite written = writeVerdict(dng, Verdict{key++ % 5 + 1, QString()}, SidecarName::DngXmp);
        if (!written.ok)
            state.SkipWithError(qPrintable(written.error));
    }
    state.counters["sidecar_bytes"] = double(QFile(sidecarPathFor(dng, SidecarName::DngXmp)).size());
}

void BM_WriteVerdictDarktableSidecar(benchmark::State &state)
{
    writeVerdicts(state,
                  dngWithSidecar(QStringLiteral("L1000001.DNG"), darktableSidecarWithHistory(int(state.range(0)))));
}
BENCHMARK(BM_WriteVerdictDarktableSidecar)->Arg(3)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteVerdictNewSidecar(benchmark::State &state)
{
    writeVerdicts(state, dngWithSidecar(QStringLiteral("L1000002.DNG"), QByteArray()));
}
BENCHMARK(BM_WriteVerdictNewSidecar)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the sidecar's bytes written to a new file, synced, renamed over it and the folder
// synced, as writeVerdict does, without reading or parsing anything.
void BM_ReplaceFileFloor(benchmark::State &state)
{
    const QByteArray bytes = darktableSidecarWithHistory(int(state.range(0)));
    const QByteArray target = QFile::encodeName(sidecarDir().filePath(QStringLiteral("floor.xmp")));
    for (auto _ : state) {
        ReplacementFile replacement(target);
        QString error;
        if (!replacement.write(bytes, SidecarBytes(), &error) || !replacement.commit(&error))
            state.SkipWithError(qPrintable(error));
        settleReplacement(target);
    }
}
BENCHMARK(BM_ReplaceFileFloor)->Arg(3)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor's steps for darktable's 4 kB sidecar: the time on the clock is the new file
// written, synced and renamed in place; each step's milliseconds are counters, the folder's
// look for killed writers' files and its sync after the rename in "settle_ms". Arguments: the
// new file unnamed until synced (0) or named from the start (1), and the other entries in the
// folder (a card's DNG files and their sidecars), which that look reads.
void BM_ReplaceFileSteps(benchmark::State &state)
{
    const auto staging = state.range(0) == 0 ? Staging::UnnamedFirst : Staging::Named;
    const QByteArray bytes = darktableSidecarWithHistory(3);
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/bench-steps-XXXXXX"));
    for (int entry = 0; entry < state.range(1); ++entry)
        QFile(folder.filePath(QStringLiteral("L%1.DNG").arg(entry, 7, 10, QLatin1Char('0'))))
            .open(QIODevice::WriteOnly);
    const QByteArray target = QFile::encodeName(folder.filePath(QStringLiteral("floor.xmp")));
    double written = 0, renamed = 0, synced = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        ReplacementFile replacement(target, staging);
        QString error;
        clock.start();
        if (!replacement.write(bytes, SidecarBytes(), &error))
            state.SkipWithError(qPrintable(error));
        const qint64 write = clock.nsecsElapsed();
        if (!replacement.commit(&error))
            state.SkipWithError(qPrintable(error));
        const qint64 rename = clock.nsecsElapsed();
        settleReplacement(target);
        const qint64 sync = clock.nsecsElapsed();
        state.SetIterationTime(double(rename) / 1e9);
        written += double(write) / 1e6;
        renamed += double(rename - write) / 1e6;
        synced += double(sync - rename) / 1e6;
    }
    state.counters["write_sync_ms"] = benchmark::Counter(written, benchmark::Counter::kAvgIterations);
    state.counters["rename_ms"] = benchmark::Counter(renamed, benchmark::Counter::kAvgIterations);
    state.counters["settle_ms"] = benchmark::Counter(synced, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReplaceFileSteps)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 2000})
    ->Args({1, 2000})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void BM_ReadVerdictDarktableSidecar(benchmark::State &state)
{
    const QString dng
        = dngWithSidecar(QStringLiteral("L1000003.DNG"), darktableSidecarWithHistory(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(readVerdict(dng));
}
BENCHMARK(BM_ReadVerdictDarktableSidecar)->Arg(3)->Arg(300)->Unit(benchmark::kMicrosecond);

// What vexamo-info adds for a file without a sidecar: a look at each of the two names.
void BM_ReadVerdictNoSidecar(benchmark::State &state)
{
    const QString dng = dngWithSidecar(QStringLiteral("L1000004.DNG"), QByteArray());
    for (auto _ : state)
        benchmark::DoNotOptimize(readVerdict(dng));
}
BENCHMARK(BM_ReadVerdictNoSidecar)->Unit(benchmark::kMicrosecond);

} // namespace
