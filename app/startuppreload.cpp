#include "app/startuppreload.h"

#include <QLibrary>
#include <QLibraryInfo>

#ifndef Q_OS_MACOS
#include <fontconfig/fontconfig.h>
#endif

namespace {

StartupPreload *running = nullptr;

void preload(const QString &tiffPlugin)
{
#ifndef Q_OS_MACOS
    // Qt reads the same configuration with FcInit, which then finds it loaded. Two loads at
    // once would still be safe: the library keeps the first and drops the other.
    FcInit();
#endif
    // When the image reader loads the plugin, it is loaded already. A plugin that is missing
    // is the reader's to report.
    QLibrary plugin(tiffPlugin);
    plugin.load();
}

} // namespace

StartupPreload::StartupPreload()
    // Where the plugins lie is asked here, on the main thread: the application object asks
    // the same while it starts, and the answer is not guarded against two threads at once.
    : mThread(preload, QLibraryInfo::path(QLibraryInfo::PluginsPath) + QLatin1String("/imageformats/qtiff"))
{
    running = this;
}

StartupPreload::~StartupPreload()
{
    finish();
}

void StartupPreload::finish()
{
    if (running && running->mThread.joinable())
        running->mThread.join();
    running = nullptr;
}
