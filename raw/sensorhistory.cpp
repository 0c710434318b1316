/*
 * Keeps the latest sensor check of a camera body in a JSON file and reports what changed since the
 * one before. keepSensorCheck reads the file named after the serial number, compares the stored
 * entry for the same kind of frame with the new check, and only then overwrites that entry. Flat
 * frames are compared spot by spot through compareSpots, dark frames by exact photosite positions.
 * The outcome travels in a SensorKeeping, which sensorKeepingLines turns into text. An error
 * stored there replaces the other lines when it is shown.
 */
#include "raw/sensorhistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <cmath>

namespace {

// A kept file is a few kilobytes; one far larger is not this program's.
constexpr qint64 kMaxKeptBytes = qint64(16) << 20;
// Both thresholds are inclusive: from radius 8 a spot grows at 10, and from contrast 2.0 at 3.0.
constexpr double kGrownRadius = 1.25;
constexpr double kGrownContrast = 1.0;

// The name serves as the key of the frame's entry in the kept file, so changing what
// sensorFrameName returns would orphan the entries already written.
const char *frameKey(SensorFrame frame)
{
    return sensorFrameName(frame);
}

QJsonObject spotJson(const SensorSpot &spot)
{
    return {{"x", spot.centre.x()},
            {"y", spot.centre.y()},
            {"radius", spot.radius},
            {"contrast", spot.contrast},
            {"kind", QLatin1String(sensorSpotKindName(spot.kind))}};
}

// Reverses spotJson. A missing or mistyped number becomes 0, and a kind other than "bright" is
// read as dust, so a new kind would need its own case here.
SensorSpot spotOf(const QJsonObject &object)
{
    SensorSpot spot;
    spot.centre = QPoint(object.value("x").toInt(), object.value("y").toInt());
    spot.radius = object.value("radius").toInt();
    spot.contrast = object.value("contrast").toDouble();
    spot.kind
        = object.value("kind").toString() == QLatin1String("bright") ? SensorSpotKind::Bright : SensorSpotKind::Dust;
    return spot;
}

// Writes both arrays whatever the frame is; the reader looks only at the one that belongs to its
// frame.
QJsonObject checkJson(const SensorCheck &check, const QString &dateTime)
{
    QJsonArray spots;
    for (const SensorSpot &spot : check.spots)
        spots.append(spotJson(spot));
    QJsonArray hot;
    for (const HotPhotosite &photosite : check.hot)
        hot.append(QJsonArray{photosite.position.x(), photosite.position.y()});
    return {{"dateTime", dateTime}, {"spots", spots}, {"hot", hot}};
}

// A serial number as it may name a file: letters, digits, '-' and '_'.
bool isFileName(const QString &serial)
{
    if (serial.isEmpty())
        return false;
    for (const QChar c : serial) {
        // The test against 0x80 is needed because isLetterOrNumber also accepts letters and digits
        // of other scripts. Without dots and slashes in the allowed set, a serial cannot name a
        // path outside the folder.
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('-') && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

} // namespace

QString sensorHistoryFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vexamo/sensor");
}

// Walks the new spots in their order and gives each the nearest old spot still free, so an old
// spot is matched once at most and the order of the new spots can decide who gets it. Old spots
// left over have gone.
QList<SpotChange> compareSpots(const QList<SensorSpot> &before, const QList<SensorSpot> &now)
{
    QList<SpotChange> changes;
    QList<SpotChange> same;
    QList<bool> matched(before.size(), false);
    for (const SensorSpot &spot : now) {
        qsizetype match = -1;
        double nearest = 0;
        for (qsizetype i = 0; i < before.size(); ++i) {
            const SensorSpot &old = before[i];
            const double distance = std::hypot(spot.centre.x() - old.centre.x(), spot.centre.y() - old.centre.y());
            // With radii 10 and 4 the centres may lie up to 10 + 8 = 18 photosites apart and still
            // count as one spot. The larger radius is used so that a spot that grew still finds
            // its old self.
            if (matched[i] || old.kind != spot.kind || distance > std::max(spot.radius, old.radius) + kSensorMatchSlack)
                continue;
            // A negative match means no candidate yet; nearest holds no meaning until the first
            // one is taken. On equal distances the earlier old spot stays.
            if (match < 0 || distance < nearest) {
                match = i;
                nearest = distance;
            }
        }
        if (match < 0) {
            changes.append({SpotChange::New, spot, {}});
            continue;
        }
        matched[match] = true;
        const SensorSpot &old = before[match];
        // Either measure is enough. A spot that shrank or faded is counted as the same.
        const bool grew = spot.radius >= kGrownRadius * old.radius || spot.contrast >= old.contrast + kGrownContrast;
        (grew ? changes : same).append({grew ? SpotChange::Grew : SpotChange::Same, spot, old});
    }
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (!matched[i])
            changes.append({SpotChange::Went, before[i], {}});
    }
    // Sorts by the order of the enum: new, grew, went. Being stable, the sort keeps the spots of
    // one kind in the order they were found.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const SpotChange &a, const SpotChange &b) { return a.kind < b.kind; });
    return changes + same;
}

