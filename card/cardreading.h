#pragma once

#include "card/cardmodel.h"
#include "raw/rawdecoder.h"

#include <QByteArray>
#include <QList>
#include <QSize>

#include <optional>

// The room a thumbnail is fitted into, in pixels at a device pixel ratio of 1: half the
// cameras' 320 × 240 preview.
constexpr QSize kThumbnailRoom(160, 120);

// The DNG files under folder, its subfolders too, in the order vexamo-info lists them; and the
// folders that could not be read, with the reason.
struct CardFolder
{
    QList<QByteArray> files;
    QStringList unreadable;
};
CardFolder searchCard(const QByteArray &folder);

// Reads one file for its card: the reader's walk, the preview turned upright and fitted into
// kThumbnailRoom at the given device pixel ratio, and the sidecar's verdict. Any thread.
CardEntry readCardEntry(const QByteArray &path, qreal devicePixelRatio);

// Counts one file's raw data as vexamo-info --raw does, for its badge; nothing where stop
// ended the count first. Any thread.
std::optional<RawBadge> countRawBadge(const QByteArray &path, const RawStop &stop = {});
