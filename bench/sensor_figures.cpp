// How well the sensor check finds spots, per radius and contrast, on camera-size flat frames
// made as the tests make them (the fall-off, the photon noise of ISO 160): for each radius,
// frames of several seeds with dust spots and bright rings of every contrast at random places;
// then clean frames for the false spots, and dark frames for the hot photosites. Prints the
// table for docs/vexamo-info.md.
//
//     vexamo_sensor_figures [SEEDS]      # default 2

#include "raw/sensorcheck.h"
#include "tests/common/sensorframes.h"

#include <QCoreApplication>

#include <cstdio>
#include <map>

namespace {

constexpr int kRadii[] = {6, 12, 24, 40, 60};
constexpr double kContrasts[] = {0.02, 0.03, 0.05, 0.1, 0.2};
// Spots of each contrast in a frame: dust and rings in turn.
constexpr int kCopies = 4;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int seeds = argc > 1 ? std::max(1, atoi(argv[1])) : 2;
    std::map<std::pair<int, double>, std::pair<int, int>> found; // (radius, contrast): found, made
    int falseInSpotted = 0;
    int spottedFrames = 0;
    QList<double> contrasts;
    for (int copy = 0; copy < kCopies; ++copy) {
        for (const double contrast : kContrasts)
            contrasts << contrast;
    }
    for (const int radius : kRadii) {
        for (int seed = 1; seed <= seeds; ++seed) {
            SensorFrames::Frame frame;
            frame.seed = quint32(seed * 100 + radius);
            frame.spots = SensorFrames::randomSpots(frame.width, frame.height, frame.seed, {radius}, contrasts);
            const SensorCheck check = SensorFrames::checked(SensorFrames::flat(frame));
            ++spottedFrames;
            for (const SensorFrames::Spot &spot : frame.spots) {
                auto &[hits, made] = found[{radius, spot.contrast}];
                ++made;
                hits += std::any_of(check.spots.cbegin(), check.spots.cend(), [&](const SensorSpot &s) {
                    return SensorFrames::placed(s, spot) && (s.kind == SensorSpotKind::Bright) == spot.bright;
                });
            }
            for (const SensorSpot &s : check.spots) {
                falseInSpotted
                    += std::none_of(frame.spots.cbegin(), frame.spots.cend(),
                                    [&](const SensorFrames::Spot &spot) { return SensorFrames::placed(s, spot); });
            }
        }
    }
    std::printf("| radius | 2 %% | 3 %% | 5 %% | 10 %% | 20 %% |\n|---|---|---|---|---|---|\n");
    for (const int radius : kRadii) {
        std::printf("| %d |", radius);
        for (const double contrast : kContrasts) {
            const auto &[hits, made] = found[{radius, contrast}];
            std::printf(" %d of %d |", hits, made);
        }
        std::printf("\n");
    }
    int falseInClean = 0;
    int worstClean = 0;
    for (int seed = 1; seed <= 2 * seeds; ++seed) {
        SensorFrames::Frame frame;
        frame.seed = quint32(9000 + seed);
        const int spots = int(SensorFrames::checked(SensorFrames::flat(frame)).spots.size());
        falseInClean += spots;
        worstClean = std::max(worstClean, spots);
    }
    int hotFound = 0;
    int hotMade = 0;
    int hotFalse = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
        QRandomGenerator random{quint32(seed)};
        QList<QPair<QPoint, quint16>> hot;
        for (int i = 0; i < 200; ++i)
            hot.append({QPoint(random.bounded(SensorFrames::kCameraWidth), random.bounded(SensorFrames::kCameraHeight)),
                        quint16(random.bounded(20, 256))});
        const SensorCheck check = SensorFrames::checked(
            SensorFrames::dark(SensorFrames::kCameraWidth, SensorFrames::kCameraHeight, quint32(seed), hot));
        QSet<QPair<int, int>> made;
        for (const auto &[position, code] : hot)
            made.insert({position.x(), position.y()});
        hotMade += int(made.size());
        for (const HotPhotosite &h : check.hot) {
            const bool real = made.contains({h.position.x(), h.position.y()});
            hotFound += real;
            hotFalse += !real;
        }
    }
    std::printf("\nfalse spots: %d in %d spotted frames; %d in %d clean frames (at most %d in one)\n", falseInSpotted,
                spottedFrames, falseInClean, 2 * seeds, worstClean);
    std::printf("hot photosites: %d of %d found, %d false, in %d dark frames\n", hotFound, hotMade, hotFalse, seeds);
    return 0;
}
