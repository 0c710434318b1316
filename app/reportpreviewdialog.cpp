/*
 * Sets up a high-resolution printer first, then hands it to Qt's preview, which requests the
 * report's pages through a signal.
 */
#include "app/reportpreviewdialog.h"

#include "report/printout.h"

#include <QPrinter>

namespace detail {
OwnPrinter::OwnPrinter()
    : ownedPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    Printout::Report::setUpPage(ownedPrinter.get());
}

// Defined here because unique_ptr's deleter needs QPrinter complete.
OwnPrinter::~OwnPrinter() = default;
} // namespace detail

ReportPreviewDialog::ReportPreviewDialog(const Printout::Report *report, QWidget *parent)
    : QPrintPreviewDialog(ownedPrinter.get(), parent)
{
    // Captures only the pointer, used anew at each request.
    connect(this, &QPrintPreviewDialog::paintRequested, this, [report](QPrinter *target) { report->print(target); });
}
