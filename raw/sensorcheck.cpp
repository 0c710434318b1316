#include "raw/sensorcheck.h"

#include "raw/rawdecoder.h"
#include "raw/rawlimits.h"
#include "reader/regularfile.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

// A dark frame: at least 99 % of its photosites more than 8 EV under white (the raw counts'
// "dark"), as with the lens cap on.
constexpr qint64 kDarkFramePercent = 99;
constexpr double kDarkRatio = 256;
// A hot photosite stands this many times the dark frame's noise above its mean.
constexpr double kHotSigma = 10;
// A flat frame may have 0.1 % of its photosites at white, and its mean at most 6 EV under it.
constexpr qint64 kClippedPerMille = 1;
constexpr double kTooDarkRatio = 64;
// The frame's own level is the median of blocks of kBlockCells × kBlockCells cells (256 ×
// 256 photosites): four times the largest spot looked for (radius 60), so that a spot takes
// under a fifth of a block and does not move its median; between the blocks' centres it is
// interpolated by cubic convolution, which follows a fall-off to the corners exactly.
constexpr int kBlockCells = 64;
// A smaller frame has at least kMinBlocks blocks each way, for its fall-off bends more over each,
// of at least kMinBlockCells cells.
constexpr int kMinBlocks = 6;
constexpr int kMinBlockCells = 16;
// Within a block the fall-off spreads the cells' levels, so that a spot moves their median; the
// medians of the cells over the level found are not spread, and correct it.
constexpr int kLevelRefinements = 2;
// A median is taken of every kMedianStep-th cell each way of a block (256 of the
// camera's 4096), and of every kSampleStep-th cell of the frame: as exact as the noise
// lets it be, at a fraction of the cost.
constexpr int kMedianStep = 4;
constexpr size_t kSampleStep = 16;
// The level a cell's sum is divided by at least, where the interpolation dips to nothing.
constexpr float kLowestLevel = 1e-6f;
// A spot stands out this many times the noise of the cells' means over kFineBox or kCoarseBox
// cells each way, and at least by kMinSpotContrast, over at least kMinSpotCells cells.
constexpr float kSpotSigma = 5;
constexpr float kMinSpotContrast = 0.005f;
constexpr int kMinSpotCells = 2;
// The level at the frame's edge is extrapolated and its means see one side only: what is
// centred on its outer two cells is passed over.
constexpr double kEdgeCells = 2;
constexpr int kFineBox = 2;
constexpr int kCoarseBox = 3;
// Where the noise of the cells' means over kCoarseBox is above 1 %, the frame shows a scene.
constexpr float kMaxNoise = kSpotSigma * 0.01f;
// A frame whose spots cover more than 2 % of it, or that has more than kMaxSpots, shows the
// scene, not the sensor.
constexpr double kMaxStructureShare = 0.02;
constexpr int kMaxSpots = 200;
// The area must hold this many cells each way to be judged.
constexpr int kMinCells = 16;
// A standard deviation from a median absolute deviation, for normal noise.
constexpr double kMadToSigma = 1.4826;
constexpr double kPercent = 100;

