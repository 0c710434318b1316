#include "tfontconfigpreload.h"

#include <QtGlobal>

#ifndef Q_OS_MACOS
#include <fontconfig/fontconfig.h>
#endif

namespace {

TFontConfigPreload *running = nullptr;

} // namespace

TFontConfigPreload::TFontConfigPreload()
{
#ifndef Q_OS_MACOS
    // Qt reads the same configuration with FcInit, which then finds it loaded. Two loads at once
    // would still be safe: the library keeps the first and drops the other.
    mThread = std::thread([] { FcInit(); });
    running = this;
#endif
}

TFontConfigPreload::~TFontConfigPreload()
{
    finish();
}

void TFontConfigPreload::finish()
{
    if (running && running->mThread.joinable())
        running->mThread.join();
    running = nullptr;
}
