// Gives a file N verdicts in a row, as N culling keys would, each written to its XMP sidecar
// and renamed in place: bench/compare-sidecar times it beside ExifTool and exiv2. A file
// without a sidecar gets darktable's first. With --floor, the sidecar's bytes as they are are
// written N times the same way, without the XMP toolkit: what no verdict can take less than.
//
//   vexamo_sidecar_keys [--floor] DNG N

#include "sidecar/sidecarfile.h"
#include "sidecar/verdict.h"

#include "tests/common/xmpsidecars.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const bool floor = argc == 4 && argv[1] == QByteArrayLiteral("--floor");
    if (argc != 3 && !floor) {
        std::fputs("usage: vexamo_sidecar_keys [--floor] DNG N\n", stderr);
        return 2;
    }
    const QString dng = QFile::decodeName(argv[argc - 2]);
    const int keys = std::atoi(argv[argc - 1]);
    QFile sidecar(sidecarPathFor(dng, SidecarName::DngXmp));
    if (!sidecar.exists()
        && (!sidecar.open(QIODevice::WriteOnly) || sidecar.write(kDarktableSidecar) != kDarktableSidecar.size()))
        return 1;
    sidecar.close();
    if (floor) {
        const SidecarBytes bytes = readSidecarBytes(QFile::encodeName(sidecar.fileName()));
        for (int key = 0; key < keys; ++key) {
            ReplacementFile replacement(QFile::encodeName(sidecar.fileName()));
            QString error;
            if (!replacement.write(bytes.bytes, bytes, &error) || !replacement.commit(&error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            settleReplacement(QFile::encodeName(sidecar.fileName()));
        }
        return 0;
    }
    for (int key = 0; key < keys; ++key) {
        const VerdictWrite written = writeVerdict(dng, Verdict{key % kMaxRating + 1, QString()}, SidecarName::DngXmp);
        if (!written.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(written.error));
            return 1;
        }
    }
    return 0;
}
