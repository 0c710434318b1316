#include "app/mainwindow.h"

#include "inspect/tvexamofile.h"
#include "tests/common/dngbuilder.h"

#include <QFile>
#include <QSettings>
#include <QShortcut>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

#include <unistd.h>

namespace {

// A folder of count camera files, one file's bytes under count names (hard links, so that
// 20,000 files cost no more room than one).
std::unique_ptr<QTemporaryDir> folderOf(int count)
{
    auto folder = std::make_unique<QTemporaryDir>();
    const QByteArray first
        = QFile::encodeName(writeFile(folder->path(), QStringLiteral("L1000000.DNG"), buildDng(DngContents())));
    for (int i = 1; i < count; ++i) {
        const QByteArray name = QFile::encodeName(folder->filePath(QStringLiteral("L%1.DNG").arg(1000000 + i)));
        ::link(first.constData(), name.constData());
    }
    return folder;
}

QShortcut *shortcutFor(MainWindow &window, Qt::Key key)
{
    for (QShortcut *shortcut : window.findChildren<QShortcut *>()) {
        if (shortcut->key() == QKeySequence(key))
            return shortcut;
    }
    return nullptr;
}

// One Page Down in a folder of state.range(0) files: the next file found, read and shown.
// Home, untimed, at the end of the folder.
void BM_PageDown(benchmark::State &state)
{
    const int count = int(state.range(0));
    const auto folder = folderOf(count);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    MainWindow window;
    window.openStartFiles({QFile::encodeName(folder->filePath(QStringLiteral("L1000000.DNG")))});
    QShortcut *next = shortcutFor(window, Qt::Key_PageDown);
    QShortcut *first = shortcutFor(window, Qt::Key_Home);
    int at = 0;
    for (auto _ : state) {
        if (++at == count) {
            state.PauseTiming();
            emit first->activated();
            at = 0;
            state.ResumeTiming();
        } else {
            emit next->activated();
        }
    }
}
BENCHMARK(BM_PageDown)->Arg(200)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The floor of a step: the same file read into a record with its preview, nothing shown and
// no list consulted.
void BM_ReadOneFile(benchmark::State &state)
{
    const auto folder = folderOf(1);
    const QByteArray path = QFile::encodeName(folder->filePath(QStringLiteral("L1000000.DNG")));
    for (auto _ : state) {
        TVexamoFile record(VexamoRecord::NativePath{path}, QStringLiteral("L1000000.DNG"));
        benchmark::DoNotOptimize(record.processFile());
    }
}
BENCHMARK(BM_ReadOneFile)->Unit(benchmark::kMicrosecond);

} // namespace
