// Writes the fuzzer's seed corpus: the two cameras in both byte orders, other cameras and near
// misses, cut files, and the hostile files at seed size. Every seed stays well below the
// fuzzer's 64 KiB input limit, so camera files carry a 16 × 12 preview.

#include "tests/common/dngbuilder.h"
#include "tests/common/hostilefiles.h"

#include <QDir>

#include <cstdio>
#include <functional>

namespace {

QString folder;

void write(const QString &name, const QByteArray &bytes)
{
    writeFile(folder, name + ".dng", bytes);
}

QByteArray camera(QDataStream::ByteOrder order, const std::function<void(DngContents &)> &change = {})
{
    DngContents dng;
    dng.byteOrder = order;
    dng.preview = defaultPreview(16, 12);
    if (change)
        change(dng);
    return buildDng(dng);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    folder = QFile::decodeName(argv[1]);
    QDir().mkpath(folder);

    const struct
    {
        QDataStream::ByteOrder order;
        const char *suffix;
    } orders[] = {{QDataStream::LittleEndian, "-le"}, {QDataStream::BigEndian, "-be"}};

    for (const auto &[order, suffix] : orders) {
        write(QString("m9") + suffix, camera(order));
        write(QString("monochrom") + suffix,
              camera(order, [](DngContents &s) { s.model = QByteArray("M Monochrom"); }));
        write(QString("other-camera") + suffix, camera(order, [](DngContents &s) {
                  s.make = QByteArray("NIKON CORPORATION");
                  s.model = QByteArray("NIKON D800");
              }));
        write(QString("m9-without-maker-note") + suffix,
              camera(order, [](DngContents &s) { s.withMakerNote = false; }));
        write(QString("m9-model-trailing-blank") + suffix,
              camera(order, [](DngContents &s) { s.model = QByteArray("M9 Digital Camera "); }));
        // Raw data as the two bodies lay it out, small: 8 bits through a table in strips out
        // of order, and 16 bits of LinearRaw with black per position and a crop.
        write(QString("m9-raw") + suffix, camera(order, [](DngContents &s) {
                  RawContents raw;
                  raw.bitsPerSample = 8;
                  for (int code = 0; code < 256; ++code)
                      raw.table << quint16(code * code / 4);
                  raw.white = 16129;
                  raw.rowsPerStrip = 2;
                  raw.stripOrder = {2, 0, 1};
                  s.raw = raw;
              }));
        write(QString("monochrom-raw") + suffix, camera(order, [](DngContents &s) {
                  s.model = QByteArray("M Monochrom");
                  RawContents raw;
                  raw.photometric = 34892;
                  raw.cfaPattern = {};
                  raw.black = {60, 61, 62, 63};
                  raw.activeArea = QRect(1, 1, 6, 4);
                  raw.defaultCrop = QRect(1, 1, 4, 2);
                  s.raw = raw;
              }));
        for (const HostileFile &file : hostileFiles(order, HostileSize::Seed))
            write(QString(file.name).replace(' ', '-') + suffix, file.bytes);
    }

    // A raw strip cut off at the file's end, as the raw window shows what it holds.
    DngContents cut;
    cut.preview = defaultPreview(16, 12);
    cut.raw = RawContents();
    cut.raw->width = 16;
    cut.raw->height = 12;
    write("m9-raw-strip-cut", buildDngCutInRawStrip(cut, 7));

    const QByteArray m9 = camera(QDataStream::LittleEndian);
    for (int eighths : {1, 2, 4, 6, 7})
        write(QString("m9-cut-%1-of-8").arg(eighths), m9.left(m9.size() * eighths / 8));
    write("tiff-magic-43", QByteArray("II\x2b\0\x08\0\0\0", 8) + m9.mid(8));
    write("jpeg",
          QByteArray("\xff\xd8\xff\xe1\0\x10"
                     "Exif\0\0",
                     12)
              + m9);
    return 0;
}
