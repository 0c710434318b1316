/*
 * Reads a file's raw data once, feeding each band of rows to a counter and a focus meter, and
 * words the outcome as text. examineRaw fills a RawResult, which rawTextLines turns into panel
 * lines; an error set there replaces all other lines. The remaining functions format single
 * figures, or the readings of a selected rectangle, and keep no state between calls.
 */
#include "raw/rawresult.h"

#include "reader/regularfile.h"

#include <QFile>

#include <algorithm>
#include <cmath>

#include <optional>

namespace {

// The captions share the panel's column, so none is wider than its widest caption.
const QString kImageCaption = QStringLiteral("Raw image:");
const QString kLevelsCaption = QStringLiteral("Raw levels:");
const QString kAreaCaption = QStringLiteral("Raw area:");
const QString kFocusCaption = QStringLiteral("Raw focus:");
const QString kRowsCaption = QStringLiteral("Raw rows:");
const QString kErrorCaption = QStringLiteral("Raw:");

QString channelText(const RawChannelStatistics &channel)
{
    if (channel.photosites == 0)
        return QStringLiteral("no photosites");
    // headroomEv is empty when the 99.9 % value lies at or below black: the logarithm has no value
    // there, so words stand in for a number.
    const QString headroom = channel.headroomEv
        ? QStringLiteral("headroom %1 EV").arg(headroomText(*channel.headroomEv))
        : QStringLiteral("headroom not measurable (99.9 % at black)");
    return QStringLiteral("clipped %1 % (%2), dark %3 %, %4")
        .arg(percentText(channel.clipped, channel.photosites))
        .arg(channel.clipped)
        .arg(percentText(channel.dark, channel.photosites), headroom);
}

QString focusText(const RawFocus &focus)
{
    if (!focus.measured)
        return QStringLiteral("not measured (the area is smaller than two rows of blocks)");
    return QStringLiteral("score %1 of 100, sharpest at x %2 y %3")
        .arg(focusScoreText(focus.score))
        .arg(focus.centre.x())
        .arg(focus.centre.y());
}

// Where the file ends: "the file ends inside the raw strip", or "inside raw strip 3 of 7".
QString cutText(const RawCut &cut)
{
    return cut.strips == 1 ? QStringLiteral("the file ends inside the raw strip")
                           : QStringLiteral("the file ends inside raw strip %1 of %2").arg(cut.strip).arg(cut.strips);
}

} // namespace

// A file that cannot be opened gives a result with only the error set. The QFile lives until the
// reading returns and closes itself then. Neither overload sets cut.
RawResult examineRaw(const QByteArray &path, const RawStop &stop)
{
    QFile file;
    const QString error = openRegularFile(&file, path);
    return error.isEmpty() ? examineRaw(&file, stop) : RawResult{error, {}, {}, {}, std::nullopt};
}

RawResult examineRaw(QIODevice *file, const RawStop &stop)
{
    RawResult result;
    std::optional<RawCounter> counter;
    std::optional<RawFocusMeter> focus;
    result.error = readRawRows(
        file, &result.image,
        [&](const RawImage &layout, int firstRow, int rowCount, const char *codes) {
            // The layout comes with the bands, so both are built at the first one and then collect
            // over all later ones. Building them again for a later band would drop the counts so
            // far.
            if (!counter) {
                counter.emplace(layout);
                focus.emplace(layout);
            }
            // Both while the band is in the processor's caches.
            counter->add(firstRow, rowCount, codes);
            focus->add(firstRow, rowCount, codes);
        },
        stop);
    // After an error or a stop the counts cover only part of the image, so statistics and focus
    // keep their defaults. An empty error must mean that at least one band came, since both
    // optionals are read here without a test.
    if (result.error.isEmpty()) {
        result.statistics = counter->statistics();
        result.focus = focus->focus();
    }
    return result;
}

bool isClipped(const RawChannelStatistics &channel)
{
    // Whole numbers keep the limit exact: of 1 000 000 photosites, 1000 clipped are not yet too
    // many, 1001 are. A channel without photosites gives 0 > 0, so false.
    return 1000 * channel.clipped > channel.photosites;
}

QString headroomText(double headroomEv)
{
    return QString::number(headroomEv, 'f', 2);
}

QString evText(double ev, bool clipped)
{
    // A value such as -0.004 would be printed as "-0.00", so whatever rounds to zero is made zero
    // first. In the clipped form the plus sign likewise starts at 0.005, so that no "+0.00"
    // appears.
    if (!clipped)
        return QString::number(ev > -0.005 ? 0.0 : ev, 'f', 2) + QStringLiteral(" EV");
    return QStringLiteral("%1%2 EV (clipped)")
        .arg(ev >= 0.005 ? QStringLiteral("+") : QString())
        .arg(std::max(ev, 0.0), 0, 'f', 2);
}

