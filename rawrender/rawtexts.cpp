/*
 * Collects the summary as a list of lines and joins them with line breaks, so the text does not
 * end with one. The channels come in the order the statistics hold them.
 */
#include "rawtexts.h"

#include <QStringList>

namespace {

QString number(double value)
{
    return QString::number(value, 'g', 10);
}

} // namespace

QString rawSummaryText(const RawImage &image, const RawStatistics &statistics, const QString &colourNote)
{
    QStringList lines;
    for (const RawChannelStatistics &channel : statistics.channels) {
        // A channel without photosites counts as 0 % instead of dividing by zero; 5 clipped out of
        // 2000 show as 0.250.
        const double share = channel.photosites ? 100.0 * double(channel.clipped) / double(channel.photosites) : 0;
        const QString headroom = channel.headroomEv ? QString::number(*channel.headroomEv, 'f', 2) + QStringLiteral(" EV")
                                                    : QStringLiteral("-");
        lines << QStringLiteral("%1 clipped %2 % (%3)  headroom %4")
                     .arg(QString::fromLatin1(rawChannelName(channel.channel)), -4)
                     .arg(share, 0, 'f', 3)
                     .arg(channel.clipped)
                     .arg(headroom);
    }
    QStringList blacks;
    // A uniform black level is printed once, from position 0; otherwise the four positions follow
    // in order, separated by blanks.
    for (int position = 0; position < (image.blackIsUniform() ? 1 : 4); ++position)
        blacks << number(image.black[size_t(position)]);
    lines << QStringLiteral("%1 bits, table %2, black %3, white %4")
                 .arg(image.bitsPerSample)
                 .arg(image.tableEntries)
                 .arg(blacks.join(QLatin1Char(' ')))
                 .arg(image.white);
    if (!colourNote.isEmpty())
        lines << colourNote;
    return lines.join(QLatin1Char('\n'));
}
