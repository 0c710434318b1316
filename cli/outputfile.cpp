#include "cli/outputfile.h"

#include <sys/stat.h>

namespace {

// Whether out names the same file as input, by any name or link.
bool sameFile(const QByteArray &out, const QByteArray &input)
{
    struct stat outStatus;
    struct stat inputStatus;
    return stat(out.constData(), &outStatus) == 0 && stat(input.constData(), &inputStatus) == 0
        && outStatus.st_dev == inputStatus.st_dev && outStatus.st_ino == inputStatus.st_ino;
}

// Whether out names something other than a regular file, directly or through a link.
bool isSpecialFile(const QByteArray &out)
{
    struct stat status;
    if (stat(out.constData(), &status) == 0 && !S_ISREG(status.st_mode))
        return true;
    return lstat(out.constData(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode);
}

} // namespace

OutputProblem outputProblem(const QByteArray &out, const QByteArray &input)
{
    if (sameFile(out, input))
        return OutputProblem::IsInput;
    return isSpecialFile(out) ? OutputProblem::NotRegularFile : OutputProblem::None;
}