// The statistics must be those counted for the same rect, as countRawArea gives them: here rect
// yields only the size and place in the first line.
QStringList rawAreaLines(const RawImage &layout, QRect rect, const RawStatistics &statistics)
{
    const QRect inside = rect & layout.area;
    if (inside.isEmpty() || statistics.channels.isEmpty())
        return {QStringLiteral("Area: no photosites")};
    QStringList lines{QStringLiteral("Area: %1 x %2 at %3, %4")
                          .arg(inside.width())
                          .arg(inside.height())
                          .arg(inside.x())
                          .arg(inside.y())};
    for (const RawChannelStatistics &channel : statistics.channels) {
        const QString name = QLatin1String(rawChannelName(channel.channel));
        if (channel.photosites == 0) {
            // The name is padded to four characters, the length of "gray", so the columns line up;
            // the second line of a channel starts with five blanks for the same reason.
            lines << QStringLiteral("%1 no photosites").arg(name, -4);
            continue;
        }
        const double range = double(layout.white) - channel.black;
        // Both tests keep the logarithm's argument above zero. With black 256, white 4352 and max
        // 1280 it is 1024 / 4096, which gives "-2.00 EV".
        const QString ev = channel.max > channel.black && range > 0
            ? evText(std::log2((channel.max - channel.black) / range), channel.max >= layout.white)
            : QStringLiteral("black");
        // Two lines a channel, narrow enough for the raw window's side panel.
        lines << QStringLiteral("%1 %2 photosites, mean %3, max %4")
                     .arg(name, -4)
                     .arg(channel.photosites)
                     .arg(channel.mean, 0, 'f', 1)
                     .arg(channel.max)
              << QStringLiteral("     max %1, clipped %2, dark %3").arg(ev).arg(channel.clipped).arg(channel.dark);
    }
    return lines;
}

QString focusScoreText(double score)
{
    return QString::number(score, 'f', 1);
}

QString percentText(qint64 part, qint64 whole)
{
    // An empty whole gives "0.00" instead of a division by zero. A small share can also round to
    // "0.00", as 7 of 4 500 000 does; the clipped count beside it in channelText still tells the
    // two apart.
    return QString::number(whole > 0 ? 100.0 * double(part) / double(whole) : 0.0, 'f', 2);
}

QString blackText(const RawImage &image)
{
    if (image.blackIsUniform())
        return rawLevelText(image.black[0]);
    QStringList levels;
    for (const double level : image.black)
        levels << rawLevelText(level);
    return levels.join(QLatin1Char(' '));
}

QList<PanelLine> rawTextLines(const RawResult &result)
{
    if (!result.error.isEmpty())
        return {{QString(), kErrorCaption, QStringLiteral("not read: ") + result.error}};
    const RawImage &image = result.image;
    // For a cut-off image, image.height covers only the rows kept, so the first line takes the
    // height the file claims. The area line below still gives the counted rows.
    const int height = result.cut ? result.cut->claimedHeight : image.height;
    const QString table
        = image.tableEntries > 0 ? QStringLiteral("table of %1").arg(image.tableEntries) : QStringLiteral("no table");
    QList<PanelLine> lines{
        {QString(), kImageCaption,
         QStringLiteral("%1 x %2, %3 bits, %4, %5")
             .arg(image.width)
             .arg(height)
             .arg(image.bitsPerSample)
             .arg(QLatin1String(rawPatternName(image.pattern)), table)},
        {QString(), kLevelsCaption, QStringLiteral("black %1, white %2").arg(blackText(image)).arg(image.white)},
        {QString(), kAreaCaption,
         QStringLiteral("%1 x %2 at %3, %4")
             .arg(image.area.width())
             .arg(image.area.height())
             .arg(image.area.x())
             .arg(image.area.y())},
    };
    // Both heights are of the counted area, not of the whole image, so they can be smaller than
    // the height in the first line.
    if (result.cut)
        lines.append({QString(), kRowsCaption,
                      QStringLiteral("%1 of %2 counted, the rest missing")
                          .arg(image.area.height())
                          .arg(result.cut->claimedArea.height())});
    for (const RawChannelStatistics &channel : result.statistics.channels)
        lines.append({QString(), QStringLiteral("Raw %1:").arg(QLatin1String(rawChannelName(channel.channel))),
                      channelText(channel)});
    lines.append({QString(), kFocusCaption, focusText(result.focus)});
    return lines;
}

QString rawMissingText(const RawCut &cut, QRect area)
{
    // QRect's bottom() is the last row inside, so the first missing row is one further: an area
    // from row 0 with 2300 rows has bottom 2299 and the text starts at 2300. The claimed area's
    // bottom is itself missing and needs no such step.
    return QStringLiteral("rows %1–%2 missing: %3")
        .arg(area.bottom() + 1)
        .arg(cut.claimedArea.bottom())
        .arg(cutText(cut));
}