float medianOf(std::vector<float> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + qsizetype(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The median of every kSampleStep-th value.
float sampledMedian(const std::vector<float> &values)
{
    std::vector<float> sample;
    sample.reserve(values.size() / kSampleStep + 1);
    for (size_t i = 0; i < values.size(); i += kSampleStep)
        sample.push_back(values[i]);
    return medianOf(std::move(sample));
}

// Cubic convolution weights (Keys, a = −1/2) at t between the second and third of four
// samples: exact for a quadratic.
std::array<float, 4> cubicWeights(float t)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    return {0.5f * (-t3 + 2 * t2 - t), 0.5f * (3 * t3 - 5 * t2 + 2), 0.5f * (-3 * t3 + 4 * t2 + t), 0.5f * (t3 - t2)};
}

// The levels of n blocks extended by two on each side, quadratically where three are known.
std::vector<float> extended(const float *levels, int n, int stride)
{
    std::vector<float> out(size_t(n) + 4);
    for (int i = 0; i < n; ++i)
        out[size_t(i) + 2] = levels[qsizetype(i) * stride];
    for (int side = 0; side < 2; ++side) {
        for (int step = 0; step < 2; ++step) {
            // Outward from the known ones: at 1, 0 on the low side; at n + 2, n + 3 on the high side.
            const int at = side == 0 ? 1 - step : n + 2 + step;
            const int in = side == 0 ? 1 : -1;
            const float a = out[size_t(at + in)];
            const float b = n + step >= 2 ? out[size_t(at + 2 * in)] : a;
            const float c = n + step >= 3 ? out[size_t(at + 3 * in)] : 2 * b - a;
            out[size_t(at)] = 3 * a - 3 * b + c;
        }
    }
    return out;
}

// Where a cell's level comes from along a row or column: the first of the four extended
// blocks' levels it is interpolated from, and their weights.
struct Taps
{
    int first;
    std::array<float, 4> weights;
};

std::vector<Taps> tapsOf(int cells, int blocks)
{
    std::vector<Taps> taps(static_cast<size_t>(cells));
    const float spacing = float(cells) / float(blocks);
    for (int c = 0; c < cells; ++c) {
        const float u = (float(c) + 0.5f) / spacing - 0.5f;
        const int i = int(std::floor(u));
        // Block i - 1 is extended block i + 1.
        taps[size_t(c)] = {std::clamp(i + 1, 0, blocks), cubicWeights(u - float(i))};
    }
    return taps;
}

// The blocks' levels, blocksX × blocksY, extended by two blocks on every side.
struct LevelGrid
{
    int width;
    std::vector<float> levels;

    LevelGrid(const std::vector<float> &blockLevels, int blocksX, int blocksY)
        : width(blocksX + 4)
        , levels(size_t(width) * size_t(blocksY + 4))
    {
        for (int by = 0; by < blocksY; ++by) {
            const std::vector<float> row = extended(blockLevels.data() + size_t(by) * size_t(blocksX), blocksX, 1);
            std::copy(row.cbegin(), row.cend(), levels.begin() + qsizetype(by + 2) * width);
        }
        for (int bx = 0; bx < width; ++bx) {
            const std::vector<float> column = extended(levels.data() + qsizetype(2) * width + bx, blocksY, width);
            for (int by = 0; by < blocksY + 4; ++by)
                levels[size_t(by) * size_t(width) + size_t(bx)] = column[size_t(by)];
        }
    }

    // The level at one cell.
    float at(const Taps &x, const Taps &y) const
    {
        float level = 0;
        for (int j = 0; j < 4; ++j) {
            const float *row = levels.data() + size_t(y.first + j) * size_t(width) + size_t(x.first);
            level += y.weights[size_t(j)]
                * (x.weights[0] * row[0] + x.weights[1] * row[1] + x.weights[2] * row[2] + x.weights[3] * row[3]);
        }
        return std::max(level, kLowestLevel);
    }

    // The level at every cell: along the grid's rows, then down the columns of cells.
    void interpolate(const std::vector<Taps> &tapsX, const std::vector<Taps> &tapsY, std::vector<float> *out) const
    {
        const int cellsX = int(tapsX.size());
        const int rowsCount = int(levels.size()) / width;
        std::vector<float> rows(size_t(rowsCount) * size_t(cellsX));
        for (int by = 0; by < rowsCount; ++by) {
            const float *in = levels.data() + size_t(by) * size_t(width);
            float *line = rows.data() + size_t(by) * size_t(cellsX);
            for (int cx = 0; cx < cellsX; ++cx) {
                const Taps &t = tapsX[size_t(cx)];
                line[cx] = t.weights[0] * in[t.first] + t.weights[1] * in[t.first + 1] + t.weights[2] * in[t.first + 2]
                    + t.weights[3] * in[t.first + 3];
            }
        }
        for (size_t cy = 0; cy < tapsY.size(); ++cy) {
            const Taps &t = tapsY[cy];
            const float *r0 = rows.data() + size_t(t.first) * size_t(cellsX);
            float *line = out->data() + cy * size_t(cellsX);
            for (int cx = 0; cx < cellsX; ++cx) {
                line[cx] = std::max(t.weights[0] * r0[cx] + t.weights[1] * r0[cx + cellsX]
                                        + t.weights[2] * r0[cx + 2 * cellsX] + t.weights[3] * r0[cx + 3 * cellsX],
                                    kLowestLevel);
            }
        }
    }
};

// The mean over box × box cells from each cell (centred for an odd box; for an even one, the
// cell its upper left one of the middle), clipped at the edges.
// rows is room for the means along the rows, as many as the values.
std::vector<float> boxMeans(const std::vector<float> &values, int cellsX, int cellsY, int box, std::vector<float> &rows)
{
    const int before = (box - 1) / 2;
    const int after = box / 2;
    std::vector<float> out(values.size());
    for (int cy = 0; cy < cellsY; ++cy) {
        const float *row = values.data() + size_t(cy) * size_t(cellsX);
        for (int cx = 0; cx < cellsX; ++cx) {
            const int first = std::max(0, cx - before);
            const int last = std::min(cellsX - 1, cx + after);
            float sum = 0;
            for (int x = first; x <= last; ++x)
                sum += row[x];
            rows[size_t(cy) * size_t(cellsX) + size_t(cx)] = sum / float(last - first + 1);
        }
    }
    for (int cy = 0; cy < cellsY; ++cy) {
        const int first = std::max(0, cy - before);
        const int last = std::min(cellsY - 1, cy + after);
        for (int cx = 0; cx < cellsX; ++cx) {
            float sum = 0;
            for (int y = first; y <= last; ++y)
                sum += rows[size_t(y) * size_t(cellsX) + size_t(cx)];
            out[size_t(cy) * size_t(cellsX) + size_t(cx)] = sum / float(last - first + 1);
        }
    }
    return out;
}

// What a cell's mean must pass to stand out: kSpotSigma times the noise of the means, taken
// from their median distance to zero, and at least kMinSpotContrast.
float thresholdOf(const std::vector<float> &means)
{
    std::vector<float> deviations;
    deviations.reserve(means.size() / kSampleStep + 1);
    for (size_t i = 0; i < means.size(); i += kSampleStep)
        deviations.push_back(std::abs(means[i]));
    return std::max(kSpotSigma * float(kMadToSigma) * medianOf(std::move(deviations)), kMinSpotContrast);
}

struct Component
{
    int cells = 0;
    double weight = 0;
    double x = 0;
    double y = 0;
    float extreme = 0;
    std::vector<int> members;
};

} // namespace

