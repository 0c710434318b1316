// The card view's reading of a folder, counted in bytes: opens the card window on FOLDER (as
// a window of 1900 × 1000 on Qt's offscreen platform shows it) and waits until every file's
// texts and thumbnail are read. The raw badges are left out (each reads its file whole, as
// bench/card/run times): what is counted is the grid, which bench/card/coldbytes sets beside
// the floor program vexamo_grid_floor. With --with-counts they are counted as the card view
// counts them, the files in view first, beside the walks. Run it with settings and a cache of
// its own (XDG_CONFIG_HOME, XDG_CACHE_HOME).
//
//   vexamo_card_grid [--with-counts] FOLDER
//
// Prints "files N read R ms T": the files shown, the bytes the storage read from the folder's
// opening to the last thumbnail (/proc/self/io, every thread of the process) and the wall time;
// with --with-counts then "counted read R ms T", the same to the last badge.

#include "app/cardwindow.h"
#include "bench/card/procio.h"
#include "card/culling.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    const bool withCounts = argc == 3 && std::strcmp(argv[1], "--with-counts") == 0;
    if (argc != 2 && !withCounts) {
        std::fprintf(stderr, "usage: vexamo_card_grid [--with-counts] FOLDER\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QWidget main;
    CardWindow window(new Culling(&main), &main);
    if (!withCounts) { // counted, nothing clipped, without a byte read
        window.jobs()->setRawCount(
            [](const QByteArray &, const RawStop &) { return RawBadge{RawBadge::State::Counted, {}, {}, {}}; });
    }
    window.resize(1900, 1000);
    window.show();
    QCoreApplication::processEvents();

    const long long before = storageReadBytes();
    QElapsedTimer clock;
    clock.start();
    bool searched = false;
    bool counted = false;
    QObject::connect(window.jobs(), &CardJobs::folderSearched, [&searched] { searched = true; });
    QObject::connect(window.jobs(), &CardJobs::allCounted, [&counted] { counted = true; });
    window.setFolder(argv[argc - 1]);
    CardModel *model = window.model();
    while (!searched || model->readCount() < model->rowCount())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("files %d read %lld ms %.1f\n", model->rowCount(), storageReadBytes() - before,
                double(clock.nsecsElapsed()) / 1e6);
    if (withCounts) {
        while (!counted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        std::printf("counted read %lld ms %.1f\n", storageReadBytes() - before, double(clock.nsecsElapsed()) / 1e6);
    }
    window.jobs()->cancel();
    return 0;
}
