#include "fixedpointtext.h"

#include <charconv>
#include <cmath>

namespace {

// Up to here a value scaled by its decimals is a double with a whole part and a half exactly.
constexpr double kLargestScaled = 0x1p52;
constexpr int kMostFastDecimals = 6;
constexpr double kPowersOfTen[kMostFastDecimals + 1] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};

// Whether value · 10^decimals lies exactly halfway between two whole numbers. The product
// and its rounding error (from fma) together are the exact product; a half of that size is
// a double itself, so it is one only where the error is 0.
bool isExactHalf(double value, double scale)
{
    const double product = value * scale;
    return std::fma(value, scale, -product) == 0 && product - std::floor(product) == 0.5;
}

} // namespace

QString fixedPointText(double value, int decimals)
{
    // std::to_chars gives the digits of the value exactly as QString::number does, but rounds
    // a value exactly halfway to even where QString::number rounds it away from zero; those
    // values, and those past the exact range, infinities and NaN (whose sign QString::number
    // leaves out), take QString::number, which always writes the C locale's point. Zero is
    // written without a sign, as QString::number writes it.
    if (decimals >= 0 && decimals <= kMostFastDecimals && std::isfinite(value)) {
        const double scale = kPowersOfTen[decimals];
        if (std::abs(value) * scale < kLargestScaled && !isExactHalf(value, scale)) {
            constexpr int kRoom = 32; // 16 digits, a sign, a point and the decimals
            char text[kRoom];
            const auto written = std::to_chars(text, text + kRoom, value == 0 ? 0.0 : value, std::chars_format::fixed, decimals);
            return QString::fromLatin1(text, written.ptr - text);
        }
    }
    return QString::number(value, 'f', decimals);
}
