#pragma once

#include "cli/jsontext.h"
#include "raw/rawresult.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

// vexamo-info's forms of a file's raw data (--raw).
namespace RawOutput {

// The "raw" member's value in a file's JSON object, written at the given level:
// {"width", "height", "bitsPerSample", "pattern", "table", "black", "white", "area",
// "channels": {name: {"photosites", "min", "max", "mean", "p999", "clipped", "dark",
// "headroomEv"}}, "focus": {"score", "x", "y"} or null}, or {"error": reason}.
void writeJson(const RawResult &result, JsonText::Output &out, int level);

// The CSV columns, the same for both bodies: the raw data's result ("read" or the reason),
// its layout and levels, every statistic of R, G1, G2, B and gray, then the focus score and the
// sharpest tile's centre; empty where a file has no such channel or its raw data was not read.
QStringList csvHeader();
QStringList csvFields(const std::optional<RawResult> &result);

} // namespace RawOutput
