/*
 * Prints a report to a PDF and reads it back for tests through the command-line programs pdfinfo,
 * pdftotext and pdftoppm. The callers hand over a path, and the readers pass it to run, which
 * waits for the program and returns what it printed. Page images come back through a file in a
 * temporary folder instead, in the pixel format that boundsOf scans.
 */
#include "tests/report/pdftools.h"

#include "report/printout.h"

#include <QDebug>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace PdfTools {

// A program that cannot start, takes over 30 seconds or exits with another code than 0 yields
// empty output and a warning, so callers see a failure as missing data.
static QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning() << program << arguments << "failed:" << process.readAllStandardError();
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

bool printToPdf(const Printout::Report &report, const QString &path, int resolution)
{
    QPdfWriter writer(path);
    writer.setResolution(resolution);
    Printout::Report::setUpPage(&writer);
    return report.print(&writer);
}

int pageCount(const QString &pdfPath)
{
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdfPath}));
    // The multiline option lets ^ match at the start of each line, as the page count stands among
    // other lines. Empty output from a failed run does not match and gives -1.
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString text(const QString &pdfPath, int page)
{
    QStringList arguments;
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    // The final "-" sends the text to standard output, where run collects it.
    arguments << QStringLiteral("-raw") << QStringLiteral("-enc") << QStringLiteral("UTF-8") << pdfPath
              << QStringLiteral("-");
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), arguments));
}

QImage pageImage(const QString &pdfPath, int page, int dotsPerInch)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(dotsPerInch), QStringLiteral("-f"), QString::number(page),
         QStringLiteral("-l"), QString::number(page), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdfPath,
         base});
    // With -singlefile the picture is named page.png, without a page number. It is loaded before
    // dir is destroyed, and RGB32 gives the QRgb lines that boundsOf reads.
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

QRect boundsOf(const QImage &image, QColor colour, int tolerance)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAbs(qRed(line[x]) - colour.red()) <= tolerance && qAbs(qGreen(line[x]) - colour.green()) <= tolerance
                && qAbs(qBlue(line[x]) - colour.blue()) <= tolerance)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    // Without a matching pixel this is still the null rectangle, for which isValid() is false.
    return bounds;
}

} // namespace PdfTools
