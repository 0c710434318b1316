/*
 * Builds small reports with the document classes, prints each to a PDF in a temporary folder and
 * checks what a reader would see. Texts are checked through PdfTools::text, page by page where the
 * breaks matter. Sizes and positions are measured on page 1 rendered at 254 dots per inch, which
 * makes 10 pixels a millimetre, by looking for the bounds of a colour that nothing else on the
 * page uses.
 */
#include "tests/report/pdftools.h"

#include "report/printout.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Printout;

// The document layer on its own: pagination, bands, tables and images, read back from PDF.
class TestPrintout : public QObject
{
    Q_OBJECT

private slots:
    void bodyFlowsOverPagesWithNumberedBands();
    void tableHeaderRowsRepeatOnEveryPage();
    void addedElementsAreCopies();
    void spansAndBackgrounds();
    void imageSizeInMillimetres_data();
    void imageSizeInMillimetres();
    void cellContentAlignedToBottom();

private:
    QString pdfPath(const QString &name) const { return mDir.filePath(name); }
    // Shared by all tests of the run, so each test picks a file name of its own; the rows of the
    // image test write over the same image.pdf.
    QTemporaryDir mDir;
};

static QImage solidImage(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The variables and the inline element continue the line that "Seite " begins, so page 2 of 3
// reads "Seite 2 / 3". The tests look for exactly this text.
static void addNumberedFooter(Report &report)
{
    report.footer().addElement(HLineElement());
    report.footer().addElement(TextElement(QStringLiteral("Seite ")), Qt::AlignHCenter);
    report.footer().addVariable(Variable::PageNumber);
    report.footer().addInlineElement(TextElement(QStringLiteral(" / ")));
    report.footer().addVariable(Variable::PageCount);
}

void TestPrintout::bodyFlowsOverPagesWithNumberedBands()
{
    Report report;
    TextElement title(QStringLiteral("Quarterly overview"));
    title.setPointSize(11);
    report.header().addElement(title, Qt::AlignHCenter | Qt::AlignVCenter);
    report.header().addElement(HLineElement());
    addNumberedFooter(report);
    // Enough one-line paragraphs to fill at least three pages, so that there is a middle page
    // besides the first and the last.
    const int lineCount = 150;
    for (int i = 1; i <= lineCount; ++i)
        report.addElement(TextElement(QStringLiteral("Line %1").arg(i)));

    const QString path = pdfPath(QStringLiteral("long.pdf"));
    QVERIFY(PdfTools::printToPdf(report, path));
    const int pages = PdfTools::pageCount(path);
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));

    // Every body line exactly once, in order, and every page with its own numbers.
    const QRegularExpression bodyLine(QStringLiteral("^Line (\\d+)$"), QRegularExpression::MultilineOption);
    // The number of the next body line, carried from page to page. A line lost, repeated or out of
    // order at a page break makes the comparison below fail.
    int expected = 1;
    for (int page = 1; page <= pages; ++page) {
        const QString text = PdfTools::text(path, page);
        QVERIFY(text.contains(QStringLiteral("Quarterly overview")));
        QVERIFY2(text.contains(QStringLiteral("Seite %1 / %2").arg(page).arg(pages)), qPrintable(text));
        const int firstOnPage = expected;
        for (auto it = bodyLine.globalMatch(text); it.hasNext();)
            QCOMPARE(it.next().captured(1).toInt(), expected++);
        QVERIFY2(expected > firstOnPage, "a page without body lines");
    }
    // The last match leaves the counter one past the last line, at 151 for 150 lines; a smaller
    // value means that lines at the end are missing.
    QCOMPARE(expected, lineCount + 1);
}

void TestPrintout::tableHeaderRowsRepeatOnEveryPage()
{
    Report report;
    addNumberedFooter(report);
    TableElement table;
    // Row 0 is the head, so the numbered rows start at 1. The table is given no size beforehand:
    // cell() is simply asked for each row and column in turn.
    table.setHeaderRowCount(1);
    table.cell(0, 0).addElement(TextElement(QStringLiteral("Column head")));
    for (int row = 1; row <= 120; ++row) {
        table.cell(row, 0).addElement(TextElement(QStringLiteral("Row %1").arg(row)));
        table.cell(row, 1).addElement(TextElement(QStringLiteral("value")), Qt::AlignRight);
    }
    report.addElement(table);

    const QString path = pdfPath(QStringLiteral("table.pdf"));
    QVERIFY(PdfTools::printToPdf(report, path));
    const int pages = PdfTools::pageCount(path);
    QVERIFY(pages >= 2);
    for (int page = 1; page <= pages; ++page) {
        const QString text = PdfTools::text(path, page);
        // Exactly one on each page: none would mean that the head was not repeated, two that it
        // was printed again within the page.
        QCOMPARE(text.count(QStringLiteral("Column head")), 1);
        QVERIFY(text.contains(QStringLiteral("Seite %1 / %2").arg(page).arg(pages)));
    }
    // The last row has to stand on the last page, which shows that the table was printed to its
    // end.
    QVERIFY(PdfTools::text(path, pages).contains(QStringLiteral("Row 120")));
}

