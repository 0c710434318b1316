// The preview's distribution counted and drawn as the window and the report draw it, the
// input's bytes taken as the red, green and blue bytes of the preview's pixels. Apart from
// fuzz_reader.cpp so that the reading path is fuzzed at its own pace: drawing the picture
// costs as much as reading a camera file, and what it draws depends on the counts alone,
// which any bytes give. Built with libFuzzer as vexamo_fuzz_histogram, and without it as
// vexamo_fuzz_histogram_replay.

#include "inspect/histogram.h"

#include <QImage>

#include <cstddef>
#include <cstdint>

namespace {

constexpr int kBytesPerPixel = 3;

// Keeps the results alive so that no call is optimised away.
qsizetype sink = 0;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One row of pixels, as many as the input holds whole; none makes a null image.
    const int pixels = int(size / kBytesPerPixel);
    QImage preview(pixels, pixels > 0 ? 1 : 0, QImage::Format_RGB32);
    auto *row = reinterpret_cast<QRgb *>(preview.bits());
    for (int i = 0; i < pixels; ++i, data += kBytesPerPixel)
        row[i] = qRgb(data[0], data[1], data[2]);
    const Histogram distribution = countRgbLevels(preview);
    const QImage picture = drawRgbHistogram(distribution);
    sink += picture.width() + distribution.scaleMax();
    return 0;
}
