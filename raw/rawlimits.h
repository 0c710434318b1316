#pragma once

#include <QtGlobal>

// The raw decoder's guards against hostile files, each where reading a file as it claims would
// cost far more than the file holds. Besides these, nothing is allocated before the file is
// known to hold it: every array a directory names and every strip is checked against the
// file's size first, and the strips together must fit in the file. A reading that keeps the
// rows above a cut in the strips keeps no more rows than the file's bytes hold, however the
// strips overlap.
namespace RawLimits {

// Photosites an image may claim: 2^27, twice the 37.5 million of the largest sensors on sale,
// and 8 times the 18 million of the two cameras read. With 16 bits a photosite the samples
// take at most 256 MiB. A larger claim is refused.
constexpr qint64 kMaxPhotosites = qint64(1) << 27;

// Strips a raw image may have: their positions and lengths are held while the strips are read,
// 8 bytes a strip, 8 MiB at most. The cameras write one strip; writers that cut an image into
// strips of a few rows write some thousands. More are refused.
constexpr qint64 kMaxStrips = qint64(1) << 20;

// Directories named by IFD0's SubIFDs that are looked at for the raw image: each costs a read
// of up to 768 KiB, so a list of millions naming one large directory would read without end.
// The cameras name one; the raw image is looked for among the first 64.
constexpr int kMaxSubDirectories = 64;

// Photosites far above black that the sensor check keeps while it reads a frame, as the hot
// photosites of a dark frame: 12 bytes each, 3 MiB at most. A dark frame has under 1 % of its
// photosites above black, 180 000 on the cameras read; a frame with more is no dark frame.
constexpr qint64 kMaxHotCandidates = qint64(1) << 18;

// Photosites of the counted area the sensor check judges: each colour plane's cells take 16
// bytes for 16 photosites, so 2^25 (twice the cameras' 18 million) keep the check within
// 64 MiB; a larger area is not judged.
constexpr qint64 kMaxSensorPhotosites = qint64(1) << 25;

} // namespace RawLimits
