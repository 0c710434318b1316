/*
 * Supplies what a card view shows, in three separate steps: the list of files under a folder, then
 * for each file its entry with thumbnail and verdict, then its badge from the raw data. The steps
 * share no state, and each reports failure in its result: a list of unreadable folders, an error
 * text or an unreadable badge.
 */
#include "card/cardreading.h"

#include "cli/filesearch.h"
#include "inspect/tvexamofile.h"
#include "raw/rawresult.h"
#include "reader/paneltexts.h"

#include <QFile>
#include <QTransform>

#include <cstring>

CardFolder searchCard(const QByteArray &folder)
{
    CardFolder card;
    const FileSearch search(
        [&](const QByteArray &path, bool named) {
            if (named)
                return false; // the folder itself
            card.files.append(path);
            return true;
        },
        [&](const QByteArray &path, int error) {
            card.unreadable.append(
                QStringLiteral("%1: %2").arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(error))));
        });
    search.search({folder});
    return card;
}

CardEntry readCardEntry(const QByteArray &path, qreal devicePixelRatio)
{
    CardEntry entry;
    const QString name = QFile::decodeName(path);
    TVexamoFile file(VexamoRecord::NativePath{path}, name);
    // A rejected file returns with its error alone: no thumbnail is made and its sidecar is not
    // looked at.
    if (!file.processFile(TVexamoFile::Levels::NotCounted)) {
        entry.error = rejectionReason(file.record());
        return entry;
    }
    const VexamoRecord &record = file.record();
    entry.shutter = record.leicaImageUniqueID();
    entry.taken = record.mExifDateTimeOriginal;
    entry.lens = record.leicaLensTypeAsString();
    entry.orientation = record.mExifOrientation;
    if (!file.previewImage().isNull()) {
        const qreal angle = previewUprightAngle(record.mExifOrientation);
        // Turned before it is scaled, so that the upright shape is what gets fitted: 320 × 240
        // turned by 90° is 240 × 320 and becomes 90 × 120 at a ratio of 1.
        const QImage upright
            = angle == 0 ? file.previewImage() : file.previewImage().transformed(QTransform().rotate(angle));
        entry.thumbnail
            = upright.scaled(kThumbnailRoom * devicePixelRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        entry.thumbnail.setDevicePixelRatio(devicePixelRatio);
    }
    const VerdictRead verdict = readVerdict(name);
    entry.verdict = verdict.verdict;
    entry.verdictError = verdict.error;
    return entry;
}

std::optional<RawBadge> countRawBadge(const QByteArray &path, const RawStop &stop)
{
    const RawResult result = examineRaw(path, stop);
    // Tested before other errors, since a stopped count says nothing about the file and must not
    // become an Unreadable badge.
    if (result.error == kRawReadingStopped)
        return std::nullopt;
    RawBadge badge;
    if (!result.error.isEmpty()) {
        badge.state = RawBadge::State::Unreadable;
        badge.error = result.error;
        return badge;
    }
    badge.state = RawBadge::State::Counted;
    if (result.focus.measured)
        badge.focusScore = result.focus.score;
    for (const RawChannelStatistics &channel : result.statistics.channels) {
        if (!isClipped(channel))
            continue;
        // The two greens are one channel to the eye.
        const QString name = channel.channel == RawChannel::G1 || channel.channel == RawChannel::G2
            ? QStringLiteral("G")
            : QString::fromLatin1(rawChannelName(channel.channel));
        // With G1 and G2 both clipped, the second finds "G" already listed.
        if (!badge.clipped.contains(name))
            badge.clipped.append(name);
    }
    return badge;
}
