#pragma once

#include <QImage>
#include <QList>
#include <QRgb>

#include <utility>

// How often each level occurs in each channel of an image (channels × levels), and its
// picture: one column per level, in which each channel's bar stands on the bottom edge. A
// value: counted and drawn on any thread.
class Histogram
{
public:
    Histogram() = default;
    Histogram(int channelCount, int levelCount);

    int channelCount() const { return mChannelCount; }
    int levelCount() const { return mLevelCount; }
    qint64 count(int channel, int level) const { return counts(channel)[level]; }
    // The levelCount() counts of one channel, for counting in place.
    qint64 *counts(int channel) { return mCounts.data() + qsizetype(channel) * mLevelCount; }
    const qint64 *counts(int channel) const { return mCounts.constData() + qsizetype(channel) * mLevelCount; }

    // The largest and the second largest of all counts, of every channel and level (equal when
    // the largest occurs twice).
    qint64 largest() const;
    qint64 secondLargest() const;
    // The count drawn as a full-height bar: the largest, unless it is more than five times the
    // second largest; then the second largest, and the bars above it are cut off, so that one
    // dominant level does not flatten all the others. A lone non-zero count is its own scale.
    qint64 scaleMax() const;

    // Draws the bars into picture, a 32-bit image, leaving the pixels above them as they are:
    // column c shows level c (levels beyond the picture's width are counted, not drawn), and
    // each channel's bar is written in its colour, channel 0 first, so that where bars
    // overlap the later channel covers the earlier one.
    void drawInto(QImage &picture, const QList<QRgb> &colours) const;

    bool operator==(const Histogram &other) const
    {
        return mChannelCount == other.mChannelCount && mLevelCount == other.mLevelCount && mCounts == other.mCounts;
    }

private:
    // The two largest counts, largest first.
    std::pair<qint64, qint64> twoLargest() const;

    int mChannelCount = 0;
    int mLevelCount = 0;
    QList<qint64> mCounts; // channel after channel
};

// The red, green and blue levels of an image's pixels: 3 channels × 256 levels. The alpha
// byte is not counted.
Histogram countRgbLevels(const QImage &image);

// The picture the window shows under the preview and the report prints: 255 × 100 pixels on a
// transparent ground, red, green and blue bars over levels 0 to 254 (255 is counted, not
// drawn).
QImage drawRgbHistogram(const Histogram &histogram);
