#pragma once

#include <QtGlobal>

// Bounds that let the reader finish every file quickly and in little memory, whatever its
// directories claim. Each bound lies far above anything the two cameras write, so it only
// ever cuts short a broken or hostile file.
namespace ReaderLimits {

// Directories walked in one file: the chain, the EXIF directories and the maker notes. A
// camera file has three (IFD0, its EXIF directory, the maker note); the bound ends chains and
// nestings of distinct directories that overlap one another.
constexpr int kMaxDirectories = 256;

// Entries taken from all directories, maker notes and sub-directories of one file together.
// A camera file has about 120; twice the largest directory lets a full 65535-entry directory
// and the one it points at be read, while a file of many overlapping directories cannot make
// the walk grow with the product of their counts.
constexpr int kMaxEntries = 2 * 65535;

// Longest text taken from a file, in bytes. The longest text the cameras write among those
// read here is the image ID with its 8-byte prefix (41 bytes with its zero byte); a text that
// has no zero byte within this length ends here, so 65535 texts pointing at a long run of
// non-zero bytes cost 65535 short reads.
constexpr int kMaxTextLength = 256;

// Largest width and height accepted for the preview image. The cameras write 320 × 240; a
// preview of 1024 × 1024 needs 3 MiB of strip data and 4 MiB of pixels. A larger claim gives
// an empty preview.
constexpr int kMaxPreviewSide = 1024;

// Bytes read from the file in all. A camera file needs about 0.3 MiB (the first block of its
// directories and its 230 KB preview strip); the bound stops a file whose entries point all
// over a large file from reading it whole. Reads beyond it deliver zeros, as reads past the
// end of the file do.
constexpr qint64 kMaxBytesRead = 16 * 1024 * 1024;

} // namespace ReaderLimits