// The cells of each colour plane (the four positions of the 2 × 2 repeat, or the one plane of a
// sensor without colour filter), the count of every code per position and the photosites far
// above black.
class SensorPlanes
{
public:
    explicit SensorPlanes(const RawImage &layout)
        : mLayout(layout)
        , mTooLarge(qint64(layout.area.width()) * layout.area.height() > RawLimits::kMaxSensorPhotosites)
        , mCellsX(mTooLarge ? 0 : layout.area.width() / kSensorCellPhotosites)
        , mCellsY(mTooLarge ? 0 : layout.area.height() / kSensorCellPhotosites)
        , mPlanes(layout.pattern == RawPattern::Mono ? 1 : 4)
    {
        mLayout.samples = QByteArray();
        if (mTooLarge)
            return;
        const int entries = int(layout.values.size());
        for (int position = 0; position < 4; ++position) {
            const double black = layout.black[size_t(position)];
            const double range = double(layout.white) - black;
            auto &table = mTables[size_t(position)];
            auto &bright = mBright[size_t(position)];
            table.resize(size_t(entries));
            bright.resize(size_t(entries));
            for (int code = 0; code < entries; ++code) {
                const double value = layout.values[code] - black;
                table[size_t(code)] = float(value);
                bright[size_t(code)] = kDarkRatio * value >= range;
            }
            mCounts[size_t(position)].assign(size_t(entries), 0);
        }
        mCells.assign(size_t(mPlanes) * size_t(mCellsX) * size_t(mCellsY), 0.0f);
    }

    void add(int firstRow, int rowCount, const char *codes)
    {
        const int top = mLayout.area.top();
        const int left = mLayout.area.left();
        const int bottom = top + mCellsY * kSensorCellPhotosites;
        const int first = std::max(firstRow, top);
        const int end = std::min(firstRow + rowCount, bottom);
        const qsizetype rowBytes = qsizetype(mLayout.width) * (mLayout.bitsPerSample / 8);
        for (int y = first; y < end; ++y) {
            const char *row = codes + (y - firstRow) * rowBytes;
            if (mLayout.bitsPerSample == 8)
                addRow(reinterpret_cast<const quint8 *>(row), y, left);
            else
                addRow(reinterpret_cast<const quint16 *>(row), y, left);
        }
    }

