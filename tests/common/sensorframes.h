#pragma once

// Frames for the sensor check, as an 8-bit M9 records them (value = code² / 4, white 16129):
// a flat frame of an even wall with the lens's fall-off (30 % to the corners), the photon noise
// of ISO 160, dust spots and bright rings at chosen places; a dark frame with hot photosites.

#include "raw/sensorcheck.h"
#include "tests/common/dngbuilder.h"

#include <QBuffer>
#include <QList>
#include <QPoint>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace SensorFrames {

constexpr int kCameraWidth = 5216;
constexpr int kCameraHeight = 3472;
constexpr quint32 kWhite = 16129;
// The M9's sensor at ISO 160 collects about this many electrons a value (a full well of some
// 50 000): the photon noise of a value v is √(v / kElectronsPerValue) · … in values.
constexpr double kElectronsPerValue = 3;
constexpr double kFallOff = 0.3;
// The wall's level at the centre, as a share of white: about 1.5 EV under it.
constexpr double kLevel = 0.35;

struct Spot
{
    QPoint centre;
    int radius;
    double contrast; // 0.03 for 3 %
    bool bright; // a bright ring; else a dust spot
};

struct Frame
{
    int width = kCameraWidth;
    int height = kCameraHeight;
    quint32 seed = 1;
    QList<Spot> spots;
    double level = kLevel;
    bool monochrome = false;
};

// A spot's effect at distance d from its centre, as a factor of the wall's level: a dust spot
// full within half its radius and fading to nothing at its rim; a ring full at 80 % of it.
inline double spotFactor(const Spot &spot, double d)
{
    const double t = d / spot.radius;
    if (t >= 1)
        return 1;
    if (spot.bright) {
        constexpr double kInner = 0.6;
        return t <= kInner ? 1 : 1 + spot.contrast * std::sin(M_PI * (t - kInner) / (1 - kInner));
    }
    const double depth = t <= 0.5 ? 1 : 0.5 * (1 + std::cos(M_PI * (t - 0.5) / 0.5));
    return 1 - spot.contrast * depth;
}

// A normal number from the generator (Box–Muller).
inline double normal(QRandomGenerator &random)
{
    const double u = std::max(random.generateDouble(), 1e-300);
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * random.generateDouble());
}

inline RawContents baseRaw(int width, int height, bool monochrome)
{
    RawContents raw;
    raw.width = width;
    raw.height = height;
    raw.bitsPerSample = 8;
    raw.white = kWhite;
    for (int code = 0; code < 256; ++code)
        raw.table << quint16(code * code / 4);
    if (monochrome) {
        raw.photometric = 34892;
        raw.cfaPattern.clear();
    }
    return raw;
}

inline quint16 codeOf(double value)
{
    return quint16(std::clamp(std::round(2 * std::sqrt(std::max(value, 0.0))), 0.0, 255.0));
}

inline RawContents flat(const Frame &frame)
{
    RawContents raw = baseRaw(frame.width, frame.height, frame.monochrome);
    QRandomGenerator random(frame.seed);
    // The camera's white balance: red and blue photosites see less of a neutral wall.
    const double sensitivity[3] = {0.5, 1, 0.66};
    const double cx = frame.width / 2.0;
    const double cy = frame.height / 2.0;
    const double corner2 = cx * cx + cy * cy;
    raw.codes.resize(qsizetype(frame.width) * frame.height);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const int colour = frame.monochrome ? 1 : (y & 1) + (x & 1);
            const double r2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / corner2;
            double value = frame.level * kWhite * sensitivity[colour] * (1 - kFallOff * r2);
            for (const Spot &spot : frame.spots) {
                const double dx = x - spot.centre.x();
                const double dy = y - spot.centre.y();
                if (std::abs(dx) < spot.radius && std::abs(dy) < spot.radius)
                    value *= spotFactor(spot, std::hypot(dx, dy));
            }
            value += std::sqrt(value / kElectronsPerValue) * normal(random);
            raw.codes[qsizetype(y) * frame.width + x] = codeOf(value);
        }
    }
    return raw;
}

// Spots of the given radii and contrasts, every pair of them once, dust and rings in turn, at
// random places that keep clear of the edges and of each other.
inline QList<Spot> randomSpots(int width, int height, quint32 seed, const QList<int> &radii,
                               const QList<double> &contrasts)
{
    QRandomGenerator random(seed);
    QList<Spot> spots;
    constexpr int kMargin = 16;
    for (const int radius : radii) {
        for (const double contrast : contrasts) {
            for (int attempt = 0; attempt < 1000; ++attempt) {
                const QPoint centre(random.bounded(radius + kMargin, width - radius - kMargin),
                                    random.bounded(radius + kMargin, height - radius - kMargin));
                const bool clear = std::all_of(spots.cbegin(), spots.cend(), [&](const Spot &other) {
                    return std::hypot(centre.x() - other.centre.x(), centre.y() - other.centre.y())
                        > 2 * (radius + other.radius) + kMargin;
                });
                if (clear) {
                    spots.append({centre, radius, contrast, spots.size() % 2 == 1});
                    break;
                }
            }
        }
    }
    return spots;
}

// The lens cap on: codes around 3 (values about 2) with a code's noise, and the hot photosites
// at the values given.
inline RawContents dark(int width, int height, quint32 seed, const QList<QPair<QPoint, quint16>> &hot)
{
    RawContents raw = baseRaw(width, height, false);
    QRandomGenerator random(seed);
    raw.codes.resize(qsizetype(width) * height);
    for (quint16 &code : raw.codes)
        code = quint16(std::clamp(std::lround(3 + normal(random)), 0L, 8L));
    for (const auto &[position, code] : hot)
        raw.codes[qsizetype(position.y()) * width + position.x()] = code;
    return raw;
}

inline QByteArray file(const RawContents &raw)
{
    DngContents dng;
    dng.raw = raw;
    return buildDng(dng);
}

// The sensor check of a camera file holding raw.
inline SensorCheck checked(const RawContents &raw)
{
    QByteArray bytes = file(raw);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return checkSensor(&buffer);
}

// Whether a spot found lies within the radius of the spot made.
inline bool placed(const SensorSpot &found, const Spot &spot)
{
    return std::hypot(found.centre.x() - spot.centre.x(), found.centre.y() - spot.centre.y()) <= spot.radius;
}

} // namespace SensorFrames
