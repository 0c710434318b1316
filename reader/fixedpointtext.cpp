#include "reader/fixedpointtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// Up to here a value scaled by its decimals is a double with a whole part and a half exactly.
constexpr double kLargestScaled = 0x1p52;
constexpr int kMostFastDecimals = 6;
constexpr std::uint64_t kUnits[kMostFastDecimals + 1] = {1, 10, 100, 1000, 10000, 100000, 1000000};

} // namespace

QString fixedPointText(double value, int decimals)
{
    // QString::number writes the exact decimal value of the double rounded to the decimals, an
    // exact half away from zero. Within the exact range that is the whole number nearest to
    // |value| · 10^decimals, found here without a decimal conversion: the product and its
    // rounding error (from fma) together are the exact product, and the product alone lies on
    // the same side of every half as the exact one, but where it is a half itself. Infinities,
    // NaN (whose sign QString::number leaves out) and values past the exact range take
    // QString::number, which always writes the C locale's point.
    if (decimals < 0 || decimals > kMostFastDecimals || !std::isfinite(value))
        return QString::number(value, 'f', decimals);
    const double scale = double(kUnits[decimals]); // exact
    const double magnitude = std::abs(value);
    const double product = magnitude * scale;
    if (!(product < kLargestScaled))
        return QString::number(value, 'f', decimals);
    const double below = std::floor(product);
    const double rest = product - below; // exact
    const bool up = rest > 0.5 || (rest == 0.5 && std::fma(magnitude, scale, -product) >= 0);
    const std::uint64_t scaled = std::uint64_t(below) + (up ? 1 : 0);

    constexpr int kRoom = 32; // a sign, 16 digits, a point and the decimals
    char text[kRoom];
    char *to = text;
    // Zero is written without a sign, as QString::number writes it; a negative value rounded
    // to zero keeps its sign ("-0.00").
    if (value < 0)
        *to++ = '-';
    to = std::to_chars(to, text + kRoom, scaled / kUnits[decimals]).ptr;
    if (decimals > 0) {
        *to++ = '.';
        char fraction[kMostFastDecimals];
        const int length
            = int(std::to_chars(fraction, fraction + kMostFastDecimals, scaled % kUnits[decimals]).ptr - fraction);
        to = std::fill_n(to, decimals - length, '0');
        to = std::copy_n(fraction, length, to);
    }
    return QString::fromLatin1(text, to - text);
}