    SensorCheck check() const;

private:
    template <typename Code> void addRow(const Code *row, int y, int left)
    {
        const int cy = (y - mLayout.area.top()) / kSensorCellPhotosites;
        const int even = mLayout.position(left, y);
        const int odd = mLayout.position(left + 1, y);
        const int planeEven = mPlanes == 1 ? 0 : even;
        const int planeOdd = mPlanes == 1 ? 0 : odd;
        const size_t planeSize = size_t(mCellsX) * size_t(mCellsY);
        float *cellsEven = mCells.data() + size_t(planeEven) * planeSize + size_t(cy) * size_t(mCellsX);
        float *cellsOdd = mCells.data() + size_t(planeOdd) * planeSize + size_t(cy) * size_t(mCellsX);
        const float *tableEven = mTables[size_t(even)].data();
        const float *tableOdd = mTables[size_t(odd)].data();
        quint32 *countsEven = mCounts[size_t(even)].data();
        quint32 *countsOdd = mCounts[size_t(odd)].data();
        const quint8 *brightEven = mBright[size_t(even)].data();
        const quint8 *brightOdd = mBright[size_t(odd)].data();
        const Code *codes = row + left;
        for (int cx = 0; cx < mCellsX; ++cx) {
            const Code *cell = codes + cx * kSensorCellPhotosites;
            float sumEven = 0;
            float sumOdd = 0;
            quint8 bright = 0;
            for (int i = 0; i < kSensorCellPhotosites; i += 2) {
                const Code a = cell[i];
                const Code b = cell[i + 1];
                sumEven += tableEven[a];
                sumOdd += tableOdd[b];
                ++countsEven[a];
                ++countsOdd[b];
                bright |= brightEven[a] | brightOdd[b];
            }
            cellsEven[cx] += sumEven;
            cellsOdd[cx] += sumOdd;
            if (bright)
                keepBright(cell, left + cx * kSensorCellPhotosites, y);
        }
    }

    template <typename Code> void keepBright(const Code *cell, int x, int y)
    {
        for (int i = 0; i < kSensorCellPhotosites; ++i) {
            const int position = mLayout.position(x + i, y);
            if (!mBright[size_t(position)][cell[i]])
                continue;
            if (qint64(mHot.size()) >= RawLimits::kMaxHotCandidates) {
                mHotOverflow = true;
                return;
            }
            mHot.push_back({x + i, y, cell[i]});
        }
    }

    SensorCheck flatCheck() const;
    SensorCheck darkCheck() const;

    struct Candidate
    {
        int x;
        int y;
        quint16 code;
    };

    RawImage mLayout;
    bool mTooLarge;
    int mCellsX;
    int mCellsY;
    int mPlanes;
    std::array<std::vector<float>, 4> mTables; // value less black, per position and code
    std::array<std::vector<quint8>, 4> mBright; // 1 where a code is more than 8 EV under white
    std::array<std::vector<quint32>, 4> mCounts;
    std::vector<float> mCells; // plane by plane, row by row: the sums of each cell's photosites
    std::vector<Candidate> mHot;
    bool mHotOverflow = false;
};

SensorCheck SensorPlanes::check() const
{
    SensorCheck check;
    if (mTooLarge) {
        check.reason = QStringLiteral("the area holds more photosites than the check judges (over %1)")
                           .arg(RawLimits::kMaxSensorPhotosites);
        return check;
    }
    if (mCellsX < kMinCells || mCellsY < kMinCells) {
        check.reason = QStringLiteral("the area is too small to judge (under %1 x %1 photosites)")
                           .arg(kMinCells * kSensorCellPhotosites);
        return check;
    }
    qint64 photosites = 0;
    qint64 dark = 0;
    qint64 clipped = 0;
    double level = 0;
    double range = 0;
    for (int position = 0; position < 4; ++position) {
        const double black = mLayout.black[size_t(position)];
        const double positionRange = double(mLayout.white) - black;
        range += positionRange / 4;
        const auto &counts = mCounts[size_t(position)];
        for (size_t code = 0; code < counts.size(); ++code) {
            if (counts[code] == 0)
                continue;
            const double value = mLayout.values[qsizetype(code)];
            photosites += counts[code];
            dark += !mBright[size_t(position)][code] ? counts[code] : 0;
            clipped += value >= mLayout.white ? counts[code] : 0;
            level += (value - black) * counts[code];
        }
    }
    if (100 * dark >= kDarkFramePercent * photosites)
        return darkCheck();
    if (1000 * clipped > kClippedPerMille * photosites) {
        check.reason = QStringLiteral("clipped (%1 % of the photosites at white)")
                           .arg(kPercent * double(clipped) / double(photosites), 0, 'f', 1);
        return check;
    }
    const double mean = level / double(photosites);
    if (kTooDarkRatio * mean < range) {
        check.reason = QStringLiteral("too dark (the mean level is %1 EV under white, a flat frame needs at most 6)")
                           .arg(mean > 0 ? std::log2(range / mean) : 99.0, 0, 'f', 1);
        return check;
    }
    return flatCheck();
}

