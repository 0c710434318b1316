#include "rawevhistogram.h"

#include <algorithm>
#include <cmath>

int rawEvBin(double value, double black, double white)
{
    if (value >= white)
        return RawEv::kBins - 1;
    if (value <= black)
        return 0;
    // The ratio of two whole (or exactly representable) numbers: log2 of a power of two, the
    // only ratios that fall on a bin's edge, is exact.
    const double ev = std::log2((value - black) / (white - black));
    const int bin = int(std::floor(ev * RawEv::kBinsPerStop)) + RawEv::kBins;
    return std::clamp(bin, 0, RawEv::kBins - 1);
}

QList<RawEvChannel> rawEvHistogram(const RawImage &image, const RawStatistics &statistics)
{
    QList<RawEvChannel> histogram;
    for (const RawChannelStatistics &channel : statistics.channels) {
        RawEvChannel bins;
        bins.channel = channel.channel;
        for (int position = 0; position < 4; ++position) {
            if (statistics.positionChannels[position] != channel.channel)
                continue;
            for (const RawValueCount &entry : statistics.positionCounts[position])
                bins.bins[rawEvBin(entry.value, image.black[position], image.white)] += entry.count;
        }
        histogram.append(bins);
    }
    return histogram;
}
