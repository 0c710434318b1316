#pragma once

#include "rawimage.h"
#include "rawstatistics.h"

#include <QString>

// The raw window's summary: per channel the clipped share and count and the headroom, then
// the levels (bits, table, black, white) and, where the colours are not the file's, why.
QString rawSummaryText(const RawImage &image, const RawStatistics &statistics, const QString &colourNote);
