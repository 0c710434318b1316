#include "raw/rawfocus.h"

#include "raw/rawdecoder.h"
#include "reader/regularfile.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VEXAMO_FOCUS_X86 1
#endif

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

// A row of count greens' values from their codes, every other code from the first, through the
// table: the plain way, four greens at a time so that their lookups overlap rather than wait
// on the loop.
struct ScalarLookup
{
    template <typename Code>
    [[gnu::always_inline]] static void lookup(const Code *codes, const qint16 *table, qint16 *out, int count)
    {
        constexpr int kAtOnce = 4;
        int bx = 0;
        for (; bx + kAtOnce <= count; bx += kAtOnce) {
            const Code *c = codes + 2 * bx;
            out[bx] = table[c[0]];
            out[bx + 1] = table[c[2]];
            out[bx + 2] = table[c[4]];
            out[bx + 3] = table[c[6]];
        }
        for (; bx < count; ++bx)
            out[bx] = table[codes[2 * bx]];
    }
    [[gnu::always_inline]] static void lookupBytes(const quint8 *codes, const qint16 *table, qint16 *out, int count)
    {
        lookup(codes, table, out, count);
    }
};

#ifdef VEXAMO_FOCUS_X86
// The same for 8-bit codes with the table's 256 values held in eight vector registers, 32 greens
// at once: each green's code is the low byte of a 16-bit lane (the photosite beside it the high
// byte, which the permutes, picking by the lane's low 6 bits, and the tests of bits 6 and 7
// never look at).
struct Avx512Lookup
{
    __attribute__((target("avx512f,avx512bw"))) static void lookupBytes(const quint8 *codes, const qint16 *table,
                                                                         qint16 *out, int count)
    {
        constexpr int kLanes = 32;
        // Each quarter of the table (64 codes) in two registers.
        __m512i quarter[4][2];
        for (int i = 0; i < 8; ++i)
            quarter[i / 2][i % 2] = _mm512_loadu_si512(table + kLanes * i);
        const __m512i bit6 = _mm512_set1_epi16(64);
        const __m512i bit7 = _mm512_set1_epi16(128);
        int bx = 0;
        // The lanes' last high byte read lies before the row's last green.
        for (; bx + kLanes < count; bx += kLanes) {
            const __m512i lanes = _mm512_loadu_si512(codes + 2 * bx);
            __m512i value[4];
            for (int i = 0; i < 4; ++i)
                value[i] = _mm512_permutex2var_epi16(quarter[i][0], lanes, quarter[i][1]);
            const __mmask32 upper = _mm512_test_epi16_mask(lanes, bit6);
            const __m512i low = _mm512_mask_blend_epi16(upper, value[0], value[1]);
            const __m512i high = _mm512_mask_blend_epi16(upper, value[2], value[3]);
            _mm512_storeu_si512(out + bx, _mm512_mask_blend_epi16(_mm512_test_epi16_mask(lanes, bit7), low, high));
        }
        ScalarLookup::lookup(codes + 2 * bx, table, out + bx, count - bx);
    }
};
#endif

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

    // The greens of the block row whose photosite rows are top and bottom, member by member;
    // Lookup turns a row of 8-bit codes into their values (lookupBytes).
    template <typename Lookup = ScalarLookup>
    [[gnu::always_inline]] void extract(const char *top, const char *bottom, qint16 *out) const
    {
        for (const Member &member : mMembers) {
            const char *row = member.offset.y() ? bottom : top;
            const int first = mLeft + member.offset.x();
            if (mEightBit)
                Lookup::lookupBytes(reinterpret_cast<const quint8 *>(row) + first, member.table.data(), out, mBlocksX);
            else
                ScalarLookup::lookup(reinterpret_cast<const quint16 *>(row) + first, member.table.data(), out, mBlocksX);
            out += mBlocksX;
        }
    }

    // The step, noise and level (less black) of each block of the row above but the last (it
    // has no block to its right), handed to sink(bx, step, noise, level): its greens above,
    // those of the row below it under. One plain loop over the row, which the compiler turns
    // into vector instructions, with what the sink leaves unused left out.
    template <typename Sink> [[gnu::always_inline]] void measure(const qint16 *above, const qint16 *under, Sink &&sink) const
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

    template <int kPairs, typename Sink>
    [[gnu::always_inline]] void measurePairs(const qint16 *above, const qint16 *under, Sink &sink) const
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
                // The values fit in 15 bits, their differences in 16 and their sums in 16 unsigned:
                // worked on many at a time.
                const qint16 ax = qint16(a[bx + 1] - a[bx]);
                const qint16 bx1 = qint16(b[bx + 1] - b[bx]);
                const qint16 ay = qint16(aUnder[bx] - a[bx]);
                const qint16 by = qint16(bUnder[bx] - b[bx]);
                const float dx = float(ax - bx1);
                const float dy = float(ay - by);
                // The first pair's own values, not added to 0: the same sums, a step less.
                const float pairStep = float(ax * bx1 + ay * by);
                const float pairNoise = (dx * dx + dy * dy) * 0.5f;
                const float pairLevel = float(quint16(a[bx] + b[bx]));
                step = pair == 0 ? pairStep : step + pairStep;
                noise = pair == 0 ? pairNoise : noise + pairNoise;
                level = pair == 0 ? pairLevel : level + pairLevel;
            }
            sink(bx, step * perPair, noise * perPair, level * perMember - black);
        }
    }

    int mBlocksX;
    int mLeft;
    bool mEightBit;
    int mShift = 0; // the values held are the table's shifted right by this
    double mBlack = 0; // the members' mean black level in the values held
    std::vector<Member> mMembers;
};