SensorCheck SensorPlanes::darkCheck() const
{
    SensorCheck check;
    if (mHotOverflow) {
        check.reason = QStringLiteral("too many photosites above black for a dark frame (over %1)")
                           .arg(RawLimits::kMaxHotCandidates);
        return check;
    }
    check.frame = SensorFrame::Dark;
    // Per position the mean and the noise of the photosites near black.
    std::array<double, 4> threshold{};
    for (int position = 0; position < 4; ++position) {
        const auto &counts = mCounts[size_t(position)];
        double n = 0;
        double sum = 0;
        double squares = 0;
        for (size_t code = 0; code < counts.size(); ++code) {
            if (counts[code] == 0 || mBright[size_t(position)][code])
                continue;
            const double value = mTables[size_t(position)][code];
            n += counts[code];
            sum += value * counts[code];
            squares += value * value * counts[code];
        }
        const double mean = n > 0 ? sum / n : 0;
        const double sigma = n > 0 ? std::sqrt(std::max(0.0, squares / n - mean * mean)) : 0;
        threshold[size_t(position)] = mean + kHotSigma * sigma;
    }
    for (const Candidate &candidate : mHot) {
        const int position = mLayout.position(candidate.x, candidate.y);
        if (mTables[size_t(position)][candidate.code] < threshold[size_t(position)])
            continue;
        check.hot.append(
            {QPoint(candidate.x, candidate.y), mLayout.channelAt(position), mLayout.values[candidate.code]});
    }
    return check;
}