// The same TextElement is changed and added again and again. Each addition has to keep the text of
// its moment, in the report as well as in a table cell.
void TestPrintout::addedElementsAreCopies()
{
    Report report;
    TextElement text(QStringLiteral("first"));
    text.setBold(true);
    report.addElement(text);
    text.setBold(false);
    text.setText(QStringLiteral("second"));
    report.addElement(text);
    // Appends to the current text, so the cell gets "second and more" while the paragraph added
    // before stays "second".
    text << QStringLiteral(" and more");
    TableElement table;
    table.cell(0, 0).addElement(text);
    report.addElement(table);
    // Changed after the last addition: if the report held a reference, this text would show up in
    // the PDF.
    text.setText(QStringLiteral("never added"));

    const QString path = pdfPath(QStringLiteral("copies.pdf"));
    QVERIFY(PdfTools::printToPdf(report, path));
    const QStringList lines = PdfTools::text(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.mid(0, 3),
             (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("second and more")}));
}

void TestPrintout::spansAndBackgrounds()
{
    // The two colours differ by far more than the tolerance of 8 per channel in boundsOf, so
    // neither cell is taken for the other.
    const QColor titleColour(200, 30, 30);
    const QColor sideColour(30, 30, 200);
    Report report;
    TableElement table;
    table.setPadding(1);
    // A reference into the table: span, background and text are set on the cell in place. Each
    // reference is done with before the next cell() call.
    Cell &title = table.cell(0, 0);
    title.setColumnSpan(3);
    title.setBackground(titleColour);
    title.addElement(TextElement(QStringLiteral("Title")));
    Cell &side = table.cell(1, 0);
    side.setRowSpan(2);
    side.setBackground(sideColour);
    side.addElement(TextElement(QStringLiteral("Side")));
    // The side cell spans rows 1 and 2 of column 0, so this cell lies beneath it and its text must
    // not be printed.
    table.cell(2, 0).addElement(TextElement(QStringLiteral("covered")));
    for (int row = 1; row <= 2; ++row)
        for (int column = 1; column <= 2; ++column)
            table.cell(row, column).addElement(TextElement(QStringLiteral("r%1c%2").arg(row).arg(column)));
    report.addElement(table);

    const QString path = pdfPath(QStringLiteral("spans.pdf"));
    QVERIFY(PdfTools::printToPdf(report, path));
    const QString text = PdfTools::text(path);
    QVERIFY(text.contains(QStringLiteral("r2c2")));
    QVERIFY(!text.contains(QStringLiteral("covered")));

    // 10 pixels per millimetre; the body is 180 mm wide between the margins.
    const QImage page = PdfTools::pageImage(path, 1, 254);
    const QRect titleBox = PdfTools::boundsOf(page, titleColour);
    const QRect sideBox = PdfTools::boundsOf(page, sideColour);
    QVERIFY(titleBox.isValid() && sideBox.isValid());
    // Less the table's outer borders.
    QVERIFY2(qAbs(titleBox.width() - 1800) <= 12, qPrintable(QString::number(titleBox.width())));
    // The side cell fills one column of the three that the title spans, so it has to stay under
    // half the title's width, about 900 pixels.
    QVERIFY(sideBox.width() < titleBox.width() / 2);
    QVERIFY(qAbs(sideBox.left() - titleBox.left()) <= 3);
    // The side cell starts right below the title; 6 pixels, or 0.6 mm, leave room for the border
    // between them.
    QVERIFY(qAbs(sideBox.top() - titleBox.bottom()) <= 6);
    // Two rows of one text line each beside the side cell, the title one such row.
    QVERIFY2(qAbs(sideBox.height() - 2 * titleBox.height()) <= 8,
             qPrintable(QStringLiteral("%1 %2").arg(sideBox.height()).arg(titleBox.height())));
}

