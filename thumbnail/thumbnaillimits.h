#pragma once

#include <QtGlobal>

// The thumbnailer's guards against hostile files, each where making a thumbnail as a file
// claims would cost far more than the file holds or than a file manager may wait for. A file
// manager asks for hundreds of thumbnails at once, each in a process of its own: every one
// must end soon and stay small whatever it is given.
namespace ThumbnailLimits {

// Directories looked at for embedded previews: IFD0, the ones its SubIFDs name and the chain
// behind it. Writers put one to four previews there; a list of thousands is a hostile file's.
constexpr int kMaxDirectories = 32;

// Entries a directory may hold and still be read: each costs 12 bytes, so a directory of the
// most a count can say (65535) costs 768 KiB. Previews' directories hold a dozen.
constexpr int kMaxEntries = 4096;

// Pixels of an uncompressed RGB preview: 16 million take 64 MiB as an image. Writers that
// store an RGB preview keep it small (256 × 171 for most, 320 × 240 for the two cameras read
// here); a larger one is left for a JPEG preview beside it.
constexpr qint64 kMaxRgbPixels = qint64(4) << 20;

// Bytes of a JPEG preview: full-size previews of 60-megapixel sensors take some 20 MiB.
// Decoded, a JPEG is never made larger than the thumbnail needs (the decoder scales it down in
// its transform), so its memory is bounded by this and the thumbnail's size.
constexpr qint64 kMaxJpegBytes = qint64(32) << 20;

// The largest side a JPEG preview may claim; larger ones are not decoded.
constexpr int kMaxJpegSide = 65500;

} // namespace ThumbnailLimits