namespace {

// One block row for the meter: its greens looked up into current and, below the first, the
// block row above (its greens in above) measured and added to its tile row's column sums.
struct BlockRow
{
    const char *top;
    const char *bottom;
    const qint16 *above; // null for the first block row
    qint16 *current;
    float *columnStep;
    float *columnStepSquared;
    float *columnLevel;
};

template <typename Lookup>
[[gnu::always_inline]] inline void blockRowBody(const RawFocusGreens &greens, const BlockRow &row)
{
    greens.extract<Lookup>(row.top, row.bottom, row.current);
    if (!row.above)
        return;
    // In floats down a tile's columns, which hold its sums exactly enough.
    float *columnStep = row.columnStep;
    float *columnStepSquared = row.columnStepSquared;
    float *columnLevel = row.columnLevel;
    greens.measure(row.above, row.current, [&](int bx, float step, float, float level) {
        columnStep[bx] += step;
        columnStepSquared[bx] += step * step;
        columnLevel[bx] += level;
    });
}

// The same loops compiled for each instruction set; without fused multiply-adds (see the
// build's -ffp-contract=off) each gives the same sums to the bit.
void blockRowPlain(const RawFocusGreens &greens, const BlockRow &row)
{
    blockRowBody<ScalarLookup>(greens, row);
}
#ifdef VEXAMO_FOCUS_X86
__attribute__((target("avx2"))) void blockRowAvx2(const RawFocusGreens &greens, const BlockRow &row)
{
    blockRowBody<ScalarLookup>(greens, row);
}
__attribute__((target("avx512f,avx512bw"))) void blockRowAvx512(const RawFocusGreens &greens, const BlockRow &row)
{
    blockRowBody<Avx512Lookup>(greens, row);
}
#endif

void meterBlockRow(RawFocusKernel kernel, const RawFocusGreens &greens, const BlockRow &row)
{
    switch (kernel) {
#ifdef VEXAMO_FOCUS_X86
    case RawFocusKernel::Avx2: return blockRowAvx2(greens, row);
    case RawFocusKernel::Avx512: return blockRowAvx512(greens, row);
#endif
    default: return blockRowPlain(greens, row);
    }
}

// The fastest kernel the processor runs, asked once.
RawFocusKernel fastestKernel()
{
    static const RawFocusKernel fastest = rawFocusKernels().back();
    return fastest;
}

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

std::vector<RawFocusKernel> rawFocusKernels()
{
    std::vector<RawFocusKernel> kernels{RawFocusKernel::Plain};
#ifdef VEXAMO_FOCUS_X86
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back(RawFocusKernel::Avx2);
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        kernels.push_back(RawFocusKernel::Avx512);
#endif
    return kernels;
}

RawFocusMeter::RawFocusMeter(const RawImage &layout, std::optional<RawFocusKernel> kernel)
    : mLayout(layout)
    , mKernel(kernel.value_or(fastestKernel()))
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
    std::swap(mPrevious, mCurrent);
    const bool first = mNextBlockRow++ == 0;
    meterBlockRow(mKernel, *mGreens,
                  {top, bottom, first ? nullptr : mPrevious.data(), mCurrent.data(), mColumnStep.data(),
                   mColumnStepSquared.data(), mColumnLevel.data()});
    if (first)
        return;
    const int measured = mNextBlockRow - 2;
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

RawFocus measureFocus(const RawImage &image, std::optional<RawFocusKernel> kernel)
{
    RawFocusMeter meter(image, kernel);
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
