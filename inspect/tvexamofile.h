#pragma once

#include "inspect/histogram.h"
#include "reader/vexamorecord.h"

#include <QImage>

// One opened DNG file as the window and the report use it: the reader's record, the preview
// image made from the strip the walk located, and the distribution of the preview's levels.
// Values only, so a file is read on any thread; whoever shows the preview makes its pixmap.
class TVexamoFile
{
public:
    explicit TVexamoFile(QString fileName);
    TVexamoFile(const VexamoRecord::NativePath &path, QString fileName);
    // The file's contents already in memory (see VexamoRecord).
    TVexamoFile(QString fileName, const QByteArray &contents);

    // Whether processFile counts the preview's levels: a thumbnail needs none.
    enum class Levels { Counted, NotCounted };

    // Walks the file and, when it is accepted with a preview, makes the preview and counts
    // its levels. Tells whether the file is accepted.
    bool processFile(Levels levels = Levels::Counted);

    const VexamoRecord &record() const { return mRecord; }
    // Whether the accepted file gave a preview. Its image is null when its size is out of
    // bounds.
    bool hasPreviewImage() const { return mRecord.hasPreview(); }
    const QImage &previewImage() const { return mPreview; }
    // The red, green and blue levels of the preview (all 0 without one).
    const Histogram &distribution() const { return mDistribution; }

private:
    // Spreads the strip bytes, read into the last three quarters of mPreview, out to one
    // pixel each.
    void spreadPreviewStrip();
    // The levels of no preview, all 0: counted once and shared by every file without one.
    static const Histogram &noLevels();

    VexamoRecord mRecord;
    QImage mPreview;
    Histogram mDistribution = noLevels();
};

// The turn in degrees that shows a preview upright by IFD0's Orientation: 6 and 8 say a quarter
// turn clockwise and anticlockwise.
qreal previewUprightAngle(quint16 orientation);
