#include "raw/rawfocus.h"

#include "raw/rawdecoder.h"
#include "reader/regularfile.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// A tile's steps count as the scene's only where their mean is this many times what the noise
// can leave of it by chance (its standard error) above zero.
constexpr double kSignificance = 3;
// A block is marked where its step is this many times its tile's noise.
constexpr double kMarkNoise = 6;
// Levels under 8 EV below white count as that level, so that the noise of a dark tile is
// not taken for contrast.
constexpr double kLevelFloorRatio = 256;
// The sharpest share of the tiles that make the score, in per mille.
constexpr int kBestTilesPerMille = 10;
constexpr double kPercent = 100;

} // namespace

// The greens of a block row: for each green of a block (two; four without colour filter),
// its value at every block of the row. Pairs of greens that lie diagonally in the block are
// compared: the two of a Bayer pattern; (0, 0) with (1, 1) and (1, 0) with (0, 1) without
// colour filter. The values are held in 16-bit integers, halved where the table goes above
// what they hold: their differences then fit in 16 bits and the products of two differences
// in 32, so that the steps are integer arithmetic and exact. A tile's contrast is a ratio of
// steps to levels, which halving both leaves as it is.
class RawFocusGreens
{
public:
    explicit RawFocusGreens(const RawImage &layout)
        : mBlocksX(layout.area.width() / 2)
        , mLeft(layout.area.left())
        , mEightBit(layout.bitsPerSample == 8)
    {
        const quint16 highest
            = layout.values.isEmpty() ? 0 : *std::max_element(layout.values.cbegin(), layout.values.cend());
        while ((highest >> mShift) > std::numeric_limits<qint16>::max())
            ++mShift;
        const QPoint corner = layout.area.topLeft();
        const bool mono = layout.pattern == RawPattern::Mono;
        static constexpr QPoint kMono[] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            const QPoint offset = mono ? kMono[i] : QPoint(i & 1, i / 2);
            const int position = layout.position(corner.x() + offset.x(), corner.y() + offset.y());
            if (!mono && layout.channelAt(position) != RawChannel::G1 && layout.channelAt(position) != RawChannel::G2)
                continue;
            Member member{offset, {}};
            member.table.reserve(size_t(layout.values.size()));
            for (const quint16 value : layout.values)
                member.table.push_back(qint16(value >> mShift));
            mMembers.push_back(std::move(member));
            mBlack += layout.black[size_t(position)];
        }
        if (!mMembers.empty())
            mBlack /= double(members() << mShift);
    }

    int members() const { return int(mMembers.size()); }
    int blocksX() const { return mBlocksX; }
    // What one unit of the greens held is worth in values.
    double unit() const { return double(1 << mShift); }

    // The greens of the block row whose photosite rows are top and bottom, member by member.
    void extract(const char *top, const char *bottom, qint16 *out) const
    {
        for (const Member &member : mMembers) {
            const char *row = member.offset.y() ? bottom : top;
            const int first = mLeft + member.offset.x();
            if (mEightBit)
                extractRow(reinterpret_cast<const quint8 *>(row) + first, member.table.data(), out);
            else
                extractRow(reinterpret_cast<const quint16 *>(row) + first, member.table.data(), out);
            out += mBlocksX;
        }
    }

    // The step, noise and level (less black) of each block of the row above but the last (it
    // has no block to its right), handed to sink(bx, step, noise, level): its greens above,
    // those of the row below it under. One plain loop over the row, which the compiler turns
    // into vector instructions, with what the sink leaves unused left out.
    template <typename Sink> void measure(const qint16 *above, const qint16 *under, Sink &&sink) const
    {
        if (members() == 2)
            measurePairs<1>(above, under, sink);
        else
            measurePairs<2>(above, under, sink);
    }

