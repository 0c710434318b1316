/*
 * Translates colour filter patterns into channels and names, and four colours back into a pattern,
 * through one table of the four Bayer layouts. Mono has no row there, so a failed lookup is a
 * normal answer and becomes Gray or "mono". Level texts are formatted apart from the table.
 */
#include "raw/rawimage.h"

#include <iterator>

namespace {

// The colours of a colour filter's four positions, row by row, in CFAPattern's numbers.
enum Colour : quint8 { Red = 0, Green = 1, Blue = 2 };

struct PatternInfo
{
    RawPattern pattern;
    const char *name;
    std::array<quint8, 4> colours;
};

constexpr PatternInfo kPatterns[] = {
    {RawPattern::RGGB, "RGGB", {Red, Green, Green, Blue}},
    {RawPattern::GRBG, "GRBG", {Green, Red, Blue, Green}},
    {RawPattern::GBRG, "GBRG", {Green, Blue, Red, Green}},
    {RawPattern::BGGR, "BGGR", {Blue, Green, Green, Red}},
};

constexpr const char *kChannelNames[] = {"R", "G1", "G2", "B", "gray"};
// Names are looked up by enumerator, so both lists must keep the same order, with Gray last.
static_assert(std::size(kChannelNames) == int(RawChannel::Gray) + 1);

const PatternInfo *find(RawPattern pattern)
{
    for (const PatternInfo &info : kPatterns) {
        if (info.pattern == pattern)
            return &info;
    }
    return nullptr;
}

} // namespace

RawChannel RawImage::channelAt(int position) const
{
    const PatternInfo *info = find(pattern);
    if (!info)
        return RawChannel::Gray;
    // In GBRG, position 0 has blue beside it (0 ^ 1 = 1) and is G2; position 3 has red beside it
    // (3 ^ 1 = 2) and is G1.
    switch (info->colours[position]) {
    case Red: return RawChannel::R;
    case Blue: return RawChannel::B;
    default: break;
    }
    // The green that shares its row with red is G1; the other position in the row is beside it.
    return info->colours[position ^ 1] == Red ? RawChannel::G1 : RawChannel::G2;
}

bool RawImage::blackIsUniform() const
{
    return black[1] == black[0] && black[2] == black[0] && black[3] == black[0];
}

QList<RawChannel> rawChannels(RawPattern pattern)
{
    if (pattern == RawPattern::Mono)
        return {RawChannel::Gray};
    return {RawChannel::R, RawChannel::G1, RawChannel::G2, RawChannel::B};
}

const char *rawChannelName(RawChannel channel)
{
    return kChannelNames[int(channel)];
}

const char *rawPatternName(RawPattern pattern)
{
    const PatternInfo *info = find(pattern);
    return info ? info->name : "mono";
}

std::optional<RawPattern> rawPatternFromColours(const std::array<quint8, 4> &colours)
{
    // Only an exact match counts: 0, 1, 2, 1 gives nullopt.
    for (const PatternInfo &info : kPatterns) {
        if (info.colours == colours)
            return info.pattern;
    }
    return std::nullopt;
}

QString rawLevelText(double level)
{
    // Ten digits hold the largest quint32; the default six would give 4.29497e+09.
    return QString::number(level, 'g', 10);
}