SensorCheck SensorPlanes::flatCheck() const
{
    SensorCheck check;
    const int cellsX = mCellsX;
    const int cellsY = mCellsY;
    const size_t cells = size_t(cellsX) * size_t(cellsY);
    const auto blocksOf = [](int along) {
        const int blockCells = std::clamp(along / kMinBlocks, kMinBlockCells, kBlockCells);
        return std::max(1, int(std::lround(double(along) / blockCells)));
    };
    const int blocksX = blocksOf(cellsX);
    const int blocksY = blocksOf(cellsY);
    // Each plane's cells over the plane's own level there, less one, averaged over the planes.
    std::vector<float> ratio(cells, 0.0f);
    std::vector<float> block;
    std::vector<float> blockLevels(size_t(blocksX) * size_t(blocksY));
    const std::vector<Taps> tapsX = tapsOf(cellsX, blocksX);
    const std::vector<Taps> tapsY = tapsOf(cellsY, blocksY);
    std::vector<float> levels(cells);
    for (int plane = 0; plane < mPlanes; ++plane) {
        const float *values = mCells.data() + size_t(plane) * cells;
        // A block's median of the cells, or of the cells over the level found before.
        // The refinements need the level only at the cells their medians take.
        std::optional<LevelGrid> grid;
        const auto blockMedian = [&](int bx, int by) {
            block.clear();
            for (int cy = by * cellsY / blocksY; cy < (by + 1) * cellsY / blocksY; cy += kMedianStep) {
                for (int cx = bx * cellsX / blocksX; cx < (bx + 1) * cellsX / blocksX; cx += kMedianStep) {
                    const float value = values[size_t(cy) * size_t(cellsX) + size_t(cx)];
                    block.push_back(grid ? value / grid->at(tapsX[size_t(cx)], tapsY[size_t(cy)]) : value);
                }
            }
            return medianOf(block);
        };
        for (int pass = 0; pass <= kLevelRefinements; ++pass) {
            for (int by = 0; by < blocksY; ++by) {
                for (int bx = 0; bx < blocksX; ++bx) {
                    float &level = blockLevels[size_t(by) * size_t(blocksX) + size_t(bx)];
                    level = pass == 0 ? blockMedian(bx, by) : level * blockMedian(bx, by);
                    if (!(level > 0)) {
                        check.reason = QStringLiteral("too dark (a colour plane is at black in parts)");
                        return check;
                    }
                }
            }
            grid.emplace(blockLevels, blocksX, blocksY);
        }
        grid->interpolate(tapsX, tapsY, &levels);
        for (size_t i = 0; i < cells; ++i)
            ratio[i] += (values[i] / levels[i] - 1) / float(mPlanes);
    }
    // What the interpolation leaves over the whole frame is taken out; then the cells are
    // looked at over 2 × 2 (the smallest spots) and 3 × 3 (the faint ones) of them.
    const float offset = sampledMedian(ratio);
    for (float &value : ratio)
        value -= offset;
    // The levels are no longer needed: their room holds the means along the rows.
    std::vector<float> fine = boxMeans(ratio, cellsX, cellsY, kFineBox, levels);
    const std::vector<float> coarse = boxMeans(ratio, cellsX, cellsY, kCoarseBox, levels);
    const float fineThreshold = thresholdOf(fine);
    const float coarseThreshold = thresholdOf(coarse);
    if (coarseThreshold > kMaxNoise) {
        check.reason = QStringLiteral("too much structure (the frame varies by %1 % from place to place)")
                           .arg(kPercent * coarseThreshold / kSpotSigma, 0, 'f', 1);
        return check;
    }
    // Each cell's standing: its fine mean where that stands out, else its coarse one where that
    // does, else 0.
    std::vector<float> &smooth = fine;
    for (size_t i = 0; i < cells; ++i) {
        if (std::abs(smooth[i]) <= fineThreshold)
            smooth[i] = std::abs(coarse[i]) > coarseThreshold ? coarse[i] : 0.0f;
    }
    // The cells beyond it, joined with their eight neighbours of the same sign.
    std::vector<quint8> joined(cells, 0);
    std::vector<Component> components;
    std::vector<int> stack;
    qint64 spotCells = 0;
    for (size_t start = 0; start < cells; ++start) {
        const float value = smooth[start];
        if (joined[start] != 0 || value == 0)
            continue;
        const bool brighter = value > 0;
        Component component;
        joined[start] = 1;
        stack.assign(1, int(start));
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int cx = i % cellsX;
            const int cy = i / cellsX;
            const float v = smooth[size_t(i)];
            const double w = std::abs(v);
            ++component.cells;
            component.weight += w;
            component.x += w * cx;
            component.y += w * cy;
            component.members.push_back(i);
            if (std::abs(v) > std::abs(component.extreme))
                component.extreme = v;
            for (int y = std::max(0, cy - 1); y <= std::min(cellsY - 1, cy + 1); ++y) {
                for (int x = std::max(0, cx - 1); x <= std::min(cellsX - 1, cx + 1); ++x) {
                    const size_t j = size_t(y) * size_t(cellsX) + size_t(x);
                    const float u = smooth[j];
                    if (joined[j] == 0 && (brighter ? u > 0 : u < 0)) {
                        joined[j] = 1;
                        stack.push_back(int(j));
                    }
                }
            }
        }
        spotCells += component.cells;
        components.push_back(std::move(component));
    }
    if (double(spotCells) > kMaxStructureShare * double(cells)) {
        check.reason = QStringLiteral("too much structure (%1 % of the frame stands out from its surroundings)")
                           .arg(kPercent * double(spotCells) / double(cells), 0, 'f', 1);
        return check;
    }
    for (const Component &component : components) {
        if (component.cells < kMinSpotCells)
            continue;
        const double x = component.x / component.weight;
        const double y = component.y / component.weight;
        if (std::min(x, cellsX - 1 - x) < kEdgeCells || std::min(y, cellsY - 1 - y) < kEdgeCells)
            continue;
        double farthest = 0;
        for (const int i : component.members)
            farthest = std::max(farthest, std::hypot(i % cellsX - x, i / cellsX - y));
        SensorSpot spot;
        spot.centre = mLayout.area.topLeft()
            + QPoint(int(std::lround((x + 0.5) * kSensorCellPhotosites)),
                     int(std::lround((y + 0.5) * kSensorCellPhotosites)));
        spot.radius = int(std::lround((farthest + 0.5) * kSensorCellPhotosites));
        spot.contrast = std::round(kPercent * std::abs(component.extreme) * 10) / 10;
        spot.kind = component.extreme > 0 ? SensorSpotKind::Bright : SensorSpotKind::Dust;
        check.spots.append(spot);
    }
    if (check.spots.size() > kMaxSpots) {
        check.spots.clear();
        check.reason = QStringLiteral("too much structure (over %1 spots)").arg(kMaxSpots);
        return check;
    }
    std::stable_sort(check.spots.begin(), check.spots.end(),
                     [](const SensorSpot &a, const SensorSpot &b) { return a.contrast > b.contrast; });
    check.frame = SensorFrame::Flat;
    return check;
}

