/*
 * Turns one file's raw data result into either a JSON object or a run of CSV fields. Both forms
 * draw on the same image layout, channel statistics and focus, and both put a failed reading's
 * reason in place of the values. The JSON side writes straight to the output with its keys in
 * sorted order, while the CSV side returns lists whose order and length must match the header. The
 * column tables at the top are what ties header and fields together, so a column added there needs
 * its value at the same place in the field functions.
 */
#include "cli/rawoutput.h"

#include "cli/jsontext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace RawOutput {

namespace {

constexpr double kMeanScale = 100; // the mean to 2 decimals

// Every channel either body can have, in the columns' order.
constexpr RawChannel kAllChannels[] = {RawChannel::R, RawChannel::G1, RawChannel::G2, RawChannel::B, RawChannel::Gray};
const char *const kLayoutColumns[]
    = {"Raw", "Raw width", "Raw height", "Raw bits", "Raw pattern", "Raw table", "Raw black", "Raw white", "Raw area"};
const char *const kChannelColumns[] = {"photosites", "min", "max", "mean", "p999", "clipped", "dark", "headroomEv"};
const char *const kFocusColumns[] = {"Raw focus score", "Raw focus x", "Raw focus y"};

double roundedMean(double mean)
{
    // A mean of 12.3456 becomes 1234.56, is rounded to 1235 and comes back as 12.35.
    return std::round(mean * kMeanScale) / kMeanScale;
}

const RawChannelStatistics *channelOf(const RawResult &result, RawChannel channel)
{
    for (const RawChannelStatistics &statistics : result.statistics.channels) {
        if (statistics.channel == channel)
            return &statistics;
    }
    // A null result means that this file has no such channel, which csvFields turns into blank
    // columns.
    return nullptr;
}

// A channel's statistics as a JSON object, its members in the order of their keys.
void writeChannelJson(const RawChannelStatistics &channel, JsonText::Output &out, int level)
{
    // Without photosites there is no smallest, largest or mean value, so these become null, while
    // the counts are still written as numbers.
    const bool any = channel.photosites > 0;
    const auto value = [&](auto number) {
        if (any)
            out.appendNumber(number);
        else
            out.append(JsonText::null());
    };
    // The counter serves twice: its old value is the index of the key being written, and its final
    // value tells closeObject how many members there were.
    int members = 0;
    out.openObject();
    out.key("clipped", members++, level);
    out.appendNumber(channel.clipped);
    out.key("dark", members++, level);
    out.appendNumber(channel.dark);
    out.key("headroomEv", members++, level);
    if (any && channel.headroomEv)
        out.appendNumber(*channel.headroomEv);
    else
        out.append(JsonText::null());
    out.key("max", members++, level);
    value(channel.max);
    out.key("mean", members++, level);
    value(roundedMean(channel.mean));
    out.key("min", members++, level);
    value(channel.min);
    out.key("p999", members++, level);
    value(channel.p999);
    out.key("photosites", members++, level);
    out.appendNumber(channel.photosites);
    out.closeObject(members, level);
}

// {"score", "x", "y"}, or null where the area is too small to be measured.
void writeFocusJson(const RawFocus &focus, JsonText::Output &out, int level)
{
    if (!focus.measured) {
        out.append(JsonText::null());
        return;
    }
    out.openObject();
    out.key("score", 0, level);
    out.appendNumber(focus.score);
    out.key("x", 1, level);
    out.appendNumber(focus.centre.x());
    out.key("y", 2, level);
    out.appendNumber(focus.centre.y());
    out.closeObject(3, level);
}

QStringList focusFields(const RawFocus &focus)
{
    // Three empty fields, not none, so that the row keeps its width.
    if (!focus.measured)
        return QStringList(qsizetype(std::size(kFocusColumns)), QString());
    return {focusScoreText(focus.score), QString::number(focus.centre.x()), QString::number(focus.centre.y())};
}

// The channel's statistics in the order of kChannelColumns.
QStringList channelFields(const RawChannelStatistics &channel)
{
    // The counts stay "0" and the other five fields are blank, which keeps an empty channel apart
    // from a missing one, whose eight fields are all blank.
    if (channel.photosites == 0)
        return {QStringLiteral("0"), {}, {}, {}, {}, QStringLiteral("0"), QStringLiteral("0"), {}};
    return {QString::number(channel.photosites), QString::number(channel.min),
            QString::number(channel.max),        QString::number(roundedMean(channel.mean), 'f', 2),
            QString::number(channel.p999),       QString::number(channel.clipped),
            QString::number(channel.dark),       channel.headroomEv ? headroomText(*channel.headroomEv) : QString()};
}

} // namespace