void TestPrintout::imageSizeInMillimetres_data()
{
    QTest::addColumn<int>("resolution");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("height");
    QTest::addColumn<QSizeF>("printed");

    for (int resolution : {300, 600, 1200}) {
        const QByteArray dpi = QByteArray::number(resolution) + " dpi, ";
        // One side given: the other follows from the pixels' proportions, here 80 * 300 / 400 = 60
        // mm, and in the next row 60 * 300 / 400 = 45 mm.
        QTest::newRow(dpi + "width only") << resolution << QSize(400, 300) << 80.0 << 0.0 << QSizeF(80, 60);
        QTest::newRow(dpi + "height only") << resolution << QSize(300, 400) << 0.0 << 60.0 << QSizeF(45, 60);
        // Both sides given: the image is stretched to them. Kept in proportion, 255 x 100 pixels
        // at 80 mm width would be about 31 mm high, not 20.
        QTest::newRow(dpi + "both") << resolution << QSize(255, 100) << 80.0 << 20.0 << QSizeF(80, 20);
    }
    // 384 / 96 = 4 inches, or 101.6 mm, and 192 / 96 = 2 inches, or 50.8 mm.
    QTest::newRow("neither: 96 pixels an inch") << 1200 << QSize(384, 192) << 0.0 << 0.0 << QSizeF(101.6, 50.8);
}

void TestPrintout::imageSizeInMillimetres()
{
    QFETCH(int, resolution);
    QFETCH(QSize, pixels);
    QFETCH(qreal, width);
    QFETCH(qreal, height);
    QFETCH(QSizeF, printed);

    const QColor colour(20, 160, 60);
    ImageElement image(solidImage(pixels, colour));
    // A 0 in the data stands for a side not given, so its setter is not called at all.
    if (width > 0)
        image.setWidth(width);
    if (height > 0)
        image.setHeight(height);
    // The computed size is checked first, then the printed one, which has to be the same at each
    // printer resolution.
    QCOMPARE(image.sizeInMillimetres(), printed);
    Report report;
    report.addElement(image);

    const QString path = pdfPath(QStringLiteral("image.pdf"));
    QVERIFY(PdfTools::printToPdf(report, path, resolution));
    const QRect box = PdfTools::boundsOf(PdfTools::pageImage(path, 1, 254), colour);
    // 10 pixels a millimetre, so the printed size may be off by 0.2 mm, whatever the resolution.
    QVERIFY2(qAbs(box.width() - printed.width() * 10) <= 2 && qAbs(box.height() - printed.height() * 10) <= 2,
             qPrintable(QStringLiteral("%1 x %2").arg(box.width()).arg(box.height())));
}

void TestPrintout::cellContentAlignedToBottom()
{
    const QColor tall(30, 30, 200);
    const QColor small(200, 30, 30);
    const QColor top(20, 160, 60);
    Report report;
    TableElement table;
    ImageElement image(solidImage(QSize(40, 40), tall));
    // The square image becomes 40 mm high and sets the height of the row. The images of 10 mm
    // beside it have 30 mm to spare, so top and bottom are clearly apart.
    image.setHeight(40);
    table.cell(0, 0).addElement(image);
    // The variable is used again for the next cell, which works because addElement keeps a copy.
    image = ImageElement(solidImage(QSize(40, 40), small));
    image.setWidth(10);
    table.cell(0, 1).addElement(image, Qt::AlignRight | Qt::AlignBottom);
    image = ImageElement(solidImage(QSize(40, 40), top));
    image.setWidth(10);
    // No alignment given: this image is expected at the top of its cell, level with the tall one.
    table.cell(0, 2).addElement(image);
    report.addElement(table);

    const QString path = pdfPath(QStringLiteral("align.pdf"));
    QVERIFY(PdfTools::printToPdf(report, path));
    const QImage page = PdfTools::pageImage(path, 1, 254);
    const QRect tallBox = PdfTools::boundsOf(page, tall);
    const QRect smallBox = PdfTools::boundsOf(page, small);
    const QRect topBox = PdfTools::boundsOf(page, top);
    QVERIFY2(qAbs(smallBox.bottom() - tallBox.bottom()) <= 3,
             qPrintable(QStringLiteral("%1 %2").arg(smallBox.bottom()).arg(tallBox.bottom())));
    QVERIFY(qAbs(topBox.top() - tallBox.top()) <= 3);
}

// Fonts and painting need a GUI application object, which this macro creates before it runs the
// tests.
QTEST_MAIN(TestPrintout)
#include "tst_printout.moc"
