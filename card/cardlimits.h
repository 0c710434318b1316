#pragma once

#include <QtGlobal>

// The card layer's guards against a hostile or damaged store of raw badges (rawbadgestore.h):
// it is the program's own file, but any program of the user's may have written it, and a
// badge read from it is shown as if counted.
namespace CardLimits {

// Largest store read and written: it is read whole when a card first opens and written whole
// after the counts. 8 MiB hold the badges of some 60,000 files, a year of a busy
// photographer's cards; past it the badges used longest ago are dropped, and a larger file is
// not read.
constexpr qint64 kMaxStoreBytes = 8 * 1024 * 1024;

// Longest path a badge is kept for: Linux's PATH_MAX. No file the card shows has a longer one.
constexpr quint32 kMaxStorePathBytes = 4096;

// Longest reason a badge keeps for raw data not read: the raw decoder's reasons are one line
// of well under 200 bytes.
constexpr quint32 kMaxStoreReasonBytes = 1024;

} // namespace CardLimits
