#include "tstartuppreload.h"

#include <QLibrary>
#include <QLibraryInfo>

#ifndef Q_OS_MACOS
#include <fontconfig/fontconfig.h>
#endif

namespace {

TStartupPreload *running = nullptr;

void preload()
{
#ifndef Q_OS_MACOS
    // Qt reads the same configuration with FcInit, which then finds it loaded. Two loads at
    // once would still be safe: the library keeps the first and drops the other.
    FcInit();
#endif
    // When the image reader loads the plugin, it is loaded already. A plugin that is missing
    // is the reader's to report.
    QLibrary plugin(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QLatin1String("/imageformats/qtiff"));
    plugin.load();
}

} // namespace

TStartupPreload::TStartupPreload()
    : mThread(preload)
{
    running = this;
}

TStartupPreload::~TStartupPreload()
{
    finish();
}

void TStartupPreload::finish()
{
    if (running && running->mThread.joinable())
        running->mThread.join();
    running = nullptr;
}
