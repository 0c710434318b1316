#pragma once

#include <QByteArray>

// Whether a file's name (the file system's bytes, without its folder) names a DNG file: it
// ends in ".dng" in any letter case after at least one byte of its own. A file named ".dng"
// alone is a hidden file with no name, which a file manager does not show either; a name
// beginning with "._" is the metadata macOS writes beside each file it copies onto a card
// ("._L1000900.DNG", AppleDouble), never a picture.
bool isDngFileName(const QByteArray &name);