void writeJson(const RawResult &result, JsonText::Output &out, int level)
{
    out.openObject();
    // A failed reading gives an object with the reason as its only member; the image and
    // statistics are not looked at.
    if (!result.error.isEmpty()) {
        out.key("error", 0, level);
        out.appendString(result.error);
        out.closeObject(1, level);
        return;
    }
    const RawImage &image = result.image;
    int members = 0;
    const QRect area = image.area;
    out.key("area", members++, level);
    out.openArray();
    const int corner[] = {area.x(), area.y(), area.width(), area.height()};
    for (int i = 0; i < int(std::size(corner)); ++i) {
        out.element(i, level + 1);
        out.appendNumber(corner[i]);
    }
    out.closeArray(int(std::size(corner)), level + 1);
    out.key("bitsPerSample", members++, level);
    out.appendNumber(image.bitsPerSample);
    out.key("black", members++, level);
    out.openArray();
    // One black level shared by all positions is written as an array of one element, otherwise all
    // four are listed; the value is an array in both cases.
    const int positions = image.blackIsUniform() ? 1 : 4;
    for (int position = 0; position < positions; ++position) {
        const double value = image.black[position];
        out.element(position, level + 1);
        // A whole level is passed on as an integer and only a fractional one as a double: 512.0
        // goes out as 512, 512.25 keeps its fraction.
        if (value == std::floor(value))
            out.appendNumber(qint64(value));
        else
            out.appendNumber(value);
    }
    out.closeArray(positions, level + 1);
    out.key("channels", members++, level);
    std::vector<const RawChannelStatistics *> channels;
    for (const RawChannelStatistics &channel : result.statistics.channels)
        channels.push_back(&channel);
    // The keys must come in byte order of the channel names, which is not the order of the
    // statistics. Sorting pointers leaves the const result as it is and copies no statistics.
    std::sort(channels.begin(), channels.end(), [](const RawChannelStatistics *a, const RawChannelStatistics *b) {
        return std::strcmp(rawChannelName(a->channel), rawChannelName(b->channel)) < 0;
    });
    out.openObject();
    for (int i = 0; i < int(channels.size()); ++i) {
        out.key(rawChannelName(channels[std::size_t(i)]->channel), i, level + 1);
        writeChannelJson(*channels[std::size_t(i)], out, level + 2);
    }
    out.closeObject(int(channels.size()), level + 1);
    out.key("focus", members++, level);
    writeFocusJson(result.focus, out, level + 1);
    out.key("height", members++, level);
    out.appendNumber(image.height);
    out.key("pattern", members++, level);
    out.appendString(QString::fromLatin1(rawPatternName(image.pattern)));
    out.key("table", members++, level);
    out.appendNumber(image.tableEntries);
    out.key("white", members++, level);
    out.appendNumber(qint64(image.white));
    out.key("width", members++, level);
    out.appendNumber(image.width);
    out.closeObject(members, level);
}

QStringList csvHeader()
{
    QStringList header;
    for (const char *column : kLayoutColumns)
        header << QLatin1String(column);
    // Five channels with eight columns each give 40 names, in the same nesting of loops as the
    // fields in csvFields.
    for (const RawChannel channel : kAllChannels) {
        for (const char *column : kChannelColumns)
            header << QStringLiteral("Raw %1 %2").arg(QLatin1String(rawChannelName(channel)), QLatin1String(column));
    }
    for (const char *column : kFocusColumns)
        header << QLatin1String(column);
    return header;
}

QStringList csvFields(const std::optional<RawResult> &result)
{
    // With the present tables this is 9 + 5 * 8 + 3 = 52 columns.
    const qsizetype columns = qsizetype(std::size(kLayoutColumns) + std::size(kAllChannels) * std::size(kChannelColumns)
                                        + std::size(kFocusColumns));
    QStringList fields;
    if (!result) {
        // A file that was not accepted: its raw data is not read.
    } else if (!result->error.isEmpty()) {
        // The reason takes the "Raw" column, where a successful reading has "read".
        fields << result->error;
    } else {
        const RawImage &image = result->image;
        const QRect area = image.area;
        // These nine fields follow kLayoutColumns one for one; the area's four numbers share a
        // single column, separated by spaces.
        fields << QStringLiteral("read") << QString::number(image.width) << QString::number(image.height)
               << QString::number(image.bitsPerSample) << QLatin1String(rawPatternName(image.pattern))
               << QString::number(image.tableEntries) << blackText(image) << QString::number(image.white)
               << QStringLiteral("%1 %2 %3 %4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
        // Going through the fixed channel list, not the file's own channels, keeps each statistic
        // under its header whatever channels the file has.
        for (const RawChannel channel : kAllChannels) {
            const RawChannelStatistics *statistics = channelOf(*result, channel);
            fields << (statistics ? channelFields(*statistics)
                                  : QStringList(qsizetype(std::size(kChannelColumns)), QString()));
        }
        fields << focusFields(result->focus);
    }
    // Fills the row up to its full width: 52 blanks when there is no result, 51 after a reason,
    // none after a complete reading.
    while (fields.size() < columns)
        fields << QString();
    return fields;
}

} // namespace RawOutput
