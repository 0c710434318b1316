#pragma once

#include "inspect/histogram.h"
#include "raw/rawimage.h"
#include "raw/rawstatistics.h"

#include <QList>

// The raw histogram: per channel, the photosites of the counted area by their value's EV under
// white, log2((value − black) / (white − black)), from −12 EV to 0 EV in bins of 1/12 EV, and
// in bins of their own those at or below black and those at or above white. Bin kBlackBin holds
// the values at or below black; bin kFirstEvBin + i the values from −12 + i/12 EV up to, not
// including, −12 + (i + 1)/12 EV (the first of them also everything further down above black);
// bin kWhiteBin the values at or above white.
namespace RawEv {
constexpr int kStops = 12;
constexpr int kBinsPerStop = 12;
constexpr int kEvBins = kStops * kBinsPerStop;
constexpr int kBlackBin = 0;
constexpr int kFirstEvBin = 1;
constexpr int kWhiteBin = kFirstEvBin + kEvBins;
constexpr int kBins = kWhiteBin + 1;
} // namespace RawEv

struct RawEvHistogram
{
    QList<RawChannel> channels; // the histogram's channels, in the order countRaw gives them
    Histogram bins; // channels × RawEv::kBins
};

// The bin of a value, with the black level of its photosite's position.
int rawEvBin(double value, double black, double white);

// From the exact counts of every value at every position, each with its position's black.
RawEvHistogram rawEvHistogram(const RawImage &image, const RawStatistics &statistics);
