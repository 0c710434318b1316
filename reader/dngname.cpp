#include "reader/dngname.h"

namespace {

constexpr char kSuffix[] = ".dng";
constexpr qsizetype kSuffixLength = sizeof kSuffix - 1;

} // namespace

bool isDngFileName(const QByteArray &name)
{
    return name.size() > kSuffixLength
        && qstrnicmp(name.constData() + name.size() - kSuffixLength, kSuffix, kSuffixLength) == 0;
}
