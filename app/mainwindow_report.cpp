#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "tvexamofile.h"
#include "vexamoreport.h"

#include <QCoreApplication>
#include <QDate>
#include <QImage>
#include <QPixmap>

// The report of the file shown, in a print preview from which it is printed; the report
// prints the distribution picture that the window shows.
void MainWindow::on_actionPrint_triggered()
{
    if (!currentRecord || !currentRecord->hasPreviewImage())
        return;

    const Printout::Report report =
        buildVexamoReport(*currentRecord, ui->lblRGBPic->pixmap().toImage(),
                          QCoreApplication::applicationVersion(), QDate::currentDate());
    Printout::PreviewDialog dialog(&report);
    dialog.exec();
}
