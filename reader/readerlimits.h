#pragma once

#include <QtGlobal>

// The reader's guards against hostile files, each where reading a file as written would not
// end, or would cost far more than the file's size: every file whose walk ends is read as
// written, and a file is read with a cost that grows with its size. The walk also ends by
// rules of its own that change no value: a chain ends at a link back to one of its
// directories, an EXIF directory already being walked is not entered again, and a walk of
// the same bytes with the same camera model from the same place is replayed, not repeated
// (vexamorecord.cpp).
namespace ReaderLimits {

// Entries taken from directories and maker notes that share bytes with one walked before: a
// directory overlapping another, or one walked again where its earlier walk cannot be replayed
// (it met a directory being walked where it was entered, or it entered a directory being walked
// where it is met again, or more than kMaxEnteredForReplay of them). Such
// directories could make the walk grow with the product of their counts in a file of a few
// hundred kilobytes. A directory cut by the budget loses its remaining entries and its link.
// Files it can change: only those with directories that share bytes, which no camera writes;
// a camera file has four directories and a maker note, all apart.
constexpr qint64 kMaxOverlappingEntries = 4 * 65535;

// Walks kept for replay: the effects of this many directory and maker-note walks are kept in
// one file, so that a file of millions of small chained directories does not need memory many
// times its size. A directory met again beyond them is walked again as written, which reads
// the same values; its entries count against kMaxOverlappingEntries as it shares bytes with its
// earlier walk. Files it can change: only those with more directories and maker notes than
// this, some of them walked several times over beyond that budget; a camera file has five.
constexpr int kMaxRecordedWalks = 65536;

// Directories a walk may have entered and still be replayed from another directory: the walk
// is replayed there while none of them is being walked (each is looked up at every replay).
// A walk that entered more is replayed only from the same directory, and met from another it
// is walked again, its entries counting against kMaxOverlappingEntries. Files it can change:
// only those in which a directory that enters more than this many others, nested or side by
// side, is met again from hundreds of directories; a camera file enters one.
constexpr int kMaxEnteredForReplay = 32;

// How deep EXIF directories may nest, each entered through an ExifOffset entry of the one
// before: each level takes room on the call stack. A deeper directory is not entered. Files it
// can change: those whose EXIF directories nest more than this deep; a camera file nests one.
constexpr int kMaxNestedDirectories = 2048;

// Largest width and height accepted for the preview image. The cameras write 320 × 240; a
// preview of 1024 × 1024 needs 3 MiB of strip data and 4 MiB of pixels. A larger claim gives
// an empty preview. Files it can change: only the preview of a file claiming a larger one.
constexpr int kMaxPreviewSide = 1024;

} // namespace ReaderLimits
