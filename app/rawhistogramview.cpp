/*
 * Paints counts of raw levels as a stepped line a channel between two end columns of bars. The
 * setters only store the histogram or the scale and ask for a repaint; paintEvent works out the
 * layout anew from the widget's size. It draws the ground, the grid and the legend first, then the
 * counts, whose heights all come from heightOf. Counts are looked up by a channel's index, so the
 * channels list and the bins must keep the same order.
 */
#include "app/rawhistogramview.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargin = 6;
constexpr int kScaleHeight = 16; // the EV numbers under the plot
constexpr int kLegendHeight = 14;
constexpr int kEndColumnWidth = 12; // the columns of black and of white
constexpr int kEndColumnGap = 4;
// Places the dashed mark only; no count drawn here depends on it.
constexpr int kDarkStops = 8;
// Also the legend's baseline offset and the gap between its names.
constexpr int kSmallPixels = 10;

QColor channelColour(RawChannel channel)
{
    switch (channel) {
    case RawChannel::R: return QColor(230, 60, 60);
    case RawChannel::G1: return QColor(60, 200, 60);
    case RawChannel::G2: return QColor(150, 230, 90);
    case RawChannel::B: return QColor(80, 120, 255);
    // Gray takes the neutral colour below; without a default label the compiler can warn when a
    // new channel is not handled.
    case RawChannel::Gray: break;
    }
    return QColor(220, 220, 220);
}

} // namespace

