#include "rgbdistribution.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int levelCount = 256;
// The picture has a column for each level but the last: level 255 is counted, not drawn.
constexpr int pictureWidth = 255;
constexpr int pictureHeight = 100;
// A largest count of more than this many times the second largest is cut off at the top, so
// that one dominant level does not flatten all the other bars.
constexpr int dominanceFactor = 5;

} // namespace

RgbDistribution countRgbDistribution(const QImage &image)
{
    // Counted in plain arrays: a pixel then costs three increments and no list access.
    std::array<int, levelCount> red{}, green{}, blue{};
    // Both formats hold one 0xAARRGGBB word per pixel; the alpha byte is not counted.
    const QImage pixels = image.format() == QImage::Format_RGB32
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32);
    const int width = pixels.width();
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (const QRgb *pixel = line; pixel != line + width; ++pixel) {
            ++red[qRed(*pixel)];
            ++green[qGreen(*pixel)];
            ++blue[qBlue(*pixel)];
        }
    }

    RgbDistribution distribution;
    distribution.redCounts = QList<int>(red.cbegin(), red.cend());
    distribution.greenCounts = QList<int>(green.cbegin(), green.cend());
    distribution.blueCounts = QList<int>(blue.cbegin(), blue.cend());
    distribution.allCounts.reserve(3 * levelCount);
    for (int level = 0; level < levelCount; ++level)
        distribution.allCounts << red[level] << green[level] << blue[level];
    std::sort(distribution.allCounts.begin(), distribution.allCounts.end());

    distribution.scaleMax = distribution.allCounts.last();
    distribution.secondMax = distribution.allCounts[distribution.allCounts.size() - 2];
    // In 64 bits: five times a count of a very large image does not fit an int.
    if (distribution.scaleMax > qint64(dominanceFactor) * distribution.secondMax)
        distribution.scaleMax = distribution.secondMax;
    return distribution;
}

QPixmap drawRgbDistribution(const RgbDistribution &distribution)
{
    // Transparent, so that the white background of the label showing it shines through.
    QImage picture(pictureWidth, pictureHeight, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    // Without pixels every count is 0 and there is nothing to draw.
    if (distribution.scaleMax > 0) {
        // Opaque bars, written in this order: where bars of a level overlap, blue covers
        // green covers red. Written straight into the pixels: a painter's lines cost many
        // times more.
        const QPair<QRgb, const QList<int> *> channels[] = {
            {qRgb(255, 0, 0), &distribution.redCounts},
            {qRgb(0, 255, 0), &distribution.greenCounts},
            {qRgb(0, 0, 255), &distribution.blueCounts},
        };
        auto *pixels = reinterpret_cast<QRgb *>(picture.bits());
        const qsizetype rowLength = picture.bytesPerLine() / qsizetype(sizeof(QRgb));
        for (const auto &[colour, counts] : channels) {
            for (int level = 0; level < pictureWidth; ++level) {
                const double scaled = double(counts->at(level)) / distribution.scaleMax * pictureHeight;
                // A cut-off bar fills its column whatever its height; std::lround rounds
                // halves away from zero.
                const int height = int(std::lround(std::min(scaled, double(pictureHeight))));
                // The bar stands on the bottom edge and covers height rows.
                for (int row = pictureHeight - height; row < pictureHeight; ++row)
                    pixels[row * rowLength + level] = colour;
            }
        }
    }
    return QPixmap::fromImage(std::move(picture));
}
