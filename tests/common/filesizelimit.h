#pragma once

#include <csignal>

#include <sys/resource.h>

// While it lives, a write past a few hundred bytes of a file fails as on a full device: the
// process's file size limit is lowered, and the signal past it ignored.
class FileSizeLimit
{
public:
    static constexpr rlim_t kBytes = 512;

    FileSizeLimit()
    {
        mSet = getrlimit(RLIMIT_FSIZE, &mPrevious) == 0;
        rlimit small = mPrevious;
        small.rlim_cur = kBytes;
        mPreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
        mSet = mSet && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        if (mSet)
            setrlimit(RLIMIT_FSIZE, &mPrevious);
        std::signal(SIGXFSZ, mPreviousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isSet() const { return mSet; }

private:
    rlimit mPrevious{};
    void (*mPreviousHandler)(int) = nullptr;
    bool mSet = false;
};
