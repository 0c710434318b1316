#pragma once

#include "thumbnail/thumbpicture.h"

#include <QByteArray>
#include <QString>

// A file's thumbnail as file managers ask for one: its longer side at most longestSide pixels,
// never larger than what it is made from, upright by IFD0's Orientation, grey for the
// Monochrom (whose sensor sees no colour) and for any picture without colour.
//
// A file of the two cameras read here is drawn from the preview the camera stored in IFD0
// (320 × 240) up to kLargestFromPreview, and from its raw data above, as the raw window fits
// it, so that the large sizes are real pictures and not a small preview blown up. Any other
// TIFF-structured file (a DNG of another camera) gets its largest embedded preview that can
// be decoded. A file whose picture's longer side would be under a quarter of longestSide, or
// that has none, gets no thumbnail, so that the file manager records the failure and does
// not ask again. The raw data of a file the reader refuses are never read.
struct Thumbnail
{
    ThumbPicture picture; // null where there is none
    QString error; // why there is none, in a few words
    // The thumbnail needs what only the rendering library draws (thumbnail/render/): the raw
    // data, or another camera's previews. picture and error are then empty.
    bool needsRendering = false;
};

// The size up to which the two cameras' preview is enough: a file manager's "large" thumbnail.
constexpr int kLargestFromPreview = 256;

// A picture whose longer side is under a quarter of the size asked for would be a blur: no
// thumbnail is better than that.
constexpr int kSmallestSourceShare = 4;

// What the reader's walk gives a thumbnail: whether it accepts the file, the preview the
// camera stored (null where the file holds none), its Orientation, and whether it is the
// Monochrom's. QtCore alone, so that the small thumbnails of a folder cost little more than
// reading the files' directories. path is the system's own bytes; only a regular file is read.
struct CameraPreview
{
    bool accepted = false;
    bool monochrom = false;
    quint16 orientation = 1;
    ThumbPicture preview;
};
CameraPreview readCameraPreview(const QByteArray &path);

// The thumbnail as far as the camera's preview makes it.
Thumbnail thumbnailFromPreview(const CameraPreview &camera, int longestSide);

// picture upright, in grey where asked or colourless, and fitted to longestSide; no thumbnail
// where it is too small for longestSide.
Thumbnail finishedThumbnail(const ThumbPicture &picture, quint16 orientation, bool grey, int longestSide);
