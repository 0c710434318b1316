#pragma once

#include <QByteArray>

// Whether a file's name (the file system's bytes, without its folder) names a DNG file: it
// ends in ".dng" in any letter case after at least one byte of its own. A file named ".dng"
// alone is a hidden file with no name, which a file manager does not show either.
bool isDngFileName(const QByteArray &name);
