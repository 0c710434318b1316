// What the X server smoke test needs besides the viewer and xdotool:
//
//   vexamo_x11helper dng FOLDER       writes a camera file with the longest texts a camera
//                                     writes, and a camera-size raw image of the same
//                                     landscape, into FOLDER and prints its path
//   vexamo_x11helper card FOLDER      writes eleven more camera files beside it, each its own
//                                     landscape (two of them upright), some with a sidecar
//                                     verdict, for the picture of the card view
//   vexamo_x11helper grab WINDOW OUT  saves what the X server shows of the window (its id, as
//                                     xdotool prints it) as a PNG file

#include "tests/common/dngbuilder.h"
#include "tests/common/sensorframes.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

namespace {

// A small landscape for the README's picture: sky, sun, hills and a lake; variant moves the
// sun and changes the light.
QImage landscape(int variant = 0)
{
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 150);
    sky.setColorAt(0, QColor::fromHsv((215 + 23 * variant) % 360, 180, 170));
    sky.setColorAt(1, QColor::fromHsv((30 + 11 * variant) % 360, 110, 250));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 236, 170));
    painter.drawEllipse(QPointF(230 - 17 * variant, 95 + 5 * (variant % 3)), 22, 22);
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

// A sidecar as a program that rates files writes it: a rating and a label.
QByteArray sidecar(int rating, const char *label)
{
    return QByteArray(
               "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
               "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
               "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='")
        + QByteArray::number(rating) + "' xmp:Label='" + label + "'/></rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>\n";
}

void writeCard(const QString &folder)
{
    const struct
    {
        int rating;
        const char *label;
    } verdicts[] = {{3, ""}, {0, ""},  {-1, ""},   {5, "Green"}, {0, ""},    {2, "Yellow"},
                    {0, ""}, {-1, ""}, {4, "Red"}, {0, ""},      {1, "Blue"}};
    for (int i = 0; i < 11; ++i) {
        DngContents dng;
        dng.preview = landscape(i + 1);
        dng.lensType = (4 * (24 + i % 5)) | 1;
        dng.imageUniqueID
            = QByteArray("000000000000000000000000000") + QByteArray::number(0x11A2 + i, 16).rightJustified(5, '0');
        if (i == 3 || i == 8)
            dng.orientation = i == 3 ? 8 : 6;
        // Every other scene is lit so that its highlights clip.
        QImage scene = dng.preview;
        if (i % 2 == 0)
            scene.fill(QColor(255, 255, 255));
        setCameraSizeRaw(dng, scene);
        const QString name = QStringLiteral("L%1.DNG").arg(1000418 + i);
        writeFile(folder, name, buildDng(dng));
        if (verdicts[i].rating != 0 || *verdicts[i].label)
            writeFile(folder, name + QStringLiteral(".xmp"), sidecar(verdicts[i].rating, verdicts[i].label));
    }
}

// A flat frame of a white wall at f/16, as a sensor check takes it: the lens's fall-off, the
// photon noise of ISO 160, three dust spots and two bright rings (the corrosion sign).
void writeFlatFrame(const QString &folder)
{
    SensorFrames::Frame frame;
    frame.spots = {{{1200, 900}, 40, 0.12, false},
                   {{3600, 700}, 24, 0.08, false},
                   {{2400, 2500}, 60, 0.06, false},
                   {{4400, 2200}, 30, 0.15, true},
                   {{800, 2800}, 18, 0.2, true}};
    DngContents dng;
    dng.raw = SensorFrames::flat(frame);
    // The M9's own white balance, so that the wall shows white as the camera would show it.
    dng.asShotNeutral = {{1, 2}, {1, 1}, {2, 3}};
    writeFile(folder, QStringLiteral("L1000999.DNG"), buildDng(dng));
}

int usage()
{
    std::fprintf(stderr, "usage: vexamo_x11helper dng FOLDER | card FOLDER | flat FOLDER | grab WINDOW OUT.png\n");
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
        dng.exposureProgram = 4; // Tv [Shutter speed priority]
        setCameraSizeRaw(dng, dng.preview);
        const QString path = writeFile(arguments.at(2), QStringLiteral("L1000417.DNG"), buildDng(dng));
        std::printf("%s\n", qPrintable(path));
        return path.isEmpty() ? 1 : 0;
    }
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("card")) {
        writeCard(arguments.at(2));
        return 0;
    }
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("flat")) {
        writeFlatFrame(arguments.at(2));
        return 0;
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