RawHistogramView::RawHistogramView(QWidget *parent)
    : QWidget(parent)
{
    // As narrow as the raw window's side panel may be, its axis' labels apart.
    setMinimumSize(kMinimumWidth, 130);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void RawHistogramView::setHistogram(RawEvHistogram histogram)
{
    mHistogram = std::move(histogram);
    update();
}

void RawHistogramView::setLogarithmic(bool logarithmic)
{
    mLogarithmic = logarithmic;
    update();
}

// Returns 0 to 1. The logarithm is of count + 1, so that a single photosite still shows: 9 of a
// full 99 gives log 10 / log 100 = 0.5. On the linear scale a count may exceed full, and the
// minimum cuts it off: 600 of 500 gives 1.
double RawHistogramView::heightOf(qint64 count, qint64 full) const
{
    if (count <= 0 || full <= 0)
        return 0;
    if (mLogarithmic)
        return std::log1p(double(count)) / std::log1p(double(full));
    return std::min(1.0, double(count) / double(full));
}

void RawHistogramView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(32, 32, 32));
    const QRectF inner = QRectF(rect()).adjusted(kMargin, kMargin + kLegendHeight, -kMargin, -kMargin - kScaleHeight);
    const QRectF blackColumn(inner.left(), inner.top(), kEndColumnWidth, inner.height());
    const QRectF whiteColumn(inner.right() - kEndColumnWidth, inner.top(), kEndColumnWidth, inner.height());
    // Each side gives up 12 + 4 pixels, so a widget 200 wide leaves 200 - 12 - 32 = 156 for the
    // plot.
    const QRectF plot = inner.adjusted(kEndColumnWidth + kEndColumnGap, 0, -kEndColumnWidth - kEndColumnGap, 0);
    // Maps -kStops to the plot's left edge and 0 to its right; with 12 stops, -8 EV lies at (-8 +
    // 12) / 12, a third of the way.
    const auto xOf = [&plot](double ev) { return plot.left() + (ev + RawEv::kStops) / RawEv::kStops * plot.width(); };

    // The columns of black and white, marked apart from the EV scale.
    for (const QRectF &column : {blackColumn, whiteColumn})
        painter.fillRect(column, QBrush(QColor(60, 60, 60), Qt::BDiagPattern));

    // Every 2 EV a line and its number; the ends' numbers would run into black and white.
    QFont small = font();
    small.setPixelSize(kSmallPixels);
    painter.setFont(small);
    for (int ev = -RawEv::kStops; ev <= 0; ev += 2) {
        painter.setPen(QColor(70, 70, 70));
        painter.drawLine(QPointF(xOf(ev), plot.top()), QPointF(xOf(ev), plot.bottom()));
        if (ev == -RawEv::kStops || ev == 0)
            continue;
        painter.setPen(QColor(170, 170, 170));
        const QRectF label(xOf(ev) - 20, plot.bottom() + 2, 40, kScaleHeight - 2);
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, QString::number(ev));
    }
    painter.setPen(QColor(170, 170, 170));
    painter.drawText(QRectF(blackColumn.left(), plot.bottom() + 2, 40, kScaleHeight - 2), Qt::AlignLeft | Qt::AlignTop,
                     tr("black"));
    painter.drawText(QRectF(whiteColumn.right() - 40, plot.bottom() + 2, 40, kScaleHeight - 2),
                     Qt::AlignRight | Qt::AlignTop, tr("white"));
    painter.setPen(QPen(QColor(120, 120, 200), 1, Qt::DashLine));
    painter.drawLine(QPointF(xOf(-kDarkStops), plot.top()), QPointF(xOf(-kDarkStops), plot.bottom()));

    // The legend: each channel's name in its colour.
    qreal legendX = inner.left();
    for (const RawChannel channel : std::as_const(mHistogram.channels)) {
        const QString name = QString::fromLatin1(rawChannelName(channel));
        painter.setPen(channelColour(channel));
        // Drawn from a point, the text has its baseline there, not its top, hence the added text
        // height.
        painter.drawText(QPointF(legendX, kMargin + kSmallPixels), name);
        legendX += painter.fontMetrics().horizontalAdvance(name) + kSmallPixels;
    }
    painter.setPen(QColor(170, 170, 170));
    painter.drawText(QRectF(inner.left(), kMargin, inner.width(), kLegendHeight), Qt::AlignRight | Qt::AlignTop,
                     mLogarithmic ? tr("log counts") : tr("counts"));

    // One full value for all channels and both end columns keeps their heights comparable.
    const qint64 full = mLogarithmic ? mHistogram.bins.largest() : mHistogram.bins.scaleMax();
    // With nothing counted, the grid and legend stay and no flat lines are drawn.
    if (full == 0)
        return;
    const int channels = int(mHistogram.channels.size());
    // At either end a bar a channel, side by side.
    for (const auto &[column, bin] :
         {std::pair{blackColumn, RawEv::kBlackBin}, std::pair{whiteColumn, RawEv::kWhiteBin}}) {
        // Four channels share the 12 pixels as bars of 3 each.
        const double barWidth = column.width() / channels;
        for (int channel = 0; channel < channels; ++channel) {
            const double share = heightOf(mHistogram.bins.count(channel, bin), full);
            painter.fillRect(QRectF(column.left() + channel * barWidth, column.bottom() - share * column.height(),
                                    barWidth, share * column.height()),
                             channelColour(mHistogram.channels[channel]));
        }
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const double binWidth = plot.width() / RawEv::kEvBins;
    for (int channel = 0; channel < channels; ++channel) {
        // Starts and ends on the baseline. Each bin adds two points at its own height, its left
        // and right edges, so the joins between bins become the vertical steps.
        QPainterPath steps(QPointF(plot.left(), plot.bottom()));
        for (int bin = 0; bin < RawEv::kEvBins; ++bin) {
            const double y = plot.bottom()
                - heightOf(mHistogram.bins.count(channel, RawEv::kFirstEvBin + bin), full) * plot.height();
            steps.lineTo(plot.left() + bin * binWidth, y);
            steps.lineTo(plot.left() + (bin + 1) * binWidth, y);
        }
        steps.lineTo(plot.right(), plot.bottom());
        painter.setPen(QPen(channelColour(mHistogram.channels[channel]), 1.5));
        painter.drawPath(steps);
    }
}
