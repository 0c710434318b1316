/*
 * Turns an opened picture file into a printable report and writes it out as a PDF. writeReportPdf
 * drives the work: it checks for a preview, has buildVexamoReport assemble the whole document in
 * memory, prints that through a PDF writer into a temporary file, and commits the file last. The
 * builder takes its version and date as arguments, so it does not read the clock itself. The table
 * of shooting values is filled from a plain list of rows, so its layout and its contents can be
 * changed separately.
 */
#include "report/vexamoreport.h"

#include "common/programinfo.h"
#include "inspect/histogram.h"
#include "inspect/tvexamofile.h"
#include "reader/paneltexts.h"

#include <QDate>
#include <QImage>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTransform>

using namespace Printout;

namespace {

const QColor kGrey(QStringLiteral("#DADADA"));
constexpr qreal kCellPadding = 0.7;
constexpr qreal kRotatedPreviewHeight = 60;
constexpr qreal kPreviewWidth = 80;
constexpr qreal kDistributionWidth = 80;

// One row of the shooting-data table.
struct ExifRow
{
    // The rows are brace-initialized in this order and all three fields are strings, so reordering
    // them still compiles but puts texts in the wrong columns.
    QString caption;
    QString tag;
    QString content;
};

// A turned preview is sized by its height, so that a portrait picture is not taller than a
// landscape one is wide.
ImageElement previewElement(const TVexamoFile &file)
{
    const QImage &preview = file.previewImage();
    const qreal angle = previewUprightAngle(file.record().mExifOrientation);
    if (angle == 0) {
        ImageElement element(preview);
        element.setWidth(kPreviewWidth);
        return element;
    }
    // transformed() enlarges the image to hold the whole turned picture: a quarter turn of 1600 x
    // 1200 pixels gives 1200 x 1600. The height set next is therefore that of the turned picture,
    // not of the stored one.
    ImageElement element(preview.transformed(QTransform().rotate(angle)));
    element.setHeight(kRotatedPreviewHeight);
    return element;
}

// The list order is the printed order. Strings stored as such in the file pass through shownText
// and visibleControls here; the other values arrive already formatted, from the record or the
// panel.
QList<ExifRow> exifRows(const VexamoRecord &record)
{
    // Values that the information panel shows too are taken from it, so that both read alike.
    const PanelTexts panel(record);
    // Fills the tag column for values listed without a hex number.
    const QString makerNotes = QStringLiteral("Leica MakerNotes");
    return {
        {QStringLiteral("Maker"), QStringLiteral("0x010f"), visibleControls(shownText(record.mExifMake))},
        {QStringLiteral("Model"), QStringLiteral("0x0110"), visibleControls(shownText(record.mExifModel))},
        {QStringLiteral("Serial Number "), QStringLiteral("0x3103"),
         visibleControls(shownText(record.mLeicaSerialNumber))},
        {QStringLiteral("Firmware"), QStringLiteral("0x0131"), visibleControls(shownText(record.mExifSoftware))},
        {QStringLiteral("ISO"), QStringLiteral("0x8827"), record.exif_0x8827_ISOAsString()},
        {QStringLiteral("Exposure Time"), QStringLiteral("0x829A"), record.exif_0x829A_ExposureTimeAsString()},
        {QStringLiteral("Appr. Aperture"), QStringLiteral("0x3406"), panel.text(QStringLiteral("lblApprAperture"))},
        {QStringLiteral("Metering Mode "), QStringLiteral("0x9207"), record.exif_0x9207_MeteringModeAsString()},
        {QStringLiteral("Exposure Program "), QStringLiteral("0x8822"), record.exif_0x8822_ExpProgAsString()},
        {QStringLiteral("Exposure Correction "), QStringLiteral("0x9204"),
         record.exif_0x9204_ExpCompensationAsString()},
        {QStringLiteral("Frame Selector "), makerNotes, record.leicaFrameSelectorAsString()},
        {QStringLiteral("Focal Length "), QStringLiteral("0x920A"), panel.text(QStringLiteral("lblFocalLength"))},
        {QStringLiteral("Lens "), makerNotes, record.leicaLensTypeAsString()},
        {QStringLiteral("Measured LV "), makerNotes, panel.text(QStringLiteral("lblMeasuredLV"))},
        {QStringLiteral("Ext. Sensor Brightness "), QStringLiteral("0x3408"),
         panel.text(QStringLiteral("lblSensorBrightness"))},
        {QStringLiteral("Sensor Temperature "), QStringLiteral("0x3402"),
         panel.text(QStringLiteral("lblSensorTemperature"))},
    };
}

// The grey heads of the shooting-data table: its title bar and the column heads.
void addGreyHead(Cell &cell, const QString &text, bool bold = false)
{
    TextElement element(text);
    element.setBold(bold);
    cell.setBackground(kGrey);
    cell.addElement(element);
}

} // namespace

