// Writes the corpora of bench/compare and bench/compare-raw: full-size M9 and M Monochrom files
// (a 320 × 240 preview in IFD0 and a raw strip of about 18 MB behind SubIFDs, as the cameras
// write them), in both byte orders, each with its own shooting values. With "raw", the strip
// holds raw data laid out as the cameras lay it out (5216 × 3472 photosites of 8 bits through a
// 256-entry linearization table, white 16129): a scene of gradients with a clipped patch,
// different in every file; without it, bytes that only take the strip's room.

#include "tests/common/dngbuilder.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWidth = 5216;
constexpr int kHeight = 3472;
constexpr quint32 kWhite = 16129;

RawContents rawScene(int seed, bool monochrom)
{
    RawContents raw;
    raw.width = kWidth;
    raw.height = kHeight;
    raw.bitsPerSample = 8;
    for (int code = 0; code < 256; ++code)
        raw.table << quint16(code * code / 4);
    raw.white = kWhite;
    if (monochrom) {
        raw.photometric = 34892;
        raw.cfaPattern = {};
    }
    raw.codes.resize(qsizetype(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool sun = qAbs(x - 800 - 40 * seed) < 120 && qAbs(y - 600) < 120;
            const int code = sun ? 255 : (x / 23 + y / 17 + 7 * seed + (x ^ y) % 5) % 250;
            raw.codes[qsizetype(y) * kWidth + x] = quint16(code);
        }
    }
    return raw;
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc >= 3 ? std::atoi(argv[2]) : 0;
    const bool withRaw = argc == 4 && std::strcmp(argv[3], "raw") == 0;
    if (count <= 0 || argc > 4 || (argc == 4 && !withRaw)) {
        std::fprintf(stderr, "usage: %s FOLDER FILES_PER_CAMERA [raw]\n", argv[0]);
        return 2;
    }
    const QString folder = QFile::decodeName(argv[1]);
    QDir().mkpath(folder);

    const struct {
        const char *model;
        const char *prefix;
    } cameras[] = {{"M9 Digital Camera", "m9"}, {"M Monochrom", "mm"}};

    for (const auto &camera : cameras) {
        for (int i = 0; i < count; ++i) {
            DngContents dng;
            dng.model = QByteArray(camera.model);
            dng.byteOrder = i % 2 ? QDataStream::BigEndian : QDataStream::LittleEndian;
            if (withRaw)
                dng.raw = rawScene(i, std::strcmp(camera.prefix, "mm") == 0);
            else
                dng.rawStripBytes = 18'000'000;
            dng.iso = quint16(160 << (i % 5));
            dng.exposureTime = qMakePair(1u, 125u << (i % 4));
            dng.lensType = 4 * (24 + i % 29) + 1 + i % 3;
            dng.serialNumber = QByteArray::number(4700000 + i);
            writeFile(folder, QStringLiteral("%1-%2.dng").arg(camera.prefix).arg(i, 3, 10, QLatin1Char('0')),
                      buildDng(dng));
        }
    }
    return 0;
}
