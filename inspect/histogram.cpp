#include "inspect/histogram.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRgbLevels = 256;
constexpr int kRgbPictureWidth = 255;
constexpr int kRgbPictureHeight = 100;
// A largest count of more than this many times the second largest is cut off at the top.
constexpr int kDominanceFactor = 5;

} // namespace

Histogram::Histogram(int channelCount, int levelCount)
    : mChannelCount(channelCount)
    , mLevelCount(levelCount)
    , mCounts(qsizetype(channelCount) * levelCount)
{
}

std::pair<qint64, qint64> Histogram::twoLargest() const
{
    qint64 first = 0;
    qint64 second = 0;
    for (const qint64 count : mCounts) {
        if (count > first) {
            second = first;
            first = count;
        } else if (count > second) {
            second = count;
        }
    }
    return {first, second};
}

qint64 Histogram::largest() const
{
    return twoLargest().first;
}

qint64 Histogram::secondLargest() const
{
    return twoLargest().second;
}

qint64 Histogram::scaleMax() const
{
    const auto [first, second] = twoLargest();
    // A lone count has nothing beside it to flatten.
    return second > 0 && first > kDominanceFactor * second ? second : first;
}

void Histogram::drawInto(QImage &picture, const QList<QRgb> &colours) const
{
    Q_ASSERT(picture.depth() == 32 && colours.size() >= mChannelCount);
    const qint64 scale = scaleMax();
    // Without counts every bar is empty and there is nothing to draw.
    if (scale <= 0)
        return;
    const int height = picture.height();
    const int columns = std::min(picture.width(), mLevelCount);
    // Written straight into the pixels: a painter's lines cost many times more.
    auto *pixels = reinterpret_cast<QRgb *>(picture.bits());
    const qsizetype rowLength = picture.bytesPerLine() / qsizetype(sizeof(QRgb));
    for (int channel = 0; channel < mChannelCount; ++channel) {
        const qint64 *levels = counts(channel);
        for (int level = 0; level < columns; ++level) {
            const double scaled = double(levels[level]) / double(scale) * height;
            // A cut-off bar fills its column whatever its height; std::lround rounds halves
            // away from zero.
            const int barHeight = int(std::lround(std::min(scaled, double(height))));
            for (int row = height - barHeight; row < height; ++row)
                pixels[row * rowLength + level] = colours[channel];
        }
    }
}

Histogram countRgbLevels(const QImage &image)
{
    Histogram histogram(3, kRgbLevels);
    qint64 *red = histogram.counts(0);
    qint64 *green = histogram.counts(1);
    qint64 *blue = histogram.counts(2);
    // Both formats hold one 0xAARRGGBB word per pixel.
    const QImage pixels = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    const int width = pixels.width();
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (const QRgb *pixel = line; pixel != line + width; ++pixel) {
            ++red[qRed(*pixel)];
            ++green[qGreen(*pixel)];
            ++blue[qBlue(*pixel)];
        }
    }
    return histogram;
}

QImage drawRgbHistogram(const Histogram &histogram)
{
    // Transparent, so that the ground of whatever shows it shines through; opaque bars, blue
    // over green over red.
    QImage picture(kRgbPictureWidth, kRgbPictureHeight, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    histogram.drawInto(picture, {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)});
    return picture;
}
