// How the window draws its texts: the fonts of its form away from macOS, and value labels
// that show a text whole or, when it cannot fit, cut short with "…" and whole in the tooltip.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "reader/paneltexts.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QSet>
#include <QTextDocument>

namespace {

// The labels whose texts come from the file.
// clang-format off
const char *const valueLabels[] = {
    "lblCamera", "lblSerial", "lblFirmware", "lblFileName", "lblDateTime", "lblISO",
    "lblExpTime", "lblApprAperture", "lblMetering", "lblExpProgram", "lblExpCorrection",
    "lblFrameSelector", "lblFocalLength", "lblLens", "lblMeasuredLV", "lblSensorBrightness",
    "lblSensorTemperature", "lblShutterID",
};
// clang-format on

#ifndef Q_OS_MACOS
// The form was drawn with the fonts of macOS, where a point is a pixel. Elsewhere its look is
// kept with fonts every Debian desktop has (fonts-dejavu-core, fonts-dejavu-extra) at the
// form's sizes in pixels, so that the texts keep the size of their fixed labels whatever the
// screen's resolution or the desktop's font. The panel uses the condensed cut: the longest
// lens name of the catalogue fits beside its caption.
const QString windowFamily = QStringLiteral("DejaVu Sans");
const QString panelFamily = QStringLiteral("DejaVu Sans Condensed");
constexpr int windowPixels = 12;
constexpr int panelPixels = 11;

struct LabelFont
{
    const char *label;
    const QString &family;
    int pixels;
    bool bold;
};

const LabelFont labelFonts[] = {
    {"lblCamera", windowFamily, 12, true},
    {"lbl_4", windowFamily, 11, false},
    {"lblSerial", windowFamily, 11, false},
    {"lbl5", windowFamily, 11, false},
    {"lblFirmware", windowFamily, 11, false},
    // The panel's smaller texts.
    {"label_3", panelFamily, 10, false},
    {"label_4", panelFamily, 10, false},
    {"lblShutterID", panelFamily, 10, true},
};

QFont pixelFont(const QString &family, int pixels, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}
#endif

} // namespace

void MainWindow::setUpTexts()
{
#ifndef Q_OS_MACOS
    ui->centralwidget->setFont(pixelFont(windowFamily, windowPixels));
    ui->frame_2->setFont(pixelFont(panelFamily, panelPixels));
    for (const LabelFont &entry : labelFonts)
        findChild<QLabel *>(QLatin1String(entry.label))->setFont(pixelFont(entry.family, entry.pixels, entry.bold));
#endif
    // A value beside its caption takes the room the caption leaves in the row, and no more:
    // a text too long for it is cut short by showTexts rather than pushing the caption aside.
    // A label's own style sheet would reach its tooltip too, and the header's light grey is
    // unreadable on the tooltip's pale ground: eventFilter shows those labels' tooltips.
    for (const char *name : valueLabels) {
        QLabel *label = findChild<QLabel *>(QLatin1String(name));
        label->setMinimumWidth(1);
        if (!label->styleSheet().isEmpty())
            label->installEventFilter(this);
    }
}

void MainWindow::showTexts(const QList<PanelLine> &lines)
{
    // Every text first, each shown as it stands even where it looks like markup; then each
    // frame laid out once, also before the window is first shown, for the room its rows give.
    QList<QPair<QLabel *, QString>> shown;
    QSet<QLayout *> layouts;
    for (const PanelLine &line : lines) {
        QLabel *label = findChild<QLabel *>(line.objectName);
        if (!label)
            continue;
        label->setTextFormat(Qt::PlainText);
        label->setText(line.text);
        label->setToolTip(QString());
        shown.append({label, line.text});
        if (QLayout *layout = label->parentWidget()->layout())
            layouts.insert(layout);
    }
    for (QLayout *layout : std::as_const(layouts))
        layout->activate();

    // A text wider than its room is cut short, and shown whole in the tooltip, which reads
    // markup where it finds some.
    for (const auto &[label, text] : std::as_const(shown)) {
        const int room = label->contentsRect().width();
        const QFontMetrics metrics(label->font());
        if (metrics.horizontalAdvance(text) <= room)
            continue;
        label->setText(metrics.elidedText(text, Qt::ElideRight, room));
        label->setToolTip(
            Qt::mightBeRichText(text) ? QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>") : text);
    }
}
