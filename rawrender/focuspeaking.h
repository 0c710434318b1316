#pragma once

#include "raw/rawfocus.h"
#include "rawrender/rawpicture.h"

#include <QImage>
#include <QRect>
#include <QSize>

// Focus peaking over the raw picture: the blocks whose step stands out in their tile
// (RawFocusMarks) drawn in a signal colour over a transparent ground, upright as the picture.

// The marks of the picture's photosites, on as many threads as pay.
RawFocusMarks focusMarks(const RawImage &image);

// The marks over the fitted picture of the given size: a pixel is marked where any block under
// it is.
QImage fittedFocusMarks(const RawPicture &picture, const RawFocusMarks &marks, QSize pixels);
// The marks over the upright units of rect, one pixel each: photosites (unitSites 1) or
// blocks (2), as RawPicture::renderPhotosites and renderBlocks draw them.
QImage focusMarksTile(const RawPicture &picture, const RawFocusMarks &marks, QRect rect, int unitSites);
