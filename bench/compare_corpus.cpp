// Writes the corpora of bench/compare, bench/compare-raw and bench/card/run: full-size M9 and
// M Monochrom files (a 320 × 240 preview in IFD0 and a raw strip of about 18 MB behind SubIFDs,
// as the cameras write them), in both byte orders, each with its own shooting values. With a
// raw layout the strip holds raw data: a scene of gradients with a clipped patch, different in
// every file; without one, bytes that only take the strip's room. The layouts:
//   raw           as the cameras lay it out: 5216 × 3472 photosites of 8 bits through a
//                 256-entry linearization table, white 16129, in one strip
//   raw16         the same photosites in 16 bits, no table, white 16383, in one strip
//   raw16-rows    the same with a strip for every row
//   raw16-strips  the same in strips of 16 rows
// The preview all files hold is also written as preview.png, for bench/thumbnailer/run.

#include "tests/common/dngbuilder.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWidth = 5216;
constexpr int kHeight = 3472;
constexpr quint32 kWhite = 16129;

constexpr quint32 kWhite16 = 16383;
constexpr int kRowsPerStripOfStrips = 16;

enum class Layout { None, Eight, Sixteen, SixteenRows, SixteenStrips };

const struct
{
    const char *name;
    Layout layout;
} kLayouts[] = {{"raw", Layout::Eight},
                {"raw16", Layout::Sixteen},
                {"raw16-rows", Layout::SixteenRows},
                {"raw16-strips", Layout::SixteenStrips}};

RawContents rawScene(int seed, bool monochrom, Layout layout)
{
    RawContents raw;
    raw.width = kWidth;
    raw.height = kHeight;
    const bool eight = layout == Layout::Eight;
    raw.bitsPerSample = eight ? 8 : 16;
    if (eight) {
        for (int code = 0; code < 256; ++code)
            raw.table << quint16(code * code / 4);
    }
    raw.white = eight ? kWhite : kWhite16;
    if (monochrom) {
        raw.photometric = 34892;
        raw.cfaPattern = {};
    }
    if (layout == Layout::SixteenRows)
        raw.rowsPerStrip = 1;
    if (layout == Layout::SixteenStrips)
        raw.rowsPerStrip = kRowsPerStripOfStrips;
    raw.codes.resize(qsizetype(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool sun = qAbs(x - 800 - 40 * seed) < 120 && qAbs(y - 600) < 120;
            const int code = eight ? (sun ? 255 : (x / 23 + y / 17 + 7 * seed + (x ^ y) % 5) % 250)
                                   : (sun ? int(kWhite16) : (x * 2 + y * 3 + 97 * seed + (x ^ y) % 37) % 16000);
            raw.codes[qsizetype(y) * kWidth + x] = quint16(code);
        }
    }
    return raw;
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc >= 3 ? std::atoi(argv[2]) : 0;
    Layout layout = Layout::None;
    for (const auto &known : kLayouts) {
        if (argc == 4 && std::strcmp(argv[3], known.name) == 0)
            layout = known.layout;
    }
    if (count <= 0 || argc > 4 || (argc == 4 && layout == Layout::None)) {
        std::fprintf(stderr, "usage: %s FOLDER FILES_PER_CAMERA [raw | raw16 | raw16-rows | raw16-strips]\n", argv[0]);
        return 2;
    }
    const QString folder = QFile::decodeName(argv[1]);
    QDir().mkpath(folder);

    const struct
    {
        const char *model;
        const char *prefix;
    } cameras[] = {{"M9 Digital Camera", "m9"}, {"M Monochrom", "mm"}};

    for (const auto &camera : cameras) {
        for (int i = 0; i < count; ++i) {
            DngContents dng;
            dng.model = QByteArray(camera.model);
            dng.byteOrder = i % 2 ? QDataStream::BigEndian : QDataStream::LittleEndian;
            if (layout != Layout::None)
                dng.raw = rawScene(i, std::strcmp(camera.prefix, "mm") == 0, layout);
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
    return defaultPreview().save(QDir(folder).filePath(QStringLiteral("preview.png"))) ? 0 : 1;
}
