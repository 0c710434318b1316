#pragma once

#include "thumbnail/thumbnail.h"

// The whole thumbnail of a file, by the rule of thumbnail/thumbnail.h: from the camera's
// preview where that is enough, else drawn from the raw data with the raw window's fitting
// (QtGui), or for another camera's DNG from its largest embedded preview, a JPEG decoded at a
// reduced scale. path is the system's own bytes; only a regular file is read.
Thumbnail makeThumbnail(const QByteArray &path, int longestSide);
