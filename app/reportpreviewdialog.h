#pragma once

#include <QPrintPreviewDialog>

#include <memory>

class QPrinter;
namespace Printout {
class Report;
}

namespace detail {
// Created before the dialog that shows pages of it, destroyed after.
struct OwnPrinter
{
    OwnPrinter();
    ~OwnPrinter();
    std::unique_ptr<QPrinter> ownedPrinter;
};
} // namespace detail

// The print preview of a report, with a printer set up for it; printing from the dialog
// prints the report. The report must outlive the dialog.
class ReportPreviewDialog : private detail::OwnPrinter, public QPrintPreviewDialog
{
public:
    explicit ReportPreviewDialog(const Printout::Report *report, QWidget *parent = nullptr);
};
