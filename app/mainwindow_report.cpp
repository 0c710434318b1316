#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/reportpreviewdialog.h"
#include "inspect/tvexamofile.h"
#include "report/vexamoreport.h"

#include <QCoreApplication>
#include <QDate>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QToolBar>

namespace {

// Share of the screen's height the print preview takes, leaving room for a window frame.
constexpr double previewHeightShare = 0.9;
// Width of a portrait page with the room around it, per unit of the preview's height.
constexpr double previewWidthPerHeight = 0.85;

// Qt opens a print preview at two thirds of the screen, where its toolbar hides buttons behind
// its overflow arrow. It opens tall enough to read a page, wide enough for the whole
// toolbar, centred and within the screen.
void placePrintPreview(QDialog &dialog, const QRect &screen)
{
    int toolbarWidth = 0;
    if (const auto *toolbar = dialog.findChild<QToolBar *>()) {
        const QMargins margins = dialog.layout() ? dialog.layout()->contentsMargins() : QMargins();
        toolbarWidth = toolbar->sizeHint().width() + margins.left() + margins.right();
    }
    const int height = int(screen.height() * previewHeightShare);
    const int width = qMax(toolbarWidth, int(height * previewWidthPerHeight));
    const QSize size = QSize(width, height).boundedTo(screen.size());
    dialog.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, screen));
}

} // namespace

// The report of the file shown, in a print preview from which it is printed.
void MainWindow::on_actionPrint_triggered()
{
    if (!currentRecord || !currentRecord->hasPreviewImage())
        return;

    const Printout::Report report
        = buildVexamoReport(*currentRecord, QCoreApplication::applicationVersion(), QDate::currentDate());
    ReportPreviewDialog dialog(&report);
    placePrintPreview(dialog, screen()->availableGeometry());
    dialog.exec();
}
