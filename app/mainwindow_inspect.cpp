// The image pane of the window: the preview with the colour readout under the pointer, the
// button that opens and closes the pane, and the distribution of the preview's levels.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "rgbdistribution.h"
#include "tmygraphicspixmapitem.h"
#include "tvexamofile.h"

#include <QGraphicsScene>
#include <QIcon>
#include <QPixmap>

namespace {

// The image pane lies beyond the window's right edge at the closed width.
constexpr int paneClosedWidth = 344;
constexpr int paneOpenWidth = 650;

const QString openPaneIcon = QStringLiteral(":/images/btn_Aufklappen.tiff");
const QString closePaneIcon = QStringLiteral(":/images/btn_Zuklappen.tiff");

// An accepted file always holds a preview; a record without one shows as an empty picture
// rather than a crash.
QPixmap previewOf(const TVexamoFile *record)
{
    return record && record->previewImage() ? *record->previewImage() : QPixmap();
}

} // namespace

void MainWindow::updateBild()
{
    const QPixmap preview = previewOf(currentRecord);
    auto *scene = new QGraphicsScene(this);
    // At (0, 0) and untransformed: item coordinates are the preview's pixel coordinates.
    auto *item = new TMyGraphicsPixmapItem(preview);
    scene->addItem(item);
    // The view lets go of the previous scene before it is released.
    ui->graphicsView->setScene(scene);
    delete previewScene;
    previewScene = scene;

    const QRectF previewRect(0, 0, preview.width(), preview.height());
    ui->graphicsView->setFixedSize(preview.size());
    scene->setSceneRect(previewRect);
    ui->graphicsView->fitInView(previewRect, Qt::KeepAspectRatio);

    connect(item, &TMyGraphicsPixmapItem::rgbValueChanged, this, &MainWindow::onShowRGB);
    connect(item, &TMyGraphicsPixmapItem::mausRaus, this, &MainWindow::onShowRGBAus);
}

void MainWindow::onShowRGB(QPointF, QRgb rgbValue)
{
    ui->lblR->setText(QString::number(qRed(rgbValue)));
    ui->lblG->setText(QString::number(qGreen(rgbValue)));
    ui->lblB->setText(QString::number(qBlue(rgbValue)));
}

void MainWindow::onShowRGBAus()
{
    const QString none = QStringLiteral("-");
    ui->lblR->setText(none);
    ui->lblG->setText(none);
    ui->lblB->setText(none);
}

void MainWindow::on_tbtnOpenClose_clicked()
{
    // Only the width changes: the pane comes into view or leaves it.
    imagePaneOpen = !imagePaneOpen;
    setFixedWidth(imagePaneOpen ? paneOpenWidth : paneClosedWidth);
    ui->tbtnOpenClose->setIcon(QIcon(imagePaneOpen ? closePaneIcon : openPaneIcon));
}

void MainWindow::updateInfoBoxRGB()
{
    berechneRGBVerteilung();
    const RgbDistribution distribution{redCounts, greenCounts, blueCounts, allCounts, scaleMax,
                                       secondMax};
    ui->lblRGBPic->setScaledContents(true);
    ui->lblRGBPic->setPixmap(drawRgbDistribution(distribution));
}

void MainWindow::berechneRGBVerteilung()
{
    const RgbDistribution distribution = countRgbDistribution(previewOf(currentRecord).toImage());
    redCounts = distribution.redCounts;
    greenCounts = distribution.greenCounts;
    blueCounts = distribution.blueCounts;
    allCounts = distribution.allCounts;
    scaleMax = distribution.scaleMax;
    secondMax = distribution.secondMax;
}
