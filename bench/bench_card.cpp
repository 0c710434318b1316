// The card view on a card of distinct camera files, warm: the first screen of thumbnails and
// the whole grid's texts and thumbnails from the window shown, the raw badges' count in bytes
// of raw data a second, a scroll step painted while it counts, the memory a card of 1,000
// files holds, and a culling key to its sidecar renamed in place. docs/performance.md has the
// commands and the cores they were run on.

#include "app/cardwindow.h"
#include "card/cardlimits.h"
#include "card/cardreading.h"
#include "card/culling.h"
#include "card/rawbadgestore.h"
#include "sidecar/sidecarfile.h"

#include "tests/common/dngbuilder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kCardFiles = 1000;
constexpr int kRawFiles = 60;
// A full-HD screen less the desktop's panels.
const QSize kWindowSize(1900, 1000);

// A distinct preview for file i: the builder's gradient moved along by i.
QImage previewFor(int i)
{
    QImage image = defaultPreview();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, image.pixel(x, y) ^ qRgb(i & 0xFF, (i >> 8) * 37, i * 13 & 0xFF));
    return image;
}

// count distinct camera files, each with its own preview, shutter number and lens; with raw,
// each a full-size 8-bit M9 raw image (18 MB) of its own scene.
std::unique_ptr<QTemporaryDir> cardOf(int count, bool raw)
{
    auto folder = std::make_unique<QTemporaryDir>();
    for (int i = 0; i < count; ++i) {
        DngContents dng;
        dng.preview = previewFor(i);
        dng.imageUniqueID
            = QByteArray("000000000000000000000000") + QByteArray::number(0x10000 + i, 16).rightJustified(8, '0');
        dng.lensType = 4 * (24 + i % 29) + 1;
        if (raw) {
            QImage scene(QSize(640, 427), QImage::Format_RGB32);
            scene.fill(QColor::fromHsv(i * 7 % 360, 160, 120 + i % 100));
            setCameraSizeRaw(dng, scene);
        } else {
            dng.rawStripBytes = 4096; // the walk never reads it
        }
        writeFile(folder->path(), QStringLiteral("L%1.DNG").arg(1000000 + i), buildDng(dng));
    }
    return folder;
}

qint64 residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    qint64 value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
    }
    return 0;
}

// Settings and a cache of the bench's own, in place of the user's.
struct SettingsOfItsOwn
{
    SettingsOfItsOwn()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path()));
    }
    ~SettingsOfItsOwn()
    {
        if (userCache.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", userCache);
    }
    const QByteArray userCache = qgetenv("XDG_CACHE_HOME");
    QTemporaryDir dir;
};

// Opens folder in window and waits until every raw badge is in; the time it took.
qint64 countedNs(CardWindow &window, const QString &folder)
{
    QElapsedTimer clock;
    clock.start();
    bool counted = false;
    const QMetaObject::Connection done
        = QObject::connect(window.jobs(), &CardJobs::allCounted, [&] { counted = true; });
    window.setFolder(QFile::encodeName(folder));
    while (!counted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(done);
    return clock.nsecsElapsed();
}

// Whether every card in view has its thumbnail.
bool screenRead(QListView *view)
{
    const QRect viewport = view->viewport()->rect();
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, 0);
        const QRect at = view->visualRect(index);
        if (at.top() > viewport.bottom())
            return true;
        if (at.intersects(viewport) && !index.data(CardModel::ReadRole).toBool())
            return false;
    }
    return true;
}

// Notes the time of the first paint of the viewport that shows every card in view read.
class FirstScreen : public QObject
{
public:
    FirstScreen(QListView *view, const QElapsedTimer &clock)
        : mView(view)
        , mClock(clock)
    {
        view->viewport()->installEventFilter(this);
    }
    qint64 paintedNs = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && paintedNs < 0 && mView->model()->rowCount() > 0 && screenRead(mView))
            paintedNs = mClock.nsecsElapsed(); // this paint draws them
        return false;
    }

private:
    QListView *mView;
    const QElapsedTimer &mClock;
};

// The store's file n, on another card: a path of a card's length
// (/media/USER/CARD/DCIM/1nnLEICA/Lnnnnnnn.DNG and a few folders more), and its stamp.
QByteArray storedPath(int n)
{
    return QByteArray("/media/photographer/2027-01-04 Lisbon/DCIM/") + QByteArray::number(100 + n / 1000) + "LEICA/L"
        + QByteArray::number(1000000 + n) + ".DNG";
}
FileStamp storedStamp(int n)
{
    return FileStamp{18400000 + n, qint64(n) * 1000};
}