// Expects a file with a preview image, which it does not check: writeReportPdf does so before
// calling.
Report buildVexamoReport(const TVexamoFile &file, const QString &version, const QDate &date)
{
    const VexamoRecord &record = file.record();
    Report report;
    const HLineElement rule;

    // One arg() call with three values substitutes them in a single pass, so a percent sign inside
    // one of them is not taken for a place marker. The version is joined on by + for the same
    // effect.
    const QString tail
        = QStringLiteral("  | %1 | %2 | %3").arg(ProgramInfo::makerNotice, ProgramInfo::webAddress, ProgramInfo::eMail);
    TextElement title(QStringLiteral("Vexamo Version ") + version + tail);
    title.setPointSize(11);
    report.header().addElement(title, Qt::AlignHCenter | Qt::AlignVCenter);
    report.header().addElement(rule, Qt::AlignLeft);

    TableElement pictures;
    pictures.setPadding(kCellPadding);
    Cell &previewCell = pictures.cell(0, 0);
    // Spans rows 0 to 3, matching the name, date, image number and distribution in column 1.
    // Another row there needs a larger span.
    previewCell.setRowSpan(4);
    previewCell.addElement(previewElement(file), Qt::AlignLeft);

    // One text element serves the file name, the date and the image number.
    // The file's texts with their control characters visible, as vexamo-info prints them.
    TextElement text(visibleControls(record.fileName()));
    text.setBold(true);
    pictures.cell(0, 1).addElement(text, Qt::AlignRight);
    // Cleared before the element is used again, or the date and image number would be bold like
    // the file name.
    text.setBold(false);
    text.setText(QStringLiteral("Date: ") + visibleControls(shownText(record.mExifDateTimeOriginal)));
    pictures.cell(1, 1).addElement(text, Qt::AlignRight);
    text.setText(QStringLiteral("Shutter# : ") + record.leicaImageUniqueIDAsString());
    pictures.cell(2, 1).addElement(text, Qt::AlignRight);
    ImageElement distribution(drawRgbHistogram(file.distribution()));
    distribution.setWidth(kDistributionWidth);
    pictures.cell(3, 1).addElement(distribution, Qt::AlignBottom);
    report.addElement(pictures, Qt::AlignLeft);
    text.setText(QString());
    report.addElement(text, Qt::AlignLeft);

    TableElement details;
    // The title bar is row 0 and the column heads are row 1; the first data row below must agree
    // with this count.
    details.setHeaderRowCount(2);
    details.setPadding(kCellPadding);
    Cell &titleBar = details.cell(0, 0);
    titleBar.setColumnSpan(4);
    addGreyHead(titleBar, QStringLiteral("Exif-Details"), true);
    addGreyHead(details.cell(1, 1), QStringLiteral("Tag"));
    addGreyHead(details.cell(1, 2), QStringLiteral("Tag# (Hex)"));
    addGreyHead(details.cell(1, 3), QStringLiteral("Content"));
    // The first row after the two heads: the 16 entries of exifRows fill rows 2 to 17. Column 0
    // holds no text there, only the grey background.
    int row = 2;
    for (const ExifRow &exifRow : exifRows(record)) {
        details.cell(row, 0).setBackground(kGrey);
        details.cell(row, 1).addElement(TextElement(exifRow.caption), Qt::AlignLeft);
        details.cell(row, 2).addElement(TextElement(exifRow.tag), Qt::AlignLeft);
        details.cell(row, 3).addElement(TextElement(exifRow.content), Qt::AlignLeft);
        ++row;
    }
    report.addElement(details, Qt::AlignLeft);

    Header &footer = report.footer();
    // A copy, so the new size counts only once it is handed back; the other font properties stay
    // as they were.
    QFont footerFont = footer.defaultFont();
    footerFont.setPointSize(8);
    footer.setDefaultFont(footerFont);
    footer.addElement(rule, Qt::AlignLeft);
    // Starts the line that the following calls continue, so their order is the reading order: page
    // 2 of 3 gives "Seite 2 / 3 | " and then the date. The page numbers are variables because they
    // are not known while the report is being built.
    footer.addElement(TextElement(QStringLiteral("Seite ")), Qt::AlignHCenter | Qt::AlignVCenter);
    footer.addVariable(Variable::PageNumber);
    footer.addInlineElement(TextElement(QStringLiteral(" / ")));
    footer.addVariable(Variable::PageCount);
    footer.addInlineElement(TextElement(QStringLiteral(" | ") + date.toString(Qt::TextDate)));
    return report;
}

bool writeReportPdf(const TVexamoFile &file, const QString &outPath, QString *error)
{
    // Lets each failing path store its reason and return false in one statement; a null error just
    // drops the reason.
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Tested before the output is opened, so a file without a preview creates nothing on disk.
    if (!file.hasPreviewImage())
        return fail(QStringLiteral("the file has no preview image"));

    const Report report = buildVexamoReport(file, ProgramInfo::version, QDate::currentDate());

    // An early return below destroys this uncommitted, which discards the temporary file and
    // leaves outPath as it was.
    QSaveFile output(outPath);
    if (!output.open(QIODevice::WriteOnly))
        return fail(output.errorString());
    {
        // The inner block ends the writer's life before commit(), so that nothing still uses the
        // output when it is closed and renamed.
        QPdfWriter writer(&output);
        writer.setCreator(QStringLiteral("Vexamo ") + ProgramInfo::version);
        Report::setUpPage(&writer);
        if (!report.print(&writer))
            return fail(QStringLiteral("the report could not be printed"));
    }
    // QSaveFile remembers failed writes, so a disk that filled up during printing is reported here
    // even if print() returned true.
    if (!output.commit())
        return fail(output.errorString());
    return true;
}
