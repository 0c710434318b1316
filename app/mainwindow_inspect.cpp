// The image pane of the window: the preview with the colour readout under the pointer, the
// button that opens and closes the pane, and the distribution of the preview's levels.
#include "app/compiledinimage.h"
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "inspect/histogram.h"
#include "inspect/tvexamofile.h"
#include "inspect/widgets/tmygraphicspixmapitem.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QIcon>
#include <QPixmap>
#include <QTransform>

namespace {

// The image pane lies beyond the window's right edge at the closed width.
constexpr int paneClosedWidth = 344;
constexpr int paneOpenWidth = 650;

const QString openPaneIcon = QStringLiteral(":/images/btn_Aufklappen.tiff");
const QString closePaneIcon = QStringLiteral(":/images/btn_Zuklappen.tiff");

// From the pixmap alone: an icon given only a file name reads every image in it to learn the
// sizes on offer, and the TIFF reader reports the read past the last one on stderr.
QIcon paneIcon(const QString &path)
{
    return QIcon(compiledInImage(path, "tiff"));
}

// The pixmap is made here, where it is shown; a record without a preview shows as an empty
// picture.
QPixmap previewOf(const TVexamoFile *record)
{
    return record ? QPixmap::fromImage(record->previewImage()) : QPixmap();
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

    scene->setSceneRect(0, 0, preview.width(), preview.height());
    fitPreview();

    connect(item, &TMyGraphicsPixmapItem::rgbValueChanged, this, &MainWindow::onShowRGB);
    connect(item, &TMyGraphicsPixmapItem::mausRaus, this, &MainWindow::onShowRGBAus);
}

void MainWindow::setUpImagePane()
{
    ui->tbtnOpenClose->setIcon(paneIcon(openPaneIcon));
    // The whole preview is in view, so there is nothing to scroll to.
    ui->graphicsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->graphicsView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->graphicsView->viewport()->installEventFilter(this);
}

// The view keeps the size its frame gives it; the preview is scaled, keeping its aspect
// ratio, until it fills the view's width or height, and the view centres it. Unlike
// fitInView this leaves no margin, so the preview's edge pixels lie on the view's edge.
void MainWindow::fitPreview()
{
    QGraphicsView *view = ui->graphicsView;
    const QRectF preview = view->sceneRect();
    const QSize room = view->viewport()->size();
    if (!view->scene() || preview.isEmpty() || room.isEmpty())
        return;
    const qreal scale = qMin(room.width() / preview.width(), room.height() / preview.height());
    view->setTransform(QTransform::fromScale(scale, scale));
    view->centerOn(preview.center());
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
    ui->tbtnOpenClose->setIcon(paneIcon(imagePaneOpen ? closePaneIcon : openPaneIcon));
}

void MainWindow::updateInfoBoxRGB()
{
    ui->lblRGBPic->setScaledContents(true);
    ui->lblRGBPic->setPixmap(currentRecord ? QPixmap::fromImage(drawRgbHistogram(currentRecord->distribution()))
                                           : QPixmap());
}
