#pragma once

#include "raw/rawimage.h"

#include <QList>
#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

// How many photosites hold one value.
struct RawValueCount
{
    quint16 value;
    qint64 count;
    bool operator==(const RawValueCount &other) const { return value == other.value && count == other.count; }
};

// The photosites of one channel in the counted area.
struct RawChannelStatistics
{
    RawChannel channel = RawChannel::Gray;
    qint64 photosites = 0; // the rest is meaningful only where there is at least one
    quint16 min = 0;
    quint16 max = 0;
    double mean = 0;
    // The smallest value v with 1000 · #(values ≤ v) ≥ 999 · photosites.
    quint16 p999 = 0;
    qint64 clipped = 0; // value ≥ white
    // More than 8 EV under white: 256 · (value − black) < white − black, with each position's black.
    qint64 dark = 0;
    // The channel's black level: its position's, or the lowest of its positions' (gray), which
    // gives the least headroom.
    double black = 0;
    // log2((white − black) / (p999 − black)) to 2 decimals; 0 when p999 ≥ white, none when
    // p999 ≤ black.
    std::optional<double> headroomEv;
};

// The counts of the photosites in an image's counted area, exactly: every value with the
// number of photosites holding it at each position of the 2 × 2 repeat, and the statistics
// per channel drawn from them. A plain value, made on any thread.
struct RawStatistics
{
    // Per position (0 to 3, row by row from the active area's corner): the values that occur,
    // ascending, with their counts.
    std::array<QList<RawValueCount>, 4> positionCounts;
    std::array<RawChannel, 4> positionChannels{};
    // In the order rawChannels() gives.
    QList<RawChannelStatistics> channels;

    // The counts of a channel's positions together, ascending by value.
    QList<RawValueCount> channelCounts(RawChannel channel) const;
};

// Counts the area of an image in one pass over its samples: 8-bit codes are counted per
// position and go through the table afterwards.
RawStatistics countRaw(const RawImage &image);

// The same count of the photosites inside rect (raw positions), clipped to the counted area;
// empty statistics where none of it is inside.
RawStatistics countRawArea(const RawImage &image, QRect rect);

// The same count made as the rows come, band by band (readRawRows), so that the samples need
// not be held all at once.
class RawCounter
{
public:
    // layout: the image's members but its samples.
    explicit RawCounter(const RawImage &layout);
    // rowCount rows from firstRow, codes laid out as RawImage::samples; rows outside the area
    // are passed over.
    void add(int firstRow, int rowCount, const char *codes);
    RawStatistics statistics() const;

private:
    RawImage mLayout;
    // Per position two tables of every code, kept for the whole image: made and summed once,
    // not for every band (16-bit codes take 2 MiB of them).
    std::vector<quint32> mTables;
};
