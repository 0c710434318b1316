#include "rawrender/focuspeaking.h"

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
    return bx < marks.blocksX && by < marks.blocksY && marks.marked(bx, by);
}

} // namespace

RawFocusMarks focusMarks(const RawImage &image)
{
    RawFocusMarks marks = emptyFocusMarks(image);
    std::vector<int> rows(size_t(rawFocusTileRows(image)));
    std::iota(rows.begin(), rows.end(), 0);
    QtConcurrent::blockingMap(rows, [&](int row) { markFocusTileRow(image, row, &marks); });
    return marks;
}

QImage fittedFocusMarks(const RawPicture &picture, const RawFocusMarks &marks, QSize pixels)
{
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QSize blocks = picture.uprightSize() / 2;
    if (pixels.isEmpty() || blocks.isEmpty())
        return out;
    std::vector<int> rows(size_t(pixels.height()));
    std::iota(rows.begin(), rows.end(), 0);
    QtConcurrent::blockingMap(rows, [&](int row) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(row));
        const int top = int(qint64(row) * blocks.height() / pixels.height());
        const int bottom = std::max(top + 1, int(qint64(row + 1) * blocks.height() / pixels.height()));
        for (int x = 0; x < pixels.width(); ++x) {
            const int left = int(qint64(x) * blocks.width() / pixels.width());
            const int right = std::max(left + 1, int(qint64(x + 1) * blocks.width() / pixels.width()));
            for (int j = top; j < bottom && !line[x]; ++j) {
                for (int i = left; i < right; ++i) {
                    if (markedUnderBlock(picture, marks, i, j)) {
                        line[x] = kFocusMark;
                        break;
                    }
                }
            }
        }
    });
    return out;
}

QImage focusMarksTile(const RawPicture &picture, const RawFocusMarks &marks, QRect rect, int unitSites)
{
    QImage out(rect.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QSize units = picture.uprightSize() / unitSites;
    const QRect inside = rect & QRect(QPoint(0, 0), units);
    for (int v = inside.top(); v <= inside.bottom(); ++v) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(v - rect.top()));
        for (int u = inside.left(); u <= inside.right(); ++u) {
            const bool marked = unitSites == 2 ? markedUnderBlock(picture, marks, u, v)
                                               : markedUnderPhotosite(picture, marks, u, v);
            if (marked)
                line[u - rect.left()] = kFocusMark;
        }
    }
    return out;
}
