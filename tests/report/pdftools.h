#pragma once

#include <QImage>
#include <QString>

class QPagedPaintDevice;

namespace Printout {
class Report;
}

// Reading printed reports back with poppler's command-line tools.
namespace PdfTools {

// Prints the report to a PDF file at the resolution given; false when printing failed.
bool printToPdf(const Printout::Report &report, const QString &path, int resolution = 1200);

int pageCount(const QString &pdfPath);
// The text of one page (1-based), or of all pages for page 0, in the order it was drawn:
// one line per line of text, the cells of a table row on one line.
QString text(const QString &pdfPath, int page = 0);
// One page rendered at the resolution given.
QImage pageImage(const QString &pdfPath, int page, int dotsPerInch);

// The smallest rectangle holding every pixel of the colour, within a tolerance per channel.
QRect boundsOf(const QImage &image, QColor colour, int tolerance = 8);

} // namespace PdfTools
