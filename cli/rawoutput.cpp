#include "rawoutput.h"

#include "jsontext.h"

#include <cmath>

namespace RawOutput {

namespace {

constexpr double kMeanScale = 100; // the mean to 2 decimals

// Every channel either body can have, in the columns' order.
constexpr RawChannel kAllChannels[] = {RawChannel::R, RawChannel::G1, RawChannel::G2, RawChannel::B, RawChannel::Gray};
const char *const kLayoutColumns[] = {"Raw", "Raw width", "Raw height", "Raw bits", "Raw pattern", "Raw table",
                                      "Raw black", "Raw white", "Raw area"};
const char *const kChannelColumns[] = {"photosites", "min", "max", "mean", "p999", "clipped", "dark", "headroomEv"};

double roundedMean(double mean)
{
    return std::round(mean * kMeanScale) / kMeanScale;
}

const RawChannelStatistics *channelOf(const RawResult &result, RawChannel channel)
{
    for (const RawChannelStatistics &statistics : result.statistics.channels) {
        if (statistics.channel == channel)
            return &statistics;
    }
    return nullptr;
}

QByteArray channelJson(const RawChannelStatistics &channel, int level)
{
    using namespace JsonText;
    const bool any = channel.photosites > 0;
    const auto value = [any](auto number) { return any ? JsonText::number(number) : null(); };
    return object({{"photosites", number(channel.photosites)},
                   {"min", value(channel.min)},
                   {"max", value(channel.max)},
                   {"mean", value(roundedMean(channel.mean))},
                   {"p999", value(channel.p999)},
                   {"clipped", number(channel.clipped)},
                   {"dark", number(channel.dark)},
                   {"headroomEv", any && channel.headroomEv ? number(*channel.headroomEv) : null()}},
                  level);
}

// The channel's statistics in the order of kChannelColumns.
QStringList channelFields(const RawChannelStatistics &channel)
{
    if (channel.photosites == 0)
        return {QStringLiteral("0"), {}, {}, {}, {}, QStringLiteral("0"), QStringLiteral("0"), {}};
    return {QString::number(channel.photosites),
            QString::number(channel.min),
            QString::number(channel.max),
            QString::number(roundedMean(channel.mean), 'f', 2),
            QString::number(channel.p999),
            QString::number(channel.clipped),
            QString::number(channel.dark),
            channel.headroomEv ? headroomText(*channel.headroomEv) : QString()};
}

} // namespace

QByteArray json(const RawResult &result, int level)
{
    using namespace JsonText;
    if (!result.error.isEmpty())
        return object({{"error", string(result.error)}}, level);
    const RawImage &image = result.image;
    std::vector<QByteArray> black;
    for (int position = 0; position < (image.blackIsUniform() ? 1 : 4); ++position) {
        const double value = image.black[position];
        black.push_back(value == std::floor(value) ? number(qint64(value)) : number(value));
    }
    std::vector<Member> channels;
    for (const RawChannelStatistics &channel : result.statistics.channels)
        channels.push_back({rawChannelName(channel.channel), channelJson(channel, level + 2)});
    const QRect area = image.area;
    return object({{"width", number(image.width)},
                   {"height", number(image.height)},
                   {"bitsPerSample", number(image.bitsPerSample)},
                   {"pattern", string(QLatin1String(rawPatternName(image.pattern)))},
                   {"table", number(image.tableEntries)},
                   {"black", array(black, level + 1)},
                   {"white", number(qint64(image.white))},
                   {"area", array({number(area.x()), number(area.y()), number(area.width()), number(area.height())},
                                  level + 1)},
                   {"channels", object(std::move(channels), level + 1)}},
                  level);
}

QStringList csvHeader()
{
    QStringList header;
    for (const char *column : kLayoutColumns)
        header << QLatin1String(column);
    for (const RawChannel channel : kAllChannels) {
        for (const char *column : kChannelColumns)
            header << QStringLiteral("Raw %1 %2").arg(QLatin1String(rawChannelName(channel)), QLatin1String(column));
    }
    return header;
}

QStringList csvFields(const std::optional<RawResult> &result)
{
    const qsizetype columns = qsizetype(std::size(kLayoutColumns) + std::size(kAllChannels) * std::size(kChannelColumns));
    QStringList fields;
    if (!result) {
        // A file that was not accepted: its raw data is not read.
    } else if (!result->error.isEmpty()) {
        fields << result->error;
    } else {
        const RawImage &image = result->image;
        const QRect area = image.area;
        fields << QStringLiteral("read") << QString::number(image.width) << QString::number(image.height)
               << QString::number(image.bitsPerSample) << QLatin1String(rawPatternName(image.pattern))
               << QString::number(image.tableEntries) << blackText(image) << QString::number(image.white)
               << QStringLiteral("%1 %2 %3 %4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
        for (const RawChannel channel : kAllChannels) {
            const RawChannelStatistics *statistics = channelOf(*result, channel);
            fields << (statistics ? channelFields(*statistics) : QStringList(qsizetype(std::size(kChannelColumns)), QString()));
        }
    }
    while (fields.size() < columns)
        fields << QString();
    return fields;
}

} // namespace RawOutput
