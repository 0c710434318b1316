#pragma once

#include "report/printout.h"

class QDate;
class QString;
class TVexamoFile;

// The printed report of an accepted file: a header line with the program's version, the
// preview beside the file name, date and image number with the RGB distribution picture
// beneath them (drawn from the file's distribution), the table of shooting values with their
// tags, and a footer with the page numbers and the date of printing.
Printout::Report buildVexamoReport(const TVexamoFile &file, const QString &version, const QDate &date);

// Writes the report of an accepted file as a PDF file, with today's date and the program's
// version. The file is written beside
// outPath under a temporary name and then renamed, so an existing file at outPath is only
// ever replaced by a complete new one. On failure, error (when given) says why.
bool writeReportPdf(const TVexamoFile &record, const QString &outPath, QString *error);
