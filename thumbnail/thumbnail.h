#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// A file's thumbnail as file managers ask for one: its longer side at most longestSide pixels,
// never larger than what it is made from, upright by IFD0's Orientation.
//
// A file of the two cameras read here is drawn from its embedded preview up to
// kLargestFromPreview, and from its raw data above, as the raw window fits it (grey for the
// Monochrom), so that the large sizes are real pictures and not a small preview blown up. Any
// other TIFF-structured file (a DNG of another camera) gets its largest embedded preview that
// can be decoded; a file whose preview's longer side is under a quarter of longestSide, or that
// has none, gets no thumbnail, so that the file manager records the failure and does not ask
// again. The raw data of a file the reader refuses is never read.
struct Thumbnail
{
    QImage image;  // null where there is none
    QString error; // why there is none, in a few words
};

// The size up to which the two cameras' embedded preview (320 × 240) is enough: a file
// manager's "large" thumbnail.
constexpr int kLargestFromPreview = 256;

// path is the system's own bytes; only a regular file is read.
Thumbnail makeThumbnail(const QByteArray &path, int longestSide);

// image turned upright by an EXIF orientation (1 to 8; any other value leaves it as it is).
QImage turnedUpright(const QImage &image, quint16 orientation);
