#pragma once

#include <QList>
#include <QPixmap>

class QImage;

// The distribution of the red, green and blue levels of a preview, and its picture: one
// vertical bar per level and channel in a 255 × 100 pixmap. The window shows the picture
// under the preview; the printed report and vexamo-info draw the same one without a window.
struct RgbDistribution
{
    QList<int> redCounts;   // 256 entries: entry v counts the pixels whose red level is v
    QList<int> greenCounts;
    QList<int> blueCounts;
    QList<int> allCounts;   // the 768 counts of the three channels, sorted ascending
    int scaleMax = 0;       // the count drawn as a full-height bar
    int secondMax = 0;      // the second-largest of the 768 counts
};

RgbDistribution countRgbDistribution(const QImage &image);
QPixmap drawRgbDistribution(const RgbDistribution &distribution);