// Fills the store at file to its limit, 8 MiB, with badges of other cards' files; the files
// used last are 70,000 on.
void fillStore(const QString &file)
{
    RawBadgeStore full(file);
    const RawBadge badge{RawBadge::State::Counted, {QStringLiteral("R")}, 41.5, {}};
    for (int i = 0; QFileInfo(file).size() < CardLimits::kMaxStoreBytes * 9 / 10; i += 10000) {
        for (int n = i; n < i + 10000; ++n)
            full.insert(storedPath(n), storedStamp(n), badge);
        full.save();
    }
}

// From the card window shown on a folder of 1,000 files to its first screen of thumbnails
// painted (first_screen_ms) and to every file's texts and thumbnail read (the time); with
// fullStore, the store of raw counts is full of other cards' badges.
void wholeGrid(benchmark::State &state, bool fullStore)
{
    const auto card = cardOf(kCardFiles, false);
    const SettingsOfItsOwn settings;
    if (fullStore)
        fillStore(RawBadgeStore::defaultFile());
    QWidget main;
    double firstScreenMs = 0;
    const qint64 before = residentKiB();
    qint64 held = 0;
    for (auto _ : state) {
        CardWindow window(new Culling(&main), &main);
        window.resize(kWindowSize);
        QElapsedTimer clock;
        clock.start();
        FirstScreen first(window.view(), clock);
        window.show();
        window.setFolder(QFile::encodeName(card->path()));
        while (window.model()->rowCount() == 0 || window.model()->readCount() < window.model()->rowCount())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        while (first.paintedNs < 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        firstScreenMs += double(first.paintedNs) / 1e6;
        held = std::max(held, residentKiB() - before);
        window.jobs()->cancel();
    }
    state.counters["first_screen_ms"] = firstScreenMs / double(state.iterations());
    state.counters["held_MiB"] = double(held) / 1024;
    state.counters["files"] = kCardFiles;
}

void BM_CardWholeGrid(benchmark::State &state)
{
    wholeGrid(state, false);
}
BENCHMARK(BM_CardWholeGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same, the store full: what reading the card's badges from it beside the walks costs.
void BM_CardWholeGridFullStore(benchmark::State &state)
{
    wholeGrid(state, true);
}
BENCHMARK(BM_CardWholeGridFullStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Every raw badge of 60 distinct full-size files (1.1 GB of raw data), counted on the card's
// pool with the cores the process may use; the raw counts' cache is bypassed by touching the
// files between rounds.
void BM_CardRawBadges(benchmark::State &state)
{
    const auto card = cardOf(kRawFiles, true);
    const SettingsOfItsOwn settings;
    QWidget main;
    CardWindow window(new Culling(&main), &main);
    qint64 rawBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new modification time: the cache counts every file again.
        for (int i = 0; i < kRawFiles; ++i) {
            QFile file(card->filePath(QStringLiteral("L%1.DNG").arg(1000000 + i)));
            file.open(QIODevice::ReadWrite);
            file.setFileTime(QDateTime::currentDateTime().addSecs(state.iterations()),
                             QFileDevice::FileModificationTime);
        }
        state.ResumeTiming();
        state.SetIterationTime(double(countedNs(window, card->path())) / 1e9);
        rawBytes += qint64(kRawFiles) * 5216 * 3472;
    }
    state.SetBytesProcessed(rawBytes);
}
BENCHMARK(BM_CardRawBadges)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same card opened again by a new window, as after a restart: every badge from the store
// the first window wrote into the cache, none counted; badges_shown_ms when the last badge
// came, the time when the walks are done as well (as for CardRawBadges).
void BM_CardRawBadgesStored(benchmark::State &state)
{
    const auto card = cardOf(kRawFiles, true);
    const SettingsOfItsOwn settings;
    QWidget main;
    {
        CardWindow first(new Culling(&main), &main);
        countedNs(first, card->path());
    } // the store is written as its jobs end
    double shownMs = 0;
    for (auto _ : state) {
        CardWindow window(new Culling(&main), &main);
        QAtomicInt counts;
        window.jobs()->setRawCount([&counts](const QByteArray &path, const RawStop &stop) {
            counts.ref();
            return countRawBadge(path, stop);
        });
        QElapsedTimer clock;
        clock.start();
        double shownNs = -1;
        const QMetaObject::Connection shown = QObject::connect(window.model(), &QAbstractItemModel::dataChanged, [&] {
            if (shownNs < 0 && window.model()->countedCount() == kRawFiles)
                shownNs = double(clock.nsecsElapsed());
        });
        const qint64 allNs = countedNs(window, card->path());
        state.SetIterationTime(double(allNs) / 1e9);
        QObject::disconnect(shown);
        shownMs += shownNs / 1e6;
        if (counts.loadRelaxed() > 0)
            state.SkipWithError("badges counted again, not found in the store");
    }
    state.counters["badges_shown_ms"] = shownMs / double(state.iterations());
}
BENCHMARK(BM_CardRawBadgesStored)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The store read as a card of 1,000 files opens, when it is full: 8 MiB of badges, the
// card's among them.
void BM_RawBadgeStoreLoad(benchmark::State &state)
{
    const QTemporaryDir cache;
    const QString file = cache.filePath(QStringLiteral("raw-badges"));
    fillStore(file);
    QList<QByteArray> card;
    for (int n = 70000; n < 70000 + kCardFiles; ++n)
        card.append(storedPath(n));
    for (auto _ : state) {
        RawBadgeStore store(file);
        store.load(card);
        if (!store.find(card.first(), storedStamp(70000)))
            state.SkipWithError("the card's badges not read");
    }
    state.counters["store_MiB"] = double(QFileInfo(file).size()) / (1024 * 1024);
}
BENCHMARK(BM_RawBadgeStoreLoad)->Unit(benchmark::kMillisecond);

// One scroll step (ten lines of cards) painted while the raw badges are counted: the steps
// begin once the texts and thumbnails are in, as the counting starts; while_counting is the
// share of the steps taken before it ended.
void BM_CardScrollStep(benchmark::State &state)
{
    const auto card = cardOf(kRawFiles, true);
    const SettingsOfItsOwn settings;
    QWidget main;
    CardWindow window(new Culling(&main), &main);
    window.resize(QSize(kWindowSize.width(), kWindowSize.height() / 4));
    window.show();
    window.setFolder(QFile::encodeName(card->path()));
    while (window.model()->rowCount() == 0 || window.model()->readCount() < window.model()->rowCount())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QScrollBar *bar = window.view()->verticalScrollBar();
    int counting = 0;
    for (auto _ : state) {
        counting += !window.jobs()->isIdle();
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->singleStep() * 10);
        window.view()->viewport()->repaint();
        QCoreApplication::processEvents(); // the badges that came in, as between two steps
    }
    state.counters["while_counting"] = double(counting) / double(state.iterations());
}
BENCHMARK(BM_CardScrollStep)->Unit(benchmark::kMillisecond)->Iterations(40);

// A culling key on one file, from the key to its sidecar renamed in place on the writer thread
// (the time on the clock), and the folder's sync that follows before the next key's write (in
// "settle_ms"). Its floor is taken at the same moment, key after key, since the disk's sync
// varies a hundredfold with what else the machine writes: the sidecar's bytes written to a new
// file, synced and renamed over a file beside it, without the XMP toolkit or a thread
// ("floor_ms"). The files lie in the build folder: /tmp may be a tmpfs, where a sync costs
// nothing.
void BM_CullingKey(benchmark::State &state)
{
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-culling-XXXXXX"));
    const QString file = writeFile(dir.path(), QStringLiteral("L1000001.DNG"), buildDng());
    const QByteArray floorTarget = QFile::encodeName(dir.filePath(QStringLiteral("floor.xmp")));
    Culling culling;
    QObject::connect(&culling, &Culling::problems, [&state](const QStringList &problems) {
        state.SkipWithError(qPrintable(problems.join(QLatin1Char(' '))));
    });
    bool inPlace = false;
    QObject::connect(&culling, &Culling::written, [&inPlace] { inPlace = true; });
    const QList<QByteArray> files{QFile::encodeName(file)};
    int stars = 0;
    double settle = 0, floor = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        inPlace = false;
        clock.start();
        culling.apply(files, {VerdictChange::Kind::Stars, ++stars % 6, {}});
        while (!inPlace)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 renamed = clock.nsecsElapsed();
        state.SetIterationTime(double(renamed) / 1e9);
        culling.waitForWrites();
        settle += double(clock.nsecsElapsed() - renamed) / 1e6;

        const SidecarBytes sidecar = readSidecarBytes(QFile::encodeName(sidecarPathFor(file, SidecarName::DngXmp)));
        ReplacementFile replacement(floorTarget);
        QString error;
        clock.start();
        if (!replacement.write(sidecar.bytes, SidecarBytes(), &error) || !replacement.commit(&error))
            state.SkipWithError(qPrintable(error));
        floor += double(clock.nsecsElapsed()) / 1e6;
        settleReplacement(floorTarget);
    }
    state.counters["settle_ms"] = benchmark::Counter(settle, benchmark::Counter::kAvgIterations);
    state.counters["floor_ms"] = benchmark::Counter(floor, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CullingKey)->Unit(benchmark::kMicrosecond)->UseManualTime();

} // namespace
