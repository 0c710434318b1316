#include "inspect/histogram.h"
#include "inspect/widgets/tmygraphicspixmapitem.h"

#include "tests/common/dngbuilder.h"

#include <QGraphicsSceneHoverEvent>
#include <QPixmap>
#include <benchmark/benchmark.h>

namespace {

// Hands hover moves to the item the way its scene does.
class HoverProbe : public TMyGraphicsPixmapItem
{
public:
    using TMyGraphicsPixmapItem::TMyGraphicsPixmapItem;
    void move(QGraphicsSceneHoverEvent *event) { hoverMoveEvent(event); }
};

// One hover move over a 320 × 240 preview: the pixel lookup and the signal to the readout.
void BM_HoverLookup(benchmark::State &state)
{
    HoverProbe item(QPixmap::fromImage(defaultPreview()));
    QRgb last = 0;
    QObject::connect(&item, &TMyGraphicsPixmapItem::rgbValueChanged, [&last](QPointF, QRgb rgb) { last = rgb; });
    QGraphicsSceneHoverEvent event(QEvent::GraphicsSceneHoverMove);
    int step = 0;
    for (auto _ : state) {
        event.setPos(QPointF(step % 320 + 0.5, step % 240 + 0.5));
        item.move(&event);
        benchmark::DoNotOptimize(last);
        ++step;
    }
}
BENCHMARK(BM_HoverLookup);

// The whole distribution of one file: the preview counted, its picture drawn.
void BM_RgbDistribution(benchmark::State &state)
{
    const QImage preview = defaultPreview();
    for (auto _ : state) {
        const QImage picture = drawRgbHistogram(countRgbLevels(preview));
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_RgbDistribution)->Unit(benchmark::kMicrosecond);

} // namespace
