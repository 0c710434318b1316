#pragma once

#include "raw/rawdecoder.h"
#include "raw/rawfocus.h"
#include "raw/rawimage.h"
#include "raw/rawstatistics.h"
#include "reader/paneltexts.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class QIODevice;

// What a file's raw data came to without its samples: its layout and its counts, or why it was
// not read. Small, so that a batch can keep it per file.
struct RawResult
{
    QString error; // empty when the raw data was read
    RawImage image; // without samples
    RawStatistics statistics;
    RawFocus focus;
    // Where the file ends inside its raw strips, for a reading that kept the rows above the cut
    // (image's layout, and the counts, are those of these rows).
    std::optional<RawCut> cut;
};

// Reads, counts and measures the focus of the raw data of the file at path (the system's own bytes), or of a file open
// for random access, then lets the samples go. stop, where given, is asked before each band
// of rows: a count it stops ends with the error kRawReadingStopped.
RawResult examineRaw(const QByteArray &path, const RawStop &stop = {});
RawResult examineRaw(QIODevice *file, const RawStop &stop = {});

// Whether more than 0.1 % of a channel's photosites are clipped: 1000 · clipped > photosites.
bool isClipped(const RawChannelStatistics &channel);

// The lines shown under the panel, "caption value" like the panel's: the image's layout, its
// levels, the area counted, for a cut-off image the rows counted, one line per channel with
// its clipped share and count, its dark share and its headroom, and the focus score with the
// place of the sharpest tile; or one line with the reason it was not read.
QList<PanelLine> rawTextLines(const RawResult &result);
// What a cut-off image misses, said where the rows would be: "rows 2300–3471 missing: the file
// ends inside the raw strip" (raw rows of the counted area; area: the one counted).
QString rawMissingText(const RawCut &cut, QRect area);

// A headroom to 2 decimals ("0.99"), a share of photosites in per cent to 2 decimals ("1.02"),
// the black levels (one, or four row by row) separated by blanks.
QString headroomText(double headroomEv);
// A value's EV under white to 2 decimals, "-1.32 EV", just under white "0.00 EV"; at or above
// white signed and marked, "+0.01 EV (clipped)".
QString evText(double ev, bool clipped);
// The readings of the photosites inside a rectangle (raw positions) of the counted area: its
// size and place, then two lines a channel: its photosites, mean and max, then the max's EV
// under white and its clipped and dark counts; or that it holds none.
QStringList rawAreaLines(const RawImage &layout, QRect rect, const RawStatistics &statistics);
// A focus score to 1 decimal ("37.4").
QString focusScoreText(double score);
QString percentText(qint64 part, qint64 whole);
QString blackText(const RawImage &image);
