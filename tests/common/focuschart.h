#pragma once

// Raw images for the focus measure and focus peaking: a chart of fine stripes over a smooth sky,
// sharp or smoothed, with or without the noise of the photosites, as an 8-bit M9 file (or an M
// Monochrom's) records it: value = code² / 4, white 16129.

#include "tests/common/dngbuilder.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace FocusChart {

constexpr int kWidth = 512;
constexpr int kHeight = 384;
// The chart fills the rows above this one, the sky those from it on.
constexpr int kSkyTop = 192;

// A scene of linear levels 0 to 1, a value a photosite.
using Scene = std::vector<float>;

// Stripes 2 photosites wide (4 from one to the next) on the left, 8 wide on the right, above a sky
// that brightens from 0.3 to 0.6 towards the bottom.
inline Scene chart()
{
    Scene scene(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            float level;
            if (y >= kSkyTop)
                level = 0.3f + 0.3f * float(y - kSkyTop) / float(kHeight - kSkyTop);
            else if (x < kWidth / 2)
                level = (x / 2) % 2 ? 0.1f : 0.7f;
            else
                level = (y / 8) % 2 ? 0.1f : 0.7f;
            scene[size_t(y) * kWidth + size_t(x)] = level;
        }
    }
    return scene;
}

// The scene smoothed by three box blurs of radius each way (about a Gaussian of radius · 1.2).
inline Scene smoothed(Scene scene, int radius, int width = kWidth, int height = kHeight)
{
    if (radius == 0)
        return scene;
    Scene out(scene.size());
    for (int pass = 0; pass < 6; ++pass) {
        const bool across = pass % 2 == 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                float sum = 0;
                for (int d = -radius; d <= radius; ++d) {
                    const int sx = across ? std::clamp(x + d, 0, width - 1) : x;
                    const int sy = across ? y : std::clamp(y + d, 0, height - 1);
                    sum += scene[size_t(sy) * size_t(width) + size_t(sx)];
                }
                out[size_t(y) * size_t(width) + size_t(x)] = sum / float(2 * radius + 1);
            }
        }
        std::swap(scene, out);
    }
    return scene;
}

// The photosites of a scene (RGGB, red and blue seeing less, or a sensor without colour
// filter), with photon noise of the given share at full scale where noise > 0.
inline RawContents photosites(const Scene &scene, bool mono, double noise = 0, quint32 seed = 1, int width = kWidth,
                              int height = kHeight)
{
    RawContents raw;
    raw.width = width;
    raw.height = height;
    raw.bitsPerSample = 8;
    raw.white = 16129;
    if (mono) {
        raw.photometric = 34892;
        raw.cfaPattern.clear();
    }
    for (int code = 0; code < 256; ++code)
        raw.table << quint16(code * code / 4);
    QRandomGenerator random(seed);
    const double sensitivity[3] = {0.5, 1, 0.66};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int colour = mono ? 1 : (y & 1) + (x & 1);
            double linear = scene[size_t(y) * size_t(width) + size_t(x)] * sensitivity[colour];
            if (noise > 0) {
                // Box–Muller: a normal deviate, scaled as photon noise grows with the level.
                const double u = std::max(random.generateDouble(), 1e-12);
                const double v = random.generateDouble();
                linear
                    += noise * std::sqrt(std::max(linear, 0.01)) * std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
            }
            raw.codes << quint16(std::clamp(std::round(2 * std::sqrt(std::max(linear, 0.0) * 16129)), 0.0, 254.0));
        }
    }
    return raw;
}

inline QByteArray file(const RawContents &raw)
{
    DngContents dng;
    dng.preview = defaultPreview(16, 12);
    dng.raw = raw;
    return buildDng(dng);
}

} // namespace FocusChart
