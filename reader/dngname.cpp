/*
 * Tests a file name from its bytes alone, checking the length first so the suffix comparison never
 * starts before the data.
 */
#include "reader/dngname.h"

namespace {

constexpr char kSuffix[] = ".dng";
constexpr qsizetype kSuffixLength = sizeof kSuffix - 1;
constexpr char kAppleDoublePrefix[] = "._";

} // namespace

bool isDngFileName(const QByteArray &name)
{
    return name.size() > kSuffixLength && !name.startsWith(kAppleDoublePrefix)
        && qstrnicmp(name.constData() + name.size() - kSuffixLength, kSuffix, kSuffixLength) == 0;
}
