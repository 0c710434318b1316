#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

class QIODevice;

// A picture a TIFF-structured file (any DNG) carries beside its raw data, as its directory
// describes it: 8-bit RGB in strips, or a JPEG stream.
struct EmbeddedPreview
{
    enum class Kind { RgbStrips, Jpeg };

    Kind kind = Kind::RgbStrips;
    QSize size; // as the directory gives it
    QList<quint32> offsets; // the strips, or the JPEG stream as one
    QList<quint32> byteCounts;
};

// The previews of a file, in no order, and IFD0's Orientation (1 where it gives none). Only
// what the thumbnailer can decode is listed; everything else, and every directory or value
// that lies outside the file, is left out.
struct EmbeddedPreviews
{
    QList<EmbeddedPreview> previews;
    quint16 orientation = 1;
};
EmbeddedPreviews findEmbeddedPreviews(QIODevice *file);

// The preview's picture, no larger than needed for a picture whose longer side is longestSide
// (a JPEG is decoded at a reduced scale where that is still large enough); a null image, with
// *error saying why, where it cannot be decoded.
QImage decodeEmbeddedPreview(QIODevice *file, const EmbeddedPreview &preview, int longestSide, QString *error);
