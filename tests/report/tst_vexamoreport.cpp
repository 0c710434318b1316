#include "tests/report/pdftools.h"

#include "common/programinfo.h"
#include "inspect/tvexamofile.h"
#include "report/vexamoreport.h"
#include "tests/common/dngbuilder.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(DngContents)

// The report of a file: its texts read back from the PDF, the preview turned by the
// orientation, and the PDF written in place of an existing file.
class TestVexamoReport : public QObject
{
    Q_OBJECT

private slots:
    void reportOfFixture_data();
    void reportOfFixture();
    void rowContents_data();
    void rowContents();
    void previewTurnedByOrientation_data();
    void previewTurnedByOrientation();
    void greyOnlyInTheDetailsTableHeads();
    void pdfReplacesExistingFile();
    void rejectedOrUnwritableWritesNothing();

private:
    std::unique_ptr<TVexamoFile> openRecord(const DngContents &dng,
                                            const QString &name = QStringLiteral("L1000417.DNG"));
    QStringList reportLines(const TVexamoFile &record);

    QTemporaryDir mDir;
};

std::unique_ptr<TVexamoFile> TestVexamoReport::openRecord(const DngContents &dng, const QString &name)
{
    auto record = std::make_unique<TVexamoFile>(writeFile(mDir.path(), name, buildDng(dng)));
    record->processFile();
    return record;
}

