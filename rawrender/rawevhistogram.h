#pragma once

#include "inspect/histogram.h"
#include "raw/rawimage.h"
#include "raw/rawstatistics.h"

#include <QList>

// The raw histogram: per channel, the photosites of the counted area by their value's EV under
// white, log2((value − black) / (white − black)), from −12 EV to 0 EV in bins of 1/12 EV.
// Bin i holds the values from −12 + i/12 EV up to, not including, −12 + (i + 1)/12 EV; the
// first bin also holds everything further down to black and below it, the last one white and
// everything above it.
namespace RawEv {
constexpr int kStops = 12;
constexpr int kBinsPerStop = 12;
constexpr int kBins = kStops * kBinsPerStop;
} // namespace RawEv

struct RawEvHistogram
{
    QList<RawChannel> channels; // the histogram's channels, in the order countRaw gives them
    Histogram bins;             // channels × RawEv::kBins
};

// The bin of a value, with the black level of its photosite's position.
int rawEvBin(double value, double black, double white);

// From the exact counts of every value at every position, each with its position's black.
RawEvHistogram rawEvHistogram(const RawImage &image, const RawStatistics &statistics);
