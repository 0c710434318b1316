#pragma once

#include <QLatin1String>

// The distinct texts shown where a value is missing or cannot be named; each is part of the
// output exactly as written.
namespace FallbackText {
// The record's mark for a text the file did not supply; also the exposure program's text
// for a code it cannot name.
constexpr QLatin1String kNotSupplied("n.a.");
// A value a formatter cannot name, and a quotient whose denominator is 0.
constexpr QLatin1String kNotNamed("n.a");
// An exposure time without numerator or denominator.
constexpr QLatin1String kNoExposureTime("n.A.");
} // namespace FallbackText
