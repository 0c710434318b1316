// A culling key's verdict written to its XMP sidecar and renamed in place, fsync included,
// beside the floor of writing the same bytes the same way without the XMP toolkit; and the
// cost of reading a verdict where there is no sidecar, which vexamo-info pays per file.

#include "sidecar/sidecarfile.h"
#include "sidecar/verdict.h"

#include "tests/common/xmpsidecars.h"

#include <QDir>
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
        if (!replacement.write(bytes, std::nullopt, 0, 0, &error) || !replacement.commit(&error))
            state.SkipWithError(qPrintable(error));
    }
}
BENCHMARK(BM_ReplaceFileFloor)->Arg(3)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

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
