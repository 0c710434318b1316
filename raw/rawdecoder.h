#pragma once

#include "raw/rawimage.h"

#include <QByteArray>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

// Where a file ends inside its raw strips, for a reading that keeps the rows above the cut:
// the image's height and counted area as the file claims them, and the strip it ends in.
struct RawCut
{
    int claimedHeight = 0;
    QRect claimedArea;
    int strip = 0; // from 1
    int strips = 0;
};

// What reading a file's raw data gave: the image, or the one-line reason it was not read
// ("no BitsPerSample (258)", "compressed raw data is not read (compression 7, in tiles)",
// "strip 3 runs past the end of the file", ...). Tags are named by name and number.
struct RawReading
{
    std::optional<RawImage> image;
    QString error; // empty when the image was read
    // Where the file ends inside the raw strips and the reading kept the rows above the cut:
    // image holds the complete rows, its height and areas cut to them.
    std::optional<RawCut> cut;
};

// Reads the raw image of a DNG file: the directory named by IFD0's SubIFDs whose
// NewSubfileType is 0, uncompressed in strips, 8 or 16 bits, one sample a photosite, a 2 × 2
// Bayer pattern or LinearRaw. Anything else is refused with its reason. Nothing is allocated
// that the file does not hold (see rawlimits.h); at most the samples' size and a few MiB more.
//
// file must be open for reading and random access; it is read from any position and left at
// one. Safe to call from any thread, for different devices.
RawReading readRaw(QIODevice *file);

// The same for the file at path, the system's own bytes; only a regular file is read.
RawReading readRawFile(const QByteArray &path);

// Reads the raw image as readRaw does, but without keeping its samples: each band of a few MiB
// of whole rows is handed to rows as it is read, top to bottom, and its memory is then used for
// the next. layout is every member but the samples. Returns the reason the raw data was
// refused, empty when every row was handed on; a read that fails midway refuses it after the
// bands before it. stop, where given, is asked before each band: once it says so, reading
// ends with the error kRawReadingStopped.
using RawRows = std::function<void(const RawImage &layout, int firstRow, int rowCount, const char *codes)>;
using RawStop = std::function<bool()>;
QString readRawRows(QIODevice *file, RawImage *layout, const RawRows &rows, const RawStop &stop = {});

// Reads the raw image as readRaw does, samples and all, handing each band to rows as soon as it
// is in the samples (codes point into them; image holds them, read up to the band's end), so
// that it is worked on while the processor's caches hold it. stop is asked before each band, as
// for readRawRows.
//
// cut, where given, takes a file that ends inside its raw strips instead of refusing it: the
// complete rows above the cut are read (never more rows than the file's bytes hold), and cut is
// told where the file ends before the first band. A cut that leaves less than two rows of the
// counted area is refused as without it.
using RawCutRows = std::function<void(const RawCut &cut)>;
RawReading readRaw(QIODevice *file, const RawRows &rows, const RawStop &stop, const RawCutRows &cut = {});
extern const QString kRawReadingStopped;
