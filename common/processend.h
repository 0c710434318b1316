#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The name the program was started under, for its messages: glibc and the BSD libraries
// (macOS among them) each keep it, under names of their own.
inline const char *programName()
{
#ifdef __GLIBC__
    return program_invocation_short_name;
#else
    return getprogname();
#endif
}

// Ends a command-line program once its answer is out. Everything it still holds is memory and
// descriptors that the system takes back anyway, so the process ends at once instead of
// tearing down its objects (Qt's among them), which costs more than the reading of a file. The
// sanitizer builds return instead, so that the leak check sees the whole teardown.
// Returns the exit status to return from main when it returns at all; a failed write makes it 1.
inline int endProcess(int status)
{
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!written) {
        std::fprintf(stderr, "%s: standard output: %s\n", programName(), std::strerror(errno));
        status = status == 0 ? 1 : status;
    }
    std::fflush(stderr);
#ifndef VEXAMO_FULL_TEARDOWN
    std::_Exit(status);
#endif
    return status;
}