private:
    struct Member
    {
        QPoint offset;
        std::vector<qint16> table;
    };

    template <int kPairs, typename Sink> void measurePairs(const qint16 *above, const qint16 *under, Sink &sink) const
    {
        const float perPair = 1.0f / float(kPairs);
        const float perMember = 1.0f / float(2 * kPairs);
        const float black = float(mBlack);
        for (int bx = 0; bx < mBlocksX - 1; ++bx) {
            float step = 0;
            float noise = 0;
            float level = 0;
            for (int pair = 0; pair < kPairs; ++pair) {
                const qint16 *a = above + 2 * pair * mBlocksX;
                const qint16 *b = a + mBlocksX;
                const qint16 *aUnder = under + 2 * pair * mBlocksX;
                const qint16 *bUnder = aUnder + mBlocksX;
                // The values fit in 15 bits, their differences in 16: multiplied 8 at a time.
                const qint16 ax = qint16(a[bx + 1] - a[bx]);
                const qint16 bx1 = qint16(b[bx + 1] - b[bx]);
                const qint16 ay = qint16(aUnder[bx] - a[bx]);
                const qint16 by = qint16(bUnder[bx] - b[bx]);
                step += float(ax * bx1 + ay * by);
                const float dx = float(ax - bx1);
                const float dy = float(ay - by);
                noise += (dx * dx + dy * dy) * 0.5f;
                level += float(a[bx] + b[bx]);
            }
            sink(bx, step * perPair, noise * perPair, level * perMember - black);
        }
    }

    // Four greens at a time, so that their lookups overlap rather than wait on the loop.
    template <typename Code> void extractRow(const Code *codes, const qint16 *table, qint16 *out) const
    {
        constexpr int kAtOnce = 4;
        int bx = 0;
        for (; bx + kAtOnce <= mBlocksX; bx += kAtOnce) {
            const Code *c = codes + 2 * bx;
            out[bx] = table[c[0]];
            out[bx + 1] = table[c[2]];
            out[bx + 2] = table[c[4]];
            out[bx + 3] = table[c[6]];
        }
        for (; bx < mBlocksX; ++bx)
            out[bx] = table[codes[2 * bx]];
    }

    int mBlocksX;
    int mLeft;
    bool mEightBit;
    int mShift = 0; // the values held are the table's shifted right by this
    double mBlack = 0; // the members' mean black level in the values held
    std::vector<Member> mMembers;
};

namespace {

double fullScaleOf(const RawImage &image)
{
    const double black = (image.black[0] + image.black[1] + image.black[2] + image.black[3]) / 4;
    return std::max(double(image.white) - black, 1.0);
}

int tilesOf(int blocks)
{
    return (blocks + kFocusTileBlocks - 1) / kFocusTileBlocks;
}

const char *rowOf(const RawImage &image, int y)
{
    return image.samples.constData() + qsizetype(y) * image.width * (image.bitsPerSample / 8);
}

} // namespace

double RawFocusMeter::TileSums::contrast(double fullScale) const
{
    if (blocks == 0)
        return 0;
    const double mean = step / blocks;
    const double variance = std::max(0.0, stepSquared / blocks - mean * mean);
    const double scene = mean - kSignificance * std::sqrt(variance / blocks);
    if (scene <= 0)
        return 0;
    const double meanLevel = std::max(level / blocks, fullScale / kLevelFloorRatio);
    // Two directions, each step over the sum of the two blocks' levels.
    return std::min(1.0, std::sqrt(scene / 2) / (2 * meanLevel));
}

double RawFocusMeter::TileSums::markThreshold(double fullScale) const
{
    if (blocks == 0)
        return INFINITY;
    const double meanLevel = std::max(level / blocks, fullScale / kLevelFloorRatio);
    // The step of a block whose contrast is kFocusMarkContrast.
    const double contrastStep = kFocusMarkContrast * 2 * meanLevel;
    return std::max(kMarkNoise * noise / blocks, 2 * contrastStep * contrastStep);
}

RawFocusMeter::RawFocusMeter(const RawImage &layout)
    : mLayout(layout)
    , mBlocksX(layout.area.width() / 2)
    , mBlocksY(layout.area.height() / 2)
    , mTilesX(tilesOf(mBlocksX))
    , mTiles(size_t(mTilesX) * size_t(tilesOf(mBlocksY)))
{
    mLayout.samples = QByteArray();
    mGreens = std::make_shared<const RawFocusGreens>(mLayout);
    const size_t greens = size_t(mGreens->members()) * size_t(mBlocksX);
    mPrevious.resize(greens);
    mCurrent.resize(greens);
    const size_t measured = size_t(std::max(mBlocksX - 1, 0));
    mColumnStep.resize(measured);
    mColumnStepSquared.resize(measured);
    mColumnLevel.resize(measured);
}

