// What the X server smoke test needs besides the viewer and xdotool:
//
//   vexamo_x11helper dng FOLDER       writes a camera file with the longest texts a camera
//                                     writes into FOLDER and prints its path
//   vexamo_x11helper grab WINDOW OUT  saves what the X server shows of the window (its id, as
//                                     xdotool prints it) as a PNG file

#include "dngbuilder.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: vexamo_x11helper dng FOLDER | grab WINDOW OUT.png\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("dng")) {
        DngContents dng;
        dng.serialNumber = QByteArray("4312345");
        dng.lensType = (42 << 2) | 2; // Tri-Elmar-M 28-35-50mm f/4 ASPH. (at 35mm)
        dng.exposureProgram = 4;      // Tv [Shutter speed priority]
        const QString path = writeFile(arguments.at(2), QStringLiteral("L1000417.DNG"), buildDng(dng));
        std::printf("%s\n", qPrintable(path));
        return path.isEmpty() ? 1 : 0;
    }
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("grab")) {
        bool ok = false;
        const WId window = arguments.at(2).toULongLong(&ok, 0);
        if (!ok)
            return usage();
        const QPixmap shown = QGuiApplication::primaryScreen()->grabWindow(window);
        return !shown.isNull() && shown.save(arguments.at(3), "png") ? 0 : 1;
    }
    return usage();
}
