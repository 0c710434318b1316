#include "rawrender/rawevhistogram.h"

#include <algorithm>
#include <cmath>

int rawEvBin(double value, double black, double white)
{
    if (value >= white)
        return RawEv::kWhiteBin;
    if (value <= black)
        return RawEv::kBlackBin;
    // The ratio of two whole (or exactly representable) numbers: log2 of a power of two, the
    // only ratios that fall on a bin's edge, is exact.
    const double ev = std::log2((value - black) / (white - black));
    const int bin = int(std::floor(ev * RawEv::kBinsPerStop)) + RawEv::kEvBins;
    return RawEv::kFirstEvBin + std::clamp(bin, 0, RawEv::kEvBins - 1);
}

RawEvHistogram rawEvHistogram(const RawImage &image, const RawStatistics &statistics)
{
    RawEvHistogram histogram;
    histogram.bins = Histogram(int(statistics.channels.size()), RawEv::kBins);
    for (int index = 0; index < statistics.channels.size(); ++index) {
        const RawChannel channel = statistics.channels[index].channel;
        histogram.channels.append(channel);
        qint64 *bins = histogram.bins.counts(index);
        for (int position = 0; position < 4; ++position) {
            if (statistics.positionChannels[size_t(position)] != channel)
                continue;
            for (const RawValueCount &entry : statistics.positionCounts[size_t(position)])
                bins[rawEvBin(entry.value, image.black[size_t(position)], image.white)] += entry.count;
        }
    }
    return histogram;
}
