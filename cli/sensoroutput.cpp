/*
 * Turns one sensor check into a JSON object or a row of CSV fields. The JSON writers append
 * straight to the caller's output, and nested values are written at level + 1. Keys go out in
 * alphabetical order, which a new member keeps only if it is put in its place by hand. The CSV
 * functions return lists instead, whose header and fields must agree in number and order.
 */
#include "cli/sensoroutput.h"

#include <iterator>

namespace SensorOutput {

namespace {

// csvFields() returns its values in this order, and the length of this array sets how many empty
// fields stand in for a missing check.
const char *const kColumns[]
    = {"Sensor frame", "Sensor reason", "Sensor spots", "Sensor hot photosites", "Sensor list"};

void writeSpotJson(const SensorSpot &spot, JsonText::Output &out, int level)
{
    // key() gets the number of members before this one, from 0 for contrast to 4 for y, and
    // closeObject() the total, here 5.
    int members = 0;
    out.openObject();
    out.key("contrast", members++, level);
    out.appendNumber(spot.contrast);
    out.key("kind", members++, level);
    out.appendString(QString::fromLatin1(sensorSpotKindName(spot.kind)));
    out.key("radius", members++, level);
    out.appendNumber(spot.radius);
    out.key("x", members++, level);
    out.appendNumber(spot.centre.x());
    out.key("y", members++, level);
    out.appendNumber(spot.centre.y());
    out.closeObject(members, level);
}

void writeHotJson(const HotPhotosite &hot, JsonText::Output &out, int level)
{
    int members = 0;
    out.openObject();
    out.key("channel", members++, level);
    out.appendString(QString::fromLatin1(rawChannelName(hot.channel)));
    out.key("value", members++, level);
    out.appendNumber(hot.value);
    out.key("x", members++, level);
    out.appendNumber(hot.position.x());
    out.key("y", members++, level);
    out.appendNumber(hot.position.y());
    out.closeObject(members, level);
}

// The items' own members sit one level below the array's elements. An empty list closes with a
// count of 0.
template <typename Item, typename Write>
void writeArray(const QList<Item> &items, JsonText::Output &out, int level, Write writeItem)
{
    out.openArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        out.element(int(i), level);
        writeItem(items[i], out, level + 1);
    }
    out.closeArray(int(items.size()), level);
}

void writeOptionalString(const QString &text, JsonText::Output &out)
{
    if (text.isEmpty())
        out.append(JsonText::null());
    else
        out.appendString(text);
}

void writeKeepingJson(const SensorKeeping &kept, JsonText::Output &out, int level)
{
    // The changes are one mixed list; each call picks out a single kind and keeps the list's
    // order.
    const auto spotsOf = [&](SpotChange::Kind kind) {
        QList<SensorSpot> spots;
        for (const SpotChange &change : kept.spots) {
            if (change.kind == kind)
                spots.append(change.spot);
        }
        return spots;
    };
    int members = 0;
    out.openObject();
    out.key("before", members++, level);
    writeOptionalString(kept.beforeDateTime, out);
    out.key("error", members++, level);
    writeOptionalString(kept.error, out);
    out.key("grew", members++, level);
    writeArray(spotsOf(SpotChange::Grew), out, level + 1, writeSpotJson);
    out.key("hotGone", members++, level);
    out.appendNumber(kept.hotGone);
    out.key("hotNew", members++, level);
    out.appendNumber(kept.hotNew);
    out.key("new", members++, level);
    writeArray(spotsOf(SpotChange::New), out, level + 1, writeSpotJson);
    out.key("went", members++, level);
    writeArray(spotsOf(SpotChange::Went), out, level + 1, writeSpotJson);
    out.closeObject(members, level);
}

} // namespace

void writeJson(const SensorCheck &check, const std::optional<SensorKeeping> &kept, JsonText::Output &out, int level)
{
    int members = 0;
    out.openObject();
    out.key("frame", members++, level);
    out.appendString(QString::fromLatin1(sensorFrameName(check.frame)));
    out.key("hot", members++, level);
    writeArray(check.hot, out, level + 1, writeHotJson);
    // Without kept the member is left out altogether, whereas an empty reason is still written, as
    // null.
    if (kept) {
        out.key("kept", members++, level);
        writeKeepingJson(*kept, out, level + 1);
    }
    out.key("reason", members++, level);
    writeOptionalString(check.reason, out);
    out.key("spots", members++, level);
    writeArray(check.spots, out, level + 1, writeSpotJson);
    out.closeObject(members, level);
}

QStringList csvHeader()
{
    QStringList header;
    for (const char *column : kColumns)
        header << QLatin1String(column);
    return header;
}

QStringList csvFields(const std::optional<SensorCheck> &check)
{
    if (!check)
        return QStringList(qsizetype(std::size(kColumns)), QString());
    QStringList items;
    for (const SensorSpot &spot : check->spots)
        items << sensorSpotText(spot);
    for (const HotPhotosite &hot : check->hot)
        items << hotPhotositeText(hot);
    // Two spots and one hot photosite give "2", "1" and three texts joined by two separators. The
    // spots come first, so their count tells where the hot photosites begin.
    return {QLatin1String(sensorFrameName(check->frame)), check->reason, QString::number(check->spots.size()),
            QString::number(check->hot.size()), items.join(QStringLiteral("; "))};
}

} // namespace SensorOutput