void RawFocusMeter::add(int firstRow, int rowCount, const char *codes)
{
    const qsizetype rowBytes = qsizetype(mLayout.width) * (mLayout.bitsPerSample / 8);
    const int top = mLayout.area.top();
    const int end = firstRow + rowCount;
    while (mNextBlockRow < mBlocksY) {
        const int y = top + 2 * mNextBlockRow;
        if (y + 1 >= end)
            break;
        if (y >= firstRow) {
            addBlockRow(codes + (y - firstRow) * rowBytes, codes + (y + 1 - firstRow) * rowBytes);
        } else if (y + 1 >= firstRow && !mPendingRow.isEmpty()) {
            addBlockRow(mPendingRow.constData(), codes + (y + 1 - firstRow) * rowBytes);
            mPendingRow.clear();
        } else {
            break;
        }
    }
    // A block's upper row at the band's end waits for its lower one.
    const int y = top + 2 * mNextBlockRow;
    if (mNextBlockRow < mBlocksY && y == end - 1 && y >= firstRow)
        mPendingRow = QByteArray(codes + (y - firstRow) * rowBytes, rowBytes);
}

void RawFocusMeter::addBlockRow(const char *top, const char *bottom)
{
    const RawFocusGreens &greens = *mGreens;
    std::swap(mPrevious, mCurrent);
    greens.extract(top, bottom, mCurrent.data());
    if (mNextBlockRow++ == 0)
        return;
    const int measured = mNextBlockRow - 2;
    // In floats down a tile's columns, which hold its sums exactly enough.
    float *columnStep = mColumnStep.data();
    float *columnStepSquared = mColumnStepSquared.data();
    float *columnLevel = mColumnLevel.data();
    greens.measure(mPrevious.data(), mCurrent.data(), [&](int bx, float step, float, float level) {
        columnStep[bx] += step;
        columnStepSquared[bx] += step * step;
        columnLevel[bx] += level;
    });
    // The last block row has none below it: the row above it ends the last tile row.
    if (measured % kFocusTileBlocks == kFocusTileBlocks - 1 || measured == mBlocksY - 2)
        addTileRow(measured / kFocusTileBlocks);
}

void RawFocusMeter::addTileRow(int tileRow)
{
    const int rows = std::min(kFocusTileBlocks, mBlocksY - 1 - tileRow * kFocusTileBlocks);
    TileSums *tiles = mTiles.data() + size_t(tileRow) * size_t(mTilesX);
    const int blocks = int(mColumnStep.size());
    for (int first = 0; first < blocks; first += kFocusTileBlocks) {
        const int end = std::min(first + kFocusTileBlocks, blocks);
        TileSums &tile = tiles[first / kFocusTileBlocks];
        for (int bx = first; bx < end; ++bx) {
            tile.step += mColumnStep[size_t(bx)];
            tile.stepSquared += mColumnStepSquared[size_t(bx)];
            tile.level += mColumnLevel[size_t(bx)];
        }
        tile.blocks += (end - first) * rows;
    }
    std::fill(mColumnStep.begin(), mColumnStep.end(), 0.0f);
    std::fill(mColumnStepSquared.begin(), mColumnStepSquared.end(), 0.0f);
    std::fill(mColumnLevel.begin(), mColumnLevel.end(), 0.0f);
}

