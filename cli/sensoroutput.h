#pragma once

#include "cli/jsontext.h"
#include "raw/sensorcheck.h"
#include "raw/sensorhistory.h"

#include <QStringList>

#include <optional>

// vexamo-info's forms of a file's sensor check (--sensor).
namespace SensorOutput {

// The "sensor" member's value in a file's JSON object, written at the given level:
// {"frame": "flat" | "dark" | "unsuitable", "hot": [{"channel", "value", "x", "y"}],
// "reason": text or null, "spots": [{"contrast", "kind", "radius", "x", "y"}]}; with kept, also
// "kept": {"before": date/time or null, "error": text or null, "grew", "new", "went": spots,
// "hotGone", "hotNew": counts}.
void writeJson(const SensorCheck &check, const std::optional<SensorKeeping> &kept, JsonText::Output &out, int level);

// The CSV columns: the frame, the reason, the number of spots and of hot photosites, then each
// of them as the text shows it, separated by "; "; empty for a file not accepted.
QStringList csvHeader();
QStringList csvFields(const std::optional<SensorCheck> &check);

} // namespace SensorOutput
