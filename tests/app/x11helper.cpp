// What the X server smoke test needs besides the viewer and xdotool:
//
//   vexamo_x11helper dng FOLDER       writes a camera file with the longest texts a camera
//                                     writes, and a camera-size raw image of the same
//                                     landscape, into FOLDER and prints its path
//   vexamo_x11helper grab WINDOW OUT  saves what the X server shows of the window (its id, as
//                                     xdotool prints it) as a PNG file

#include "dngbuilder.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <cmath>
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

// The landscape as an M9 records it: 5216 × 3472 photosites, RGGB, 8-bit codes through the
// camera's table (value = code² / 4, white 16129), the sun clipped, the lake's depth dark.
RawContents cameraRaw(const QImage &scene)
{
    constexpr int kWidth = 5216;
    constexpr int kHeight = 3472;
    RawContents raw;
    raw.width = kWidth;
    raw.height = kHeight;
    raw.bitsPerSample = 8;
    raw.white = 16129;
    for (int code = 0; code < 256; ++code)
        raw.table << quint16(code * code / 4);
    const QImage blocks = scene.scaled(kWidth / 2, kHeight / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The camera's white balance: red and blue photosites see less of a neutral scene.
    const double sensitivity[3] = {0.5, 1, 0.66};
    raw.codes.reserve(qsizetype(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(blocks.constScanLine(y / 2));
        for (int x = 0; x < kWidth; ++x) {
            const QRgb pixel = line[x / 2];
            const int colour = (y & 1) + (x & 1); // 0 red, 1 green, 2 blue
            const int level = colour == 0 ? qRed(pixel) : colour == 1 ? qGreen(pixel) : qBlue(pixel);
            const double linear = std::pow(level / 255.0, 2.2) * sensitivity[colour] * 1.6;
            raw.codes << quint16(std::min(254.0, std::round(2 * std::sqrt(linear * 16129))));
        }
    }
    return raw;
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
        dng.raw = cameraRaw(dng.preview);
        dng.colorMatrix1 = {{836, 1000}, {-266, 1000}, {-107, 1000}, {-356, 1000}, {1173, 1000},
                            {215, 1000}, {-19, 1000}, {123, 1000}, {803, 1000}};
        dng.asShotNeutral = {{1, 2}, {1, 1}, {2, 3}};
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