// Returns early with an error, and without touching the file, when the check cannot be kept. When
// only the writing fails, the comparison already made stays in the result beside the error.
SensorKeeping keepSensorCheck(const SensorCheck &check, const QString &serial, const QString &dateTime,
                              const QString &folder)
{
    SensorKeeping keeping;
    keeping.dateTime = dateTime;
    keeping.frame = check.frame;
    if (check.frame == SensorFrame::Unsuitable) {
        keeping.error = QStringLiteral("not kept: the frame cannot be judged");
        return keeping;
    }
    if (!isFileName(serial)) {
        keeping.error = QStringLiteral("not kept: the file names no serial number of its camera");
        return keeping;
    }
    keeping.keptPath = folder + QLatin1Char('/') + serial + QStringLiteral(".json");
    const QFileInfo info(keeping.keptPath);
    QJsonObject kept;
    // The link test comes first because exists() follows links: one that points nowhere would look
    // like a missing file.
    if (info.isSymLink() || (info.exists() && !info.isFile())) {
        keeping.refused = true;
        keeping.error = QStringLiteral("not kept: %1 is not a regular file (left as it is)").arg(keeping.keptPath);
        return keeping;
    }
    if (info.exists()) {
        QFile file(keeping.keptPath);
        // The size is checked before the file is opened, so an oversized file is not read into
        // memory. It ends as an empty document and is refused below.
        const QJsonDocument document = info.size() <= kMaxKeptBytes && file.open(QIODevice::ReadOnly)
            ? QJsonDocument::fromJson(file.readAll())
            : QJsonDocument();
        // The serial stored inside must match too. On a file system that ignores case, bodies "a1"
        // and "A1" would share one file, and the second is refused here instead of replacing the
        // first.
        if (!document.isObject() || document.object().value("serial").toString() != serial) {
            keeping.refused = true;
            keeping.error = QStringLiteral("not kept: %1 cannot be read (left as it is)").arg(keeping.keptPath);
            return keeping;
        }
        kept = document.object();
    }
    // Taken out before the new check is inserted below, which would otherwise be compared with
    // itself. A missing entry gives an empty object, which marks the first check of this frame.
    const QJsonObject before = kept.value(QLatin1String(frameKey(check.frame))).toObject();
    keeping.first = before.isEmpty();
    if (!keeping.first) {
        keeping.beforeDateTime = before.value("dateTime").toString();
        if (check.frame == SensorFrame::Flat) {
            QList<SensorSpot> spots;
            for (const QJsonValue &spot : before.value("spots").toArray())
                spots.append(spotOf(spot.toObject()));
            keeping.spots = compareSpots(spots, check.spots);
        } else {
            QSet<QPair<int, int>> hotBefore;
            for (const QJsonValue &position : before.value("hot").toArray())
                hotBefore.insert({position.toArray().at(0).toInt(), position.toArray().at(1).toInt()});
            // Counted before the loop, which empties the set of the positions that are still hot.
            keeping.hotBefore = int(hotBefore.size());
            // remove() tells whether the position was hot before. With A, B, C kept and B, C, D
            // hot now, D counts as new and A is left in the set, so one is new and one is gone.
            for (const HotPhotosite &hot : check.hot)
                keeping.hotNew += hotBefore.remove({hot.position.x(), hot.position.y()}) ? 0 : 1;
            keeping.hotGone = int(hotBefore.size());
        }
    }
    kept.insert("serial", serial);
    // Replaces only this frame's entry; a dark check leaves the kept flat entry in place, and the
    // other way round.
    kept.insert(QLatin1String(frameKey(check.frame)), checkJson(check, dateTime));
    QSaveFile out(keeping.keptPath);
    // Written beside and renamed; the path was checked to be no link just above.
    out.setDirectWriteFallback(false);
    // Each step runs only if the one before succeeded. Until commit() renames the new file into
    // place the old one stays whole, and without a commit the written data is dropped.
    if (!QDir().mkpath(folder) || !out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(kept).toJson()) < 0
        || !out.commit()) {
        keeping.error = QStringLiteral("not kept: %1: %2").arg(keeping.keptPath, out.errorString());
    }
    return keeping;
}

QList<PanelLine> sensorKeepingLines(const SensorKeeping &keeping)
{
    const QString caption = QStringLiteral("Kept:");
    if (!keeping.error.isEmpty())
        return {{QString(), caption, keeping.error}};
    if (keeping.first)
        return {{QString(), caption, QStringLiteral("the body's first check (%1)").arg(keeping.dateTime)}};
    // Indexed by SpotChange::Kind, so the size must follow the number of kinds in the enum.
    int counts[4] = {};
    for (const SpotChange &change : keeping.spots)
        ++counts[change.kind];
    QList<PanelLine> lines;
    if (keeping.frame == SensorFrame::Dark) {
        lines.append({QString(), caption,
                      QStringLiteral("since %1: %2 hot photosites new, %3 no longer hot")
                          .arg(keeping.beforeDateTime)
                          .arg(keeping.hotNew)
                          .arg(keeping.hotGone)});
        return lines;
    }
    lines.append({QString(), caption,
                  QStringLiteral("since %1: %2 new, %3 grew, %4 went, %5 the same")
                      .arg(keeping.beforeDateTime)
                      .arg(counts[SpotChange::New])
                      .arg(counts[SpotChange::Grew])
                      .arg(counts[SpotChange::Went])
                      .arg(counts[SpotChange::Same])});
    // Follows the order compareSpots made, so the new spots come first. Unchanged spots appear
    // only in the count above.
    for (const SpotChange &change : keeping.spots) {
        if (change.kind == SpotChange::New)
            lines.append({QString(), QStringLiteral("New:"), sensorSpotText(change.spot)});
        else if (change.kind == SpotChange::Grew)
            lines.append({QString(), QStringLiteral("Grew:"),
                          QStringLiteral("%1 (was radius %2, %3 %)")
                              .arg(sensorSpotText(change.spot))
                              .arg(change.before.radius)
                              .arg(spotContrastText(change.before.contrast))});
        else if (change.kind == SpotChange::Went)
            lines.append({QString(), QStringLiteral("Went:"), sensorSpotText(change.spot)});
    }
    return lines;
}