SensorMeter::SensorMeter(const RawImage &layout)
    : mPlanes(std::make_unique<SensorPlanes>(layout))
{
}

SensorMeter::~SensorMeter() = default;

void SensorMeter::add(int firstRow, int rowCount, const char *codes)
{
    mPlanes->add(firstRow, rowCount, codes);
}

SensorCheck SensorMeter::check() const
{
    return mPlanes->check();
}

SensorCheck checkSensor(const RawImage &image)
{
    SensorMeter meter(image);
    meter.add(0, image.height, image.samples.constData());
    return meter.check();
}

SensorCheck checkSensor(QIODevice *file)
{
    std::unique_ptr<SensorMeter> meter;
    RawImage layout;
    const QString error
        = readRawRows(file, &layout, [&](const RawImage &rows, int firstRow, int rowCount, const char *codes) {
              if (!meter)
                  meter = std::make_unique<SensorMeter>(rows);
              meter->add(firstRow, rowCount, codes);
          });
    if (!error.isEmpty() || !meter) {
        SensorCheck check;
        check.reason = error;
        return check;
    }
    return meter->check();
}

SensorCheck checkSensorFile(const QByteArray &path)
{
    QFile file;
    const QString error = openRegularFile(&file, path);
    if (!error.isEmpty()) {
        SensorCheck check;
        check.reason = error;
        return check;
    }
    return checkSensor(&file);
}

const char *sensorFrameName(SensorFrame frame)
{
    switch (frame) {
    case SensorFrame::Flat: return "flat";
    case SensorFrame::Dark: return "dark";
    case SensorFrame::Unsuitable: break;
    }
    return "unsuitable";
}

const char *sensorSpotKindName(SensorSpotKind kind)
{
    return kind == SensorSpotKind::Dust ? "dust" : "bright";
}

QString spotContrastText(double contrast)
{
    return QString::number(contrast, 'f', 1);
}

QString sensorSpotText(const SensorSpot &spot)
{
    return QStringLiteral("%1 at x %2 y %3, radius %4, %5 %")
        .arg(QLatin1String(sensorSpotKindName(spot.kind)))
        .arg(spot.centre.x())
        .arg(spot.centre.y())
        .arg(spot.radius)
        .arg(spotContrastText(spot.contrast));
}

QString hotPhotositeText(const HotPhotosite &hot)
{
    return QStringLiteral("x %1 y %2 %3, value %4")
        .arg(hot.position.x())
        .arg(hot.position.y())
        .arg(QLatin1String(rawChannelName(hot.channel)))
        .arg(hot.value);
}

QList<PanelLine> sensorTextLines(const SensorCheck &check)
{
    const QString caption = QStringLiteral("Sensor:");
    QList<PanelLine> lines;
    switch (check.frame) {
    case SensorFrame::Unsuitable: return {{QString(), caption, QStringLiteral("unsuitable: ") + check.reason}};
    case SensorFrame::Flat:
        lines.append({QString(), caption,
                      check.spots.size() == 1 ? QStringLiteral("flat frame, 1 spot")
                                              : QStringLiteral("flat frame, %1 spots").arg(check.spots.size())});
        for (qsizetype i = 0; i < check.spots.size(); ++i)
            lines.append({QString(), QStringLiteral("Spot %1:").arg(i + 1), sensorSpotText(check.spots[i])});
        break;
    case SensorFrame::Dark:
        lines.append({QString(), caption,
                      check.hot.size() == 1 ? QStringLiteral("dark frame, 1 hot photosite")
                                            : QStringLiteral("dark frame, %1 hot photosites").arg(check.hot.size())});
        for (qsizetype i = 0; i < check.hot.size(); ++i)
            lines.append({QString(), QStringLiteral("Hot %1:").arg(i + 1), hotPhotositeText(check.hot[i])});
        break;
    }
    return lines;
}
