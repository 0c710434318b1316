// Writes the corpus of bench/compare: full-size M9 and M Monochrom files (a 320 × 240 preview
// in IFD0 and a raw strip of about 18 MB behind SubIFDs, as the cameras write them), in both
// byte orders, each with its own shooting values.

#include "dngbuilder.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const int count = argc == 3 ? std::atoi(argv[2]) : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: %s FOLDER FILES_PER_CAMERA\n", argv[0]);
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
