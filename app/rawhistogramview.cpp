#include "app/rawhistogramview.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int kMargin = 6;
constexpr int kScaleHeight = 16; // the EV numbers under the plot
constexpr int kDarkStops = 8;

QColor channelColour(RawChannel channel)
{
    switch (channel) {
    case RawChannel::R: return QColor(230, 60, 60);
    case RawChannel::G1: return QColor(60, 200, 60);
    case RawChannel::G2: return QColor(150, 230, 90);
    case RawChannel::B: return QColor(80, 120, 255);
    case RawChannel::Gray: break;
    }
    return QColor(220, 220, 220);
}

} // namespace

RawHistogramView::RawHistogramView(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(240, 110);
}

void RawHistogramView::setHistogram(RawEvHistogram histogram)
{
    mHistogram = std::move(histogram);
    update();
}

void RawHistogramView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(32, 32, 32));
    const QRectF plot = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin - kScaleHeight);
    const auto xOf = [&plot](double ev) { return plot.left() + (ev + RawEv::kStops) / RawEv::kStops * plot.width(); };

    // Every 2 EV a line and its number; black at the left edge, dark at −8 EV, white at 0 EV.
    QFont small = font();
    small.setPixelSize(10);
    painter.setFont(small);
    for (int ev = -RawEv::kStops; ev <= 0; ev += 2) {
        painter.setPen(QColor(70, 70, 70));
        painter.drawLine(QPointF(xOf(ev), plot.top()), QPointF(xOf(ev), plot.bottom()));
        painter.setPen(QColor(170, 170, 170));
        const QRectF label(xOf(ev) - 20, plot.bottom() + 2, 40, kScaleHeight - 2);
        const QString text = ev == 0 ? QStringLiteral("white") : ev == -RawEv::kStops ? QStringLiteral("black") : QString::number(ev);
        const Qt::Alignment side = ev == 0 ? Qt::AlignRight : ev == -RawEv::kStops ? Qt::AlignLeft : Qt::AlignHCenter;
        painter.drawText(label.translated(ev == 0 ? -20 : ev == -RawEv::kStops ? 20 : 0, 0), side | Qt::AlignTop, text);
    }
    painter.setPen(QPen(QColor(120, 120, 200), 1, Qt::DashLine));
    painter.drawLine(QPointF(xOf(-kDarkStops), plot.top()), QPointF(xOf(-kDarkStops), plot.bottom()));
    painter.setPen(QPen(QColor(240, 240, 240), 2));
    painter.drawLine(QPointF(xOf(0), plot.top()), QPointF(xOf(0), plot.bottom()));
    painter.drawLine(QPointF(xOf(-RawEv::kStops), plot.top()), QPointF(xOf(-RawEv::kStops), plot.bottom()));

    const qint64 full = mHistogram.bins.scaleMax();
    if (full == 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const double binWidth = plot.width() / RawEv::kBins;
    for (int channel = 0; channel < mHistogram.channels.size(); ++channel) {
        QPainterPath steps(QPointF(plot.left(), plot.bottom()));
        for (int bin = 0; bin < RawEv::kBins; ++bin) {
            const double share = std::min(1.0, double(mHistogram.bins.count(channel, bin)) / double(full));
            const double y = plot.bottom() - share * plot.height();
            steps.lineTo(plot.left() + bin * binWidth, y);
            steps.lineTo(plot.left() + (bin + 1) * binWidth, y);
        }
        steps.lineTo(plot.right(), plot.bottom());
        painter.setPen(QPen(channelColour(mHistogram.channels[channel]), 1.5));
        painter.drawPath(steps);
    }
}
