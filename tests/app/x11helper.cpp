// What the X server smoke test needs besides the viewer and xdotool:
//
//   vexamo_x11helper dng FOLDER       writes a camera file with the longest texts a camera
//                                     writes, and a camera-size raw image of the same
//                                     landscape, into FOLDER and prints its path
//   vexamo_x11helper grab WINDOW OUT  saves what the X server shows of the window (its id, as
//                                     xdotool prints it) as a PNG file

#include "tests/common/dngbuilder.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

namespace {

// A small landscape for the README's picture: sky, sun, hills and a lake.
QImage landscape()
{
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 150);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(250, 200, 140));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 236, 170));
    painter.drawEllipse(QPointF(230, 95), 22, 22);
    painter.setBrush(QColor(70, 110, 70));
    painter.drawEllipse(QRectF(-80, 120, 300, 120));
    painter.setBrush(QColor(45, 85, 55));
    painter.drawEllipse(QRectF(120, 130, 320, 110));
    QLinearGradient lake(0, 185, 0, 240);
    lake.setColorAt(0, QColor(90, 130, 180));
    lake.setColorAt(1, QColor(30, 60, 110));
    painter.setBrush(lake);
    painter.drawRect(0, 185, 320, 55);
    return image;
}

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
        dng.preview = landscape();
        dng.serialNumber = QByteArray("4312345");
        dng.lensType = (42 << 2) | 2; // Tri-Elmar-M 28-35-50mm f/4 ASPH. (at 35mm)
        dng.exposureProgram = 4;      // Tv [Shutter speed priority]
        setCameraSizeRaw(dng, dng.preview);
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