QStringList TestVexamoReport::reportLines(const TVexamoFile &record)
{
    const QString path = mDir.filePath(QStringLiteral("report.pdf"));
    QString error;
    if (!writeReportPdf(record, path, &error)) {
        qWarning() << "no report:" << error;
        return {};
    }
    QStringList lines;
    for (const QString &line : PdfTools::text(path).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines;
}

void TestVexamoReport::reportOfFixture_data()
{
    QTest::addColumn<QDataStream::ByteOrder>("byteOrder");
    QTest::newRow("little-endian") << QDataStream::LittleEndian;
    QTest::newRow("big-endian") << QDataStream::BigEndian;
}

void TestVexamoReport::reportOfFixture()
{
    QFETCH(QDataStream::ByteOrder, byteOrder);
    DngContents dng;
    dng.byteOrder = byteOrder;
    const auto record = openRecord(dng);
    QVERIFY(record->hasPreviewImage());

    const QStringList lines = reportLines(*record);
    const qsizetype fileNameLine = lines.indexOf(QStringLiteral("L1000417.DNG"));
    QVERIFY2(fileNameLine > 0, qPrintable(lines.join('\n')));
    // The header line may wrap; its words are what counts.
    QCOMPARE(lines.mid(0, fileNameLine).join(QLatin1Char(' ')).simplified(),
             QStringLiteral("Vexamo Version %1 | %2 | %3 | %4")
                 .arg(ProgramInfo::version, ProgramInfo::makerNotice, ProgramInfo::webAddress, ProgramInfo::eMail));
    const QStringList expected = {
        QStringLiteral("L1000417.DNG"),
        QStringLiteral("Date: 2012:05:01 10:11:12"),
        QStringLiteral("Shutter# : ") + record->record().leicaImageUniqueIDAsString(),
        QStringLiteral("Exif-Details"),
        QStringLiteral("Tag Tag# (Hex) Content"),
        QStringLiteral("Maker 0x010f Leica Camera AG"),
        QStringLiteral("Model 0x0110 M9 Digital Camera"),
        QStringLiteral("Serial Number 0x3103 4711815"),
        QStringLiteral("Firmware 0x0131 1.196"),
        QStringLiteral("ISO 0x8827 160"),
        QStringLiteral("Exposure Time 0x829A 1/250"),
        QStringLiteral("Appr. Aperture 0x3406 5.6"),
        QStringLiteral("Metering Mode 0x9207 Center-weighted average"),
        QStringLiteral("Exposure Program 0x8822 Av [Aperture-priority]"),
        QStringLiteral("Exposure Correction 0x9204 -0.7"),
        QStringLiteral("Frame Selector Leica MakerNotes ") + record->record().leicaFrameSelectorAsString(),
        QStringLiteral("Focal Length 0x920A 35mm"),
        QStringLiteral("Lens Leica MakerNotes ") + record->record().leicaLensTypeAsString(),
        QStringLiteral("Measured LV Leica MakerNotes 8.10"),
        QStringLiteral("Ext. Sensor Brightness 0x3408 -0.50"),
        QStringLiteral("Sensor Temperature 0x3402 21C"),
        QStringLiteral("Seite 1 / 1 | ") + QDate::currentDate().toString(Qt::TextDate),
    };
    QCOMPARE(lines.mid(fileNameLine), expected);
}

void TestVexamoReport::rowContents_data()
{
    QTest::addColumn<DngContents>("dng");
    QTest::addColumn<QString>("row");

    DngContents dng;
    dng.approximateFNumber = qMakePair(28u, 10u);
    QTest::newRow("aperture 28/10") << dng << "Appr. Aperture 0x3406 2.8";
    dng.approximateFNumber = qMakePair(8u, 1u);
    QTest::newRow("aperture 8/1") << dng << "Appr. Aperture 0x3406 8.0";
    // The panel's text for a quotient without a denominator.
    dng.approximateFNumber = qMakePair(56u, 0u);
    QTest::newRow("aperture over 0") << dng << "Appr. Aperture 0x3406 n.a";

    dng = DngContents();
    dng.cameraTemperature = -3;
    QTest::newRow("temperature -3") << dng << "Sensor Temperature 0x3402 -3C";
    dng.measuredLV = 1234560;
    QTest::newRow("LV 12.3456") << dng << "Measured LV Leica MakerNotes 12.35";
    dng.externalSensorBrightness = 0;
    QTest::newRow("brightness 0") << dng << "Ext. Sensor Brightness 0x3408 0.00";
    dng.focalLength = qMakePair(50u, 1u);
    QTest::newRow("focal length 50/1") << dng << "Focal Length 0x920A 50mm";
    dng.focalLength.reset();
    QTest::newRow("no focal length") << dng << "Focal Length 0x920A n.a";

    dng = DngContents();
    dng.exposureTime.reset();
    QTest::newRow("no exposure time") << dng << "Exposure Time 0x829A n.A.";
    dng.exposureTime = qMakePair(1u, 15u);
    QTest::newRow("exposure time 1/15") << dng << "Exposure Time 0x829A n.a";
    dng.meteringMode = 7;
    QTest::newRow("metering 7") << dng << "Metering Mode 0x9207 n.a";
    dng.exposureProgram = 10;
    QTest::newRow("program 10") << dng << "Exposure Program 0x8822 n.a.";
    dng.iso.reset();
    QTest::newRow("no ISO") << dng << "ISO 0x8827 0";
    dng.serialNumber.reset();
    // A serial number that the file lacks is empty.
    QTest::newRow("no serial number") << dng << "Serial Number 0x3103";
}

void TestVexamoReport::rowContents()
{
    QFETCH(DngContents, dng);
    QFETCH(QString, row);
    const QStringList lines = reportLines(*openRecord(dng));
    QVERIFY2(lines.contains(row), qPrintable(lines.join('\n')));
}

// The bounds of the coloured pixels of a page from column left on: not white, grey or black.
// A distribution's bars, one level wide, are smoothed into the white around them.
static QRect colouredBounds(const QImage &page, int left)
{
    QRect bounds;
    for (int y = 0; y < page.height(); ++y)
        for (int x = left; x < page.width(); ++x) {
            const QColor pixel = page.pixelColor(x, y);
            const int spread = qMax(pixel.red(), qMax(pixel.green(), pixel.blue()))
                - qMin(pixel.red(), qMin(pixel.green(), pixel.blue()));
            if (spread > 40)
                bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}

void TestVexamoReport::previewTurnedByOrientation_data()
{
    QTest::addColumn<quint16>("orientation");
    QTest::addColumn<QSizeF>("printed"); // millimetres
    QTest::addColumn<QPointF>("corner"); // where the stored top-left corner ends up, 0 or 1 of each side

    QTest::newRow("1: as stored") << quint16(1) << QSizeF(80, 60) << QPointF(0, 0);
    QTest::newRow("3: as stored") << quint16(3) << QSizeF(80, 60) << QPointF(0, 0);
    QTest::newRow("6: quarter turn clockwise") << quint16(6) << QSizeF(45, 60) << QPointF(1, 0);
    QTest::newRow("8: quarter turn anticlockwise") << quint16(8) << QSizeF(45, 60) << QPointF(0, 1);
}

void TestVexamoReport::previewTurnedByOrientation()
{
    QFETCH(quint16, orientation);
    QFETCH(QSizeF, printed);
    QFETCH(QPointF, corner);

    const QColor ground(250, 200, 40);
    const QColor mark(120, 40, 160);
    DngContents dng;
    dng.orientation = orientation;
    dng.preview = QImage(320, 240, QImage::Format_RGB32);
    dng.preview.fill(ground);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            dng.preview.setPixelColor(x, y, mark);
    const auto record = openRecord(dng);

    const QString path = mDir.filePath(QStringLiteral("turned.pdf"));
    QVERIFY(PdfTools::printToPdf(buildVexamoReport(*record, ProgramInfo::version, QDate(2024, 6, 3)), path));
    // 10 pixels per millimetre.
    const QImage page = PdfTools::pageImage(path, 1, 254);
    const QRect preview = PdfTools::boundsOf(page, ground) | PdfTools::boundsOf(page, mark);
    QVERIFY2(qAbs(preview.width() - printed.width() * 10) <= 3 && qAbs(preview.height() - printed.height() * 10) <= 3,
             qPrintable(QStringLiteral("%1 x %2").arg(preview.width()).arg(preview.height())));
    const QRect marked = PdfTools::boundsOf(page, mark);
    const QPoint expectedCorner(preview.left() + qRound(corner.x() * (preview.width() - marked.width())),
                                preview.top() + qRound(corner.y() * (preview.height() - marked.height())));
    QVERIFY((marked.topLeft() - expectedCorner).manhattanLength() <= 4);

    // The preview's distribution: 80 mm for 255 levels, at the bottom of its cell, beside the
    // preview. The ground's full-height bars stand in columns 40 (blue) to 250 (red).
    const double levelWidth = 800.0 / 255;
    const QRect bars = colouredBounds(page, preview.right() + 1);
    QVERIFY2(qAbs(bars.width() - 211 * levelWidth) <= 6 && qAbs(bars.height() - 100 * levelWidth) <= 6,
             qPrintable(QStringLiteral("%1 x %2").arg(bars.width()).arg(bars.height())));
    QVERIFY(qAbs(bars.bottom() - preview.bottom()) <= 3);
    QVERIFY(bars.left() - 40 * levelWidth > preview.right());
}

static bool isNear(const QColor &pixel, const QColor &colour)
{
    return qAbs(pixel.red() - colour.red()) <= 2 && qAbs(pixel.green() - colour.green()) <= 2
        && qAbs(pixel.blue() - colour.blue()) <= 2;
}

// The bounds of the grey areas of a page. Rules and cell borders are lines a few printer dots
// thin, which the rendering smooths into pale grey; a background is grey in both directions.
static QRect greyAreaBounds(const QImage &page, const QColor &grey)
{
    QRect bounds;
    for (int y = 0; y + 3 < page.height(); ++y)
        for (int x = 0; x + 3 < page.width(); ++x)
            if (isNear(page.pixelColor(x, y), grey) && isNear(page.pixelColor(x, y + 3), grey)
                && isNear(page.pixelColor(x + 3, y), grey))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The runs of grey and white met going down one column of pixels, borders and text skipped.
static QString greyAndWhiteRuns(const QImage &page, int x, int top, int bottom, const QColor &grey)
{
    QString runs;
    for (int y = top; y <= bottom; ++y) {
        const QColor pixel = page.pixelColor(x, y);
        const QChar run = isNear(pixel, grey) ? QLatin1Char('g')
            : isNear(pixel, Qt::white)        ? QLatin1Char('w')
                                              : QChar();
        if (!run.isNull() && !runs.endsWith(run))
            runs += run;
    }
    return runs;
}

void TestVexamoReport::greyOnlyInTheDetailsTableHeads()
{
    DngContents dng;
    dng.preview = QImage(320, 240, QImage::Format_RGB32);
    dng.preview.fill(QColor(250, 200, 40));
    const auto record = openRecord(dng);
    const QString path = mDir.filePath(QStringLiteral("grey.pdf"));
    QVERIFY(PdfTools::printToPdf(buildVexamoReport(*record, ProgramInfo::version, QDate(2024, 6, 3)), path));

    // 10 pixels per millimetre; the body is 180 mm wide.
    const QImage page = PdfTools::pageImage(path, 1, 254);
    const QColor grey(QStringLiteral("#DADADA"));
    const QRect greyBox = greyAreaBounds(page, grey);
    QVERIFY(greyBox.isValid());
    // The title bar across the table, less its borders.
    QVERIFY2(qAbs(greyBox.width() - 1800) <= 20, qPrintable(QString::number(greyBox.width())));
    // Nothing grey in the header or in the table of the pictures.
    const QRect pictures = colouredBounds(page, 0);
    QVERIFY(greyBox.top() > pictures.bottom());

    // Down the first column: the title bar, the head row's empty cell without background, then
    // grey to the table's end. Down the last column: the title bar and its head, then white.
    // Below the table, white to the footer.
    QCOMPARE(greyAndWhiteRuns(page, greyBox.left() + 3, greyBox.top(), greyBox.bottom() + 3, grey),
             QStringLiteral("gwg"));
    QCOMPARE(greyAndWhiteRuns(page, greyBox.right() - 10, greyBox.top(), greyBox.bottom() + 3, grey),
             QStringLiteral("gw"));
    QCOMPARE(greyAndWhiteRuns(page, greyBox.left() + 3, greyBox.bottom() + 10, page.height() - 300, grey),
             QStringLiteral("w"));
}

// A folder holding an older report, which only a complete new one may replace.
struct TargetFolder
{
    TargetFolder() { writeFile(dir.path(), QStringLiteral("report.pdf"), "an older report"); }
    QString path() const { return dir.filePath(QStringLiteral("report.pdf")); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
    QByteArray report() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

void TestVexamoReport::pdfReplacesExistingFile()
{
    const auto record = openRecord(DngContents());
    const TargetFolder target;
    QString error;
    QVERIFY2(writeReportPdf(*record, target.path(), &error), qPrintable(error));
    const QByteArray bytes = target.report();
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(bytes.trimmed().endsWith("%%EOF"));
    QCOMPARE(PdfTools::pageCount(target.path()), 1);
    // Nothing left beside it.
    QCOMPARE(target.files(), QStringList{QStringLiteral("report.pdf")});
}

void TestVexamoReport::rejectedOrUnwritableWritesNothing()
{
    DngContents other;
    other.model = QByteArray("M8 Digital Camera");
    const auto rejected = openRecord(other, QStringLiteral("other.dng"));
    QVERIFY(!rejected->hasPreviewImage());

    const TargetFolder target;
    QString error;
    QVERIFY(!writeReportPdf(*rejected, target.path(), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(target.report(), QByteArray("an older report"));
    QCOMPARE(target.files(), QStringList{QStringLiteral("report.pdf")});

    const auto accepted = openRecord(DngContents());
    error.clear();
    const QString unwritable = target.dir.filePath(QStringLiteral("missing/report.pdf"));
    QVERIFY(!writeReportPdf(*accepted, unwritable, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(unwritable));
}

QTEST_MAIN(TestVexamoReport)
#include "tst_vexamoreport.moc"
