/*
 * Computes the focus marks of a raw image and draws them as transparent overlays that lie exactly
 * over the pictures RawPicture renders. focusMarks fills one grid of marks, a byte for each 2 × 2
 * block in the stored orientation. The two drawing functions only read that grid: fittedFocusMarks
 * spreads the blocks over the pixels and then turns the image, while focusMarksTile goes from each
 * upright pixel back to its raw block.
 */
#include "rawrender/focuspeaking.h"

#include <QTransform>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Apart from every colour of the clipping marks, and opaque enough to be seen on any picture.
constexpr QRgb kFocusMark = qRgba(255, 140, 0, 255);

// The raw block under an upright block, as renderBlocks takes it; none outside the marks.
bool markedUnderBlock(const RawPicture &picture, const RawFocusMarks &marks, int i, int j)
{
    // The two opposite corners are enough: after a quarter turn neither needs to be the raw top
    // left, but the smaller x and the smaller y together are.
    const QPoint a = picture.rawPosition({2 * i, 2 * j});
    const QPoint b = picture.rawPosition({2 * i + 1, 2 * j + 1});
    const QPoint corner = picture.image().area.topLeft();
    const int bx = (std::min(a.x(), b.x()) - corner.x()) / 2;
    const int by = (std::min(a.y(), b.y()) - corner.y()) / 2;
    return bx >= 0 && by >= 0 && bx < marks.blocksX && by < marks.blocksY && marks.marked(bx, by);
}

bool markedUnderPhotosite(const RawPicture &picture, const RawFocusMarks &marks, int u, int v)
{
    const QPoint raw = picture.rawPosition({u, v}) - picture.image().area.topLeft();
    const int bx = raw.x() / 2;
    const int by = raw.y() / 2;
    // The upper bounds drop a photosite in an odd last column or row, which belongs to no whole
    // block.
    return bx < marks.blocksX && by < marks.blocksY && marks.marked(bx, by);
}

} // namespace

RawFocusMarks focusMarks(const RawImage &image)
{
    RawFocusMarks marks = emptyFocusMarks(image);
    std::vector<int> rows(size_t(rawFocusTileRows(image)));
    std::iota(rows.begin(), rows.end(), 0);
    // Blocks until the last tile row is done, so the marks are complete on return and the
    // references held by the lambda stay valid.
    QtConcurrent::blockingMap(rows, [&](int row) { markFocusTileRow(image, row, &marks); });
    return marks;
}

QImage fittedFocusMarks(const RawPicture &picture, const RawFocusMarks &marks, QSize pixels)
{
    // Made in the stored orientation, as the fitted picture is, and turned like it.
    const quint16 orientation = picture.orientation();
    // The size asked for is upright, so a quarter turn swaps width and height.
    const QSize stored = orientation == 1 ? pixels : pixels.transposed();
    QImage out(stored, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (stored.isEmpty() || marks.blocksX == 0 || marks.blocksY == 0)
        return out;
    std::vector<int> pixelColumn(size_t(marks.blocksX));
    // Multiplied in 64 bits so that large sizes cannot overflow. With 1000 blocks over 250 pixels,
    // block 7 falls in pixel 7 * 250 / 1000 = 1.
    for (int bx = 0; bx < marks.blocksX; ++bx)
        pixelColumn[size_t(bx)] = int(qint64(bx) * stored.width() / marks.blocksX);
    std::vector<int> rows(size_t(stored.height()));
    std::iota(rows.begin(), rows.end(), 0);
    QtConcurrent::blockingMap(rows, [&](int row) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(row));
        // Both bounds are rounded up, so the ranges of neighbouring rows meet without gap or
        // overlap. With 10 block rows on 4 pixel rows, row 1 takes block rows 3 and 4. Each thread
        // writes only its own scan line.
        const int top = int((qint64(row) * marks.blocksY + stored.height() - 1) / stored.height());
        const int bottom = int((qint64(row + 1) * marks.blocksY + stored.height() - 1) / stored.height());
        for (int by = top; by < bottom; ++by) {
            const quint8 *blocks = marks.marks.data() + size_t(by) * size_t(marks.blocksX);
            for (int bx = 0; bx < marks.blocksX; ++bx) {
                if (blocks[bx])
                    line[pixelColumn[size_t(bx)]] = kFocusMark;
            }
        }
    });
    if (orientation != 1)
        out = out.transformed(QTransform().rotate(orientation == 6 ? 90 : 270));
    return out;
}

QImage focusMarksTile(const RawPicture &picture, const RawFocusMarks &marks, QRect rect, int unitSites)
{
    QImage out(rect.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QSize units = picture.uprightSize() / unitSites;
    // Pixels of the tile beyond the picture stay transparent; if nothing overlaps, the loop does
    // not run.
    const QRect inside = rect & QRect(QPoint(0, 0), units);
    for (int v = inside.top(); v <= inside.bottom(); ++v) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(v - rect.top()));
        for (int u = inside.left(); u <= inside.right(); ++u) {
            const bool marked
                = unitSites == 2 ? markedUnderBlock(picture, marks, u, v) : markedUnderPhotosite(picture, marks, u, v);
            if (marked)
                line[u - rect.left()] = kFocusMark;
        }
    }
    return out;
}
