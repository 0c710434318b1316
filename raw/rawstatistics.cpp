#include "raw/rawstatistics.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

constexpr int kPositions = 4;
// Photosites more than this many EV under white above black are dark: 2^8 = 256.
constexpr double kDarkRatio = 256;
constexpr double kHeadroomScale = 100; // headroom to 2 decimals

// Adds the codes of rows [top, bottom) of the area to tables (per position two tables of every
// code, each taking every other of the position's photosites in a row, so that a run of equal
// codes does not wait on one counter); data holds the rows from firstRow on.
template <typename Code>
void countRows(const RawImage &layout, const char *data, int firstRow, int top, int bottom, quint32 *tables)
{
    const qsizetype codes = layout.values.size();
    const QRect area = layout.area;
    const auto *samples = reinterpret_cast<const Code *>(data);
    for (int y = top; y < bottom; ++y) {
        const Code *row = samples + qsizetype(y - firstRow) * layout.width + area.left();
        const int first = layout.position(area.left(), y);
        quint32 *a0 = tables + 2 * first * codes;
        quint32 *a1 = a0 + codes;
        quint32 *b0 = tables + 2 * (first ^ 1) * codes;
        quint32 *b1 = b0 + codes;
        const int width = area.width();
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            ++a0[row[x]];
            ++b0[row[x + 1]];
            ++a1[row[x + 2]];
            ++b1[row[x + 3]];
        }
        for (; x < width; ++x)
            ++((x & 1) ? b0 : a0)[row[x]];
    }
}

bool byValue(const RawValueCount &a, const RawValueCount &b)
{
    return a.value < b.value;
}

// The list sorted by value, equal values made one. Most lists come in order (a table that
// rises, or none): those are not sorted again.
QList<RawValueCount> merged(QList<RawValueCount> counts)
{
    if (!std::is_sorted(counts.cbegin(), counts.cend(), byValue))
        std::sort(counts.begin(), counts.end(), byValue);
    QList<RawValueCount> out;
    out.reserve(counts.size());
    for (const RawValueCount &entry : counts) {
        if (!out.isEmpty() && out.last().value == entry.value)
            out.last().count += entry.count;
        else
            out.append(entry);
    }
    return out;
}

RawChannelStatistics channelStatistics(const RawImage &image, const RawStatistics &counts, RawChannel channel)
{
    RawChannelStatistics stats;
    stats.channel = channel;
    bool anyPosition = false;
    for (int position = 0; position < kPositions; ++position) {
        if (counts.positionChannels[position] != channel)
            continue;
        const double black = image.black[position];
        stats.black = anyPosition ? std::min(stats.black, black) : black;
        anyPosition = true;
        for (const RawValueCount &entry : counts.positionCounts[position]) {
            if (kDarkRatio * (entry.value - black) < image.white - black)
                stats.dark += entry.count;
        }
    }
    const QList<RawValueCount> values = counts.channelCounts(channel);
    if (values.isEmpty())
        return stats;
    stats.min = values.first().value;
    stats.max = values.last().value;
    qint64 sum = 0;
    for (const RawValueCount &entry : values) {
        stats.photosites += entry.count;
        sum += qint64(entry.value) * entry.count;
        if (entry.value >= image.white)
            stats.clipped += entry.count;
    }
    stats.mean = double(sum) / double(stats.photosites);
    qint64 atOrBelow = 0;
    for (const RawValueCount &entry : values) {
        atOrBelow += entry.count;
        if (1000 * atOrBelow >= 999 * stats.photosites) {
            stats.p999 = entry.value;
            break;
        }
    }
    if (stats.p999 >= image.white)
        stats.headroomEv = 0.0;
    else if (stats.p999 > stats.black)
        stats.headroomEv
            = std::round(std::log2((image.white - stats.black) / (stats.p999 - stats.black)) * kHeadroomScale)
            / kHeadroomScale;
    return stats;
}

} // namespace

QList<RawValueCount> RawStatistics::channelCounts(RawChannel channel) const
{
    // Each position's list is in order already: merged in order, not sorted.
    QList<RawValueCount> all;
    for (int position = 0; position < kPositions; ++position) {
        if (positionChannels[position] != channel)
            continue;
        const QList<RawValueCount> &counts = positionCounts[position];
        QList<RawValueCount> both;
        both.reserve(all.size() + counts.size());
        std::merge(all.cbegin(), all.cend(), counts.cbegin(), counts.cend(), std::back_inserter(both), byValue);
        all = std::move(both);
    }
    return merged(all);
}

RawCounter::RawCounter(const RawImage &layout)
    : mLayout(layout)
    , mTables(size_t(2 * kPositions * layout.values.size()), 0)
{
    mLayout.samples = QByteArray();
}

void RawCounter::add(int firstRow, int rowCount, const char *codes)
{
    const QRect area = mLayout.area;
    const int top = std::max(firstRow, area.top());
    const int bottom = std::min(firstRow + rowCount, area.bottom() + 1);
    if (top >= bottom)
        return;
    // One thread: more would cost CPU time (the count runs at the speed of memory) and, on a
    // machine with other work, wall time too.
    if (mLayout.bitsPerSample == 8)
        countRows<quint8>(mLayout, codes, firstRow, top, bottom, mTables.data());
    else
        countRows<quint16>(mLayout, codes, firstRow, top, bottom, mTables.data());
}

RawStatistics RawCounter::statistics() const
{
    RawStatistics result;
    const qsizetype codes = mLayout.values.size();
    for (int position = 0; position < kPositions; ++position) {
        result.positionChannels[position] = mLayout.channelAt(position);
        const quint32 *table = mTables.data() + 2 * position * codes;
        QList<RawValueCount> values;
        for (qsizetype code = 0; code < codes; ++code) {
            if (const qint64 count = qint64(table[code]) + table[codes + code])
                values.append({mLayout.values[code], count});
        }
        result.positionCounts[position] = merged(values);
    }
    for (const RawChannel channel : rawChannels(mLayout.pattern))
        result.channels.append(channelStatistics(mLayout, result, channel));
    return result;
}

RawStatistics countRaw(const RawImage &image)
{
    RawCounter counter(image);
    counter.add(0, image.height, image.samples.constData());
    return counter.statistics();
}

RawStatistics countRawArea(const RawImage &image, QRect rect)
{
    RawImage inside = image;
    inside.area = rect & image.area;
    if (inside.area.isEmpty())
        return {};
    return countRaw(inside);
}
