/*
 * Rewrites one counter line on stderr as files are read, at limited intervals, and erases it on
 * request.
 */
#include "cli/progress.h"

#include <cstdio>

#include <unistd.h>

namespace {

constexpr int kFilesBeforeShowing = 300;
constexpr qint64 kRedrawMilliseconds = 100;

} // namespace

Progress::Progress(bool writesEachFile)
    : mEnabled(isatty(STDERR_FILENO) && !(writesEachFile && isatty(STDOUT_FILENO)))
{
}

void Progress::fileDone()
{
    ++mFiles;
    // mShown is tested before the timer is read, because the timer is not started until the first
    // line is drawn.
    if (!mEnabled || mFiles <= kFilesBeforeShowing || (mShown && mSinceShown.elapsed() < kRedrawMilliseconds))
        return;
    std::fprintf(stderr, "\rvexamo-info: %d files read", mFiles);
    std::fflush(stderr);
    mShown = true;
    mSinceShown.start();
}

void Progress::clear()
{
    if (!mShown)
        return;
    std::fputs("\r\033[K", stderr);
    mShown = false;
}
