#pragma once

#include "raw/rawimage.h"

#include <QByteArray>
#include <QPoint>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

// How sharp the counted area of a raw image is, measured on its green photosites (every
// photosite of a sensor without colour filter) through the table and the black level, without
// demosaicing, so that neither the colour filter nor a sensor without low-pass filter makes
// edges that are not in the scene.
//
// The area is cut into 2 × 2 blocks from its corner, and the blocks into tiles of
// kFocusTileBlocks × kFocusTileBlocks. A block's step is the difference of each green to the
// same green of the next block to the right and below; the steps of the two greens of a block
// are multiplied with each other, not squared, so that the noise of the photosites, which the
// two greens do not share, cancels out and only the scene's own detail remains. A tile's
// contrast is the root mean square of its blocks' steps, less what the noise can leave of it
// by chance, over twice the tile's mean level: the Michelson contrast between neighbouring
// blocks, 0 (flat, or noise alone) to 1 (a checkerboard of black and white blocks).
constexpr int kFocusTileBlocks = 32;

// A file's sharpness: the mean contrast of its sharpest tiles (the best 1 %, at least one)
// in per cent, 0 to 100, so that a small subject in focus scores as high as a whole frame; and
// the raw position of the centre of the sharpest tile.
struct RawFocus
{
    bool measured = false; // false where the area holds no tile's two block rows
    double score = 0;
    QPoint centre;
    bool operator==(const RawFocus &other) const
    {
        return measured == other.measured && score == other.score && centre == other.centre;
    }
};

class RawFocusGreens;

// The instruction sets the meter's loops run in: those of any processor (plain x86-64 on a PC),
// AVX2 (its loops 8 floats wide), AVX-512 with its byte and word instructions (16 wide, and an
// 8-bit file's table looked up 32 greens at a time). Each measures the same to the bit.
enum class RawFocusKernel { Plain, Avx2, Avx512 };
// The kernels this processor runs, Plain first, the fastest last: the one a meter takes
// unless told.
std::vector<RawFocusKernel> rawFocusKernels();

// The measure made as the rows come, band by band (readRawRows), in the same pass as the count.
class RawFocusMeter
{
public:
    // layout: the image's members but its samples.
    explicit RawFocusMeter(const RawImage &layout, std::optional<RawFocusKernel> kernel = std::nullopt);
    // rowCount rows from firstRow, codes laid out as RawImage::samples, top to bottom.
    void add(int firstRow, int rowCount, const char *codes);
    RawFocus focus() const;

    // What a tile's blocks add up to.
    struct TileSums
    {
        double step = 0; // the greens' steps multiplied
        double stepSquared = 0; // its square, for the chance left by the noise
        double noise = 0; // the part of the steps the greens do not share, squared
        double level = 0;
        int blocks = 0;
        // The tile's contrast, 0 to 1; fullScale is white less black.
        double contrast(double fullScale) const;
        // The smallest block step that is marked in the tile.
        double markThreshold(double fullScale) const;
    };

private:
    void addBlockRow(const char *top, const char *bottom);
    void addTileRow(int tileRow);

    RawImage mLayout;
    RawFocusKernel mKernel;
    std::shared_ptr<const RawFocusGreens> mGreens;
    int mBlocksX = 0;
    int mBlocksY = 0;
    int mTilesX = 0;
    int mNextBlockRow = 0;
    QByteArray mPendingRow; // the upper row of a block whose lower row is in the next band
    std::vector<qint16> mPrevious; // the last block row's greens, then the one before it
    std::vector<qint16> mCurrent;
    // The sums of the current tile row's block rows so far, per block column: summed down
    // the columns, which vector instructions do, and into the tiles once a tile row.
    std::vector<float> mColumnStep, mColumnStepSquared, mColumnLevel;
    std::vector<TileSums> mTiles; // row by row
};

// The blocks whose step stands out in their tile, for focus peaking: one byte a block of the
// area (1 marked), row by row, blocksX × blocksY. A block is marked where its step is well
// above its tile's noise and at least kFocusMarkContrast of twice its tile's level, so that a
// smooth sky is not marked and a dim edge is.
struct RawFocusMarks
{
    int blocksX = 0;
    int blocksY = 0;
    std::vector<quint8> marks;
    bool marked(int bx, int by) const { return marks[size_t(by) * size_t(blocksX) + size_t(bx)] != 0; }
};
constexpr double kFocusMarkContrast = 0.1;

// The marks of an image held whole: rawFocusTileRows() rows of tiles, each marked on its own
// (any thread, one tile row each) into marks made by emptyFocusMarks().
RawFocusMarks emptyFocusMarks(const RawImage &image);
int rawFocusTileRows(const RawImage &image);
void markFocusTileRow(const RawImage &image, int tileRow, RawFocusMarks *marks);

// The measure of an image held whole.
RawFocus measureFocus(const RawImage &image, std::optional<RawFocusKernel> kernel = std::nullopt);
// The measure of the file at path (the system's own bytes), read band by band without keeping
// its samples or counting them, for a list of files sorted sharpest first; not measured where
// its raw data is not read.
RawFocus measureFocusFile(const QByteArray &path);