RawFocus RawFocusMeter::focus() const
{
    RawFocus focus;
    const double fullScale = fullScaleOf(mLayout) / mGreens->unit();
    std::vector<double> contrasts;
    int sharpest = -1;
    for (size_t i = 0; i < mTiles.size(); ++i) {
        if (mTiles[i].blocks == 0)
            continue;
        contrasts.push_back(mTiles[i].contrast(fullScale));
        if (sharpest < 0 || contrasts.back() > mTiles[size_t(sharpest)].contrast(fullScale))
            sharpest = int(i);
    }
    if (contrasts.empty())
        return focus;
    const size_t best = std::max<size_t>(1, contrasts.size() * kBestTilesPerMille / 1000);
    std::nth_element(contrasts.begin(), contrasts.begin() + qsizetype(best - 1), contrasts.end(), std::greater<>());
    double sum = 0;
    for (size_t i = 0; i < best; ++i)
        sum += contrasts[i];
    focus.measured = true;
    focus.score = std::round(kPercent * sum / double(best) * 10) / 10;
    // The tile's centre among the blocks it holds of the area.
    const int tx = sharpest % mTilesX;
    const int ty = sharpest / mTilesX;
    const int right = std::min((tx + 1) * kFocusTileBlocks, mBlocksX);
    const int bottom = std::min((ty + 1) * kFocusTileBlocks, mBlocksY);
    focus.centre = mLayout.area.topLeft() + QPoint(tx * kFocusTileBlocks + right, ty * kFocusTileBlocks + bottom);
    return focus;
}

RawFocus measureFocus(const RawImage &image)
{
    RawFocusMeter meter(image);
    meter.add(0, image.height, image.samples.constData());
    return meter.focus();
}

RawFocus measureFocusFile(const QByteArray &path)
{
    QFile file;
    if (!openRegularFile(&file, path).isEmpty())
        return {};
    std::optional<RawFocusMeter> meter;
    RawImage layout;
    const QString error
        = readRawRows(&file, &layout, [&](const RawImage &rows, int firstRow, int rowCount, const char *codes) {
              if (!meter)
                  meter.emplace(rows);
              meter->add(firstRow, rowCount, codes);
          });
    return error.isEmpty() && meter ? meter->focus() : RawFocus();
}

RawFocusMarks emptyFocusMarks(const RawImage &image)
{
    RawFocusMarks marks;
    marks.blocksX = image.area.width() / 2;
    marks.blocksY = image.area.height() / 2;
    marks.marks.assign(size_t(marks.blocksX) * size_t(marks.blocksY), 0);
    return marks;
}

int rawFocusTileRows(const RawImage &image)
{
    return tilesOf(image.area.height() / 2);
}

void markFocusTileRow(const RawImage &image, int tileRow, RawFocusMarks *marks)
{
    const RawFocusGreens greens(image);
    const int blocksX = greens.blocksX();
    const int first = tileRow * kFocusTileBlocks;
    // The last block row has none below it to step to.
    const int last = std::min(first + kFocusTileBlocks, marks->blocksY - 1);
    if (first >= last)
        return;
    const int top = image.area.top();
    // The greens of every block row of the tile row and the one below it.
    const size_t rowGreens = size_t(greens.members()) * size_t(blocksX);
    std::vector<qint16> rows(size_t(last - first + 1) * rowGreens);
    for (int by = first; by <= last; ++by) {
        const int y = top + 2 * by;
        greens.extract(rowOf(image, y), rowOf(image, y + 1), rows.data() + size_t(by - first) * rowGreens);
    }
    std::vector<RawFocusMeter::TileSums> tiles(size_t(tilesOf(blocksX)));
    // Each block's step but the last of a row, row by row.
    const size_t rowSteps = size_t(blocksX - 1);
    std::vector<float> steps(size_t(last - first) * rowSteps);
    for (int by = first; by < last; ++by) {
        const qint16 *above = rows.data() + size_t(by - first) * rowGreens;
        float *rowStep = steps.data() + size_t(by - first) * rowSteps;
        greens.measure(above, above + rowGreens, [&](int bx, float step, float noise, float level) {
            rowStep[bx] = step;
            RawFocusMeter::TileSums &tile = tiles[size_t(bx / kFocusTileBlocks)];
            tile.noise += noise;
            tile.level += level;
            ++tile.blocks;
        });
    }
    const double fullScale = fullScaleOf(image) / greens.unit();
    std::vector<float> thresholds;
    for (const RawFocusMeter::TileSums &tile : tiles)
        thresholds.push_back(float(tile.markThreshold(fullScale)));
    for (int by = first; by < last; ++by) {
        const float *rowStep = steps.data() + size_t(by - first) * rowSteps;
        quint8 *out = marks->marks.data() + size_t(by) * size_t(blocksX);
        for (size_t bx = 0; bx < rowSteps; ++bx)
            out[bx] = rowStep[bx] > thresholds[bx / kFocusTileBlocks];
    }
}
