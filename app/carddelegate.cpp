/*
 * Paints one card per call from the index's roles and keeps no state of its own. Work runs from
 * the back to the front and from top to bottom: selection, thumbnail, corner badges, name, then
 * the verdict line. The badges chain from right to left, as drawBadge returns the edge at which
 * the next one ends. sizeHint and paint must add up the same margins, gaps and text lines, or the
 * last line would run out of its cell.
 */
#include "app/carddelegate.h"

#include "card/cardmodel.h"
#include "card/cardreading.h"
#include "raw/rawresult.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kMargin = 6;
constexpr int kGap = 3;
constexpr int kBadgePadding = 2;
constexpr qreal kGreyedOpacity = 0.35;
// A reject stays legible but steps back from the keepers.
constexpr qreal kRejectedOpacity = 0.6;
const QColor kRejectColour(0xd3, 0x2f, 0x2f);
const QColor kStarColour(0xf5, 0xb3, 0x01);
const QColor kUnsavedColour(0xef, 0x6c, 0x00);
// The focus score's badge: apart from the clipping badges' colours.
const QColor kFocusColour(0x37, 0x47, 0x4f);

const QString kStar = QStringLiteral("\u2605");
const QString kReject = QStringLiteral("\u2715");

// The clipping badge's colour of a channel, as the raw window marks clipped photosites.
QColor clippedColour(const QString &channel)
{
    if (channel == QLatin1String("R"))
        return QColor(0xe5, 0x39, 0x35);
    if (channel == QLatin1String("G"))
        return QColor(0x43, 0xa0, 0x47);
    if (channel == QLatin1String("B"))
        return QColor(0x00, 0xac, 0xc1);
    // Another channel name still gets a badge, in neutral grey.
    return QColor(0x9e, 0x9e, 0x9e);
}

// A small box with text on it, its top right corner at topRight; returns its left edge.
int drawBadge(QPainter *painter, QPoint topRight, const QString &text, const QColor &colour)
{
    const QFontMetrics metrics = painter->fontMetrics();
    // The x of topRight is one past the last column filled: with 100 and a text 10 wide, the box
    // starts at 86, is 14 wide and ends at column 99.
    const QRect box(topRight.x() - metrics.horizontalAdvance(text) - 2 * kBadgePadding, topRight.y(),
                    metrics.horizontalAdvance(text) + 2 * kBadgePadding, metrics.height());
    painter->fillRect(box, colour);
    painter->setPen(Qt::white);
    painter->drawText(box, Qt::AlignCenter, text);
    return box.left();
}

} // namespace

QColor verdictLabelColour(const QString &label)
{
    // Paired by position with verdictLabels(): a change in that list's order or length has to be
    // made here too, as at() accepts no index past the end.
    static const QList<QColor> colours{QColor(0xd3, 0x2f, 0x2f), QColor(0xf9, 0xc0, 0x0c), QColor(0x38, 0x8e, 0x3c),
                                       QColor(0x19, 0x76, 0xd2)};
    const qsizetype at = verdictLabels().indexOf(label);
    // An unknown or empty label gives the invalid colour, by which paint knows to draw no dot.
    return at >= 0 ? colours.at(at) : QColor();
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // From top to bottom: margin, thumbnail room, gap, name, gap, verdict line, margin. The index
    // plays no part, so the cells of a view share one size.
    const int line = option.fontMetrics.height();
    return {kThumbnailRoom.width() + 2 * kMargin, kThumbnailRoom.height() + 2 * kMargin + 2 * kGap + 2 * line};
}

void CardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Opacity, pen, brush and render hint change below; the restore at the end keeps them from
    // reaching the next cell.
    painter->save();
    const QRect cell = option.rect;
    const QPalette &palette = option.palette;
    if (option.state & QStyle::State_Selected)
        painter->fillRect(cell, palette.highlight());
    // Moving the top down by the height less 2 leaves a strip two pixels high along the bottom
    // edge.
    if (option.state & QStyle::State_HasFocus)
        painter->fillRect(cell.adjusted(0, cell.height() - 2, 0, 0), palette.highlightedText());

    const bool refused = !index.data(CardModel::ErrorRole).toString().isEmpty();
    const QVariant rating = index.data(CardModel::RatingRole);
    const bool rejected = rating.isValid() && rating.toInt() < 0;
    // Set after the background, so the selection keeps its full strength while thumbnail, badges
    // and name fade. A file with an error takes the fainter value even when it is also rejected.
    if (refused || rejected)
        painter->setOpacity(refused ? kGreyedOpacity : kRejectedOpacity);

    const QRect room(cell.left() + kMargin, cell.top() + kMargin, kThumbnailRoom.width(), kThumbnailRoom.height());
    const QImage thumbnail = index.data(CardModel::ThumbnailRole).value<QImage>();
    if (!thumbnail.isNull()) {
        // The size in layout units, not pixels: an image of 320 by 240 at a pixel ratio of 2 takes
        // 160 by 120 here.
        const QSize size = thumbnail.deviceIndependentSize().toSize();
        const QRect at(room.left() + (room.width() - size.width()) / 2,
                       room.top() + (room.height() - size.height()) / 2, size.width(), size.height());
        painter->drawImage(at, thumbnail);
    } else {
        painter->fillRect(room, palette.mid());
    }

    // The raw count's badges on the thumbnail's top right corner.
    int right = room.right() + 1;
    const auto rawState = RawBadge::State(index.data(CardModel::RawStateRole).toInt());
    if (rawState == RawBadge::State::Unreadable)
        drawBadge(painter, {right, room.top()}, tr("raw?"), QColor(0x42, 0x42, 0x42));
    const QStringList clipped = index.data(CardModel::RawClippedRole).toStringList();
    // Walked backwards because the badges grow leftwards, so they read in the list's order. The 1
    // taken off leaves a column free between neighbours.
    for (auto channel = clipped.crbegin(); channel != clipped.crend(); ++channel)
        right = drawBadge(painter, {right, room.top()}, *channel, clippedColour(*channel)) - 1;
    // The focus score, left of them, to find the sharp frame of a burst.
    const QVariant focus = index.data(CardModel::FocusRole);
    if (focus.isValid())
        drawBadge(painter, {right, room.top()}, focusScoreText(focus.toDouble()), kFocusColour);

    const int line = option.fontMetrics.height();
    const QColor text
        = (option.state & QStyle::State_Selected) ? palette.highlightedText().color() : palette.text().color();
    // The badges leave the pen white, so it is set again for the name.
    painter->setPen(text);
    const QRect nameLine(room.left(), room.bottom() + 1 + kGap, room.width(), line);
    painter->drawText(nameLine, Qt::AlignHCenter | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(index.data().toString(), Qt::ElideMiddle, room.width()));

    const QRect badgeLine(room.left(), nameLine.bottom() + 1 + kGap, room.width(), line);
    // The reject's fading ends here, so that its mark and label show in full colour; a file with
    // an error stays grey.
    painter->setOpacity(refused ? kGreyedOpacity : 1);
    int left = badgeLine.left();
    if (rejected) {
        painter->setPen(kRejectColour);
        painter->drawText(badgeLine, Qt::AlignLeft | Qt::AlignVCenter, kReject);
        left += option.fontMetrics.horizontalAdvance(kReject);
    } else if (rating.toInt() > 0) {
        const QString stars = kStar.repeated(rating.toInt());
        painter->setPen(kStarColour);
        painter->drawText(badgeLine, Qt::AlignLeft | Qt::AlignVCenter, stars);
        left += option.fontMetrics.horizontalAdvance(stars);
    }
    // Placed after what stands at the left: behind stars 30 wide it starts at 33. Without stars or
    // mark it starts one gap in.
    if (!index.data(CardModel::VerdictSavedRole).toBool()) {
        painter->setPen(kUnsavedColour);
        painter->drawText(badgeLine.adjusted(left - badgeLine.left() + kGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          tr("not saved"));
    }
    const QColor label = verdictLabelColour(index.data(CardModel::LabelRole).toString());
    int shutterRight = badgeLine.right();
    if (label.isValid()) {
        // Two thirds of the line, centred in it: a line of 18 gives a dot of 12 with 3 above it.
        const int side = line * 2 / 3;
        const QRect dot(badgeLine.right() - side, badgeLine.top() + (line - side) / 2, side, side);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(label);
        painter->setPen(Qt::NoPen);
        painter->drawEllipse(dot);
        // The shutter number is aligned to this edge, so it ends before the dot and moves to the
        // line's end where there is none.
        shutterRight = dot.left() - kGap;
    }
    const QVariant shutter = index.data(CardModel::ShutterRole);
    if (shutter.isValid()) {
        painter->setPen(text);
        painter->drawText(QRect(badgeLine.left(), badgeLine.top(), shutterRight - badgeLine.left(), line),
                          Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("#%1").arg(shutter.toInt()));
    }
    painter->restore();
}
