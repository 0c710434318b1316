// The value texts of the record and the panel texts composed from them. The record's fields
// are set directly: a record for a file that does not exist keeps its start values.

#include "reader/fixedpointtext.h"
#include "reader/paneltexts.h"
#include "reader/vexamorecord.h"
#include "tests/common/dngbuilder.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>

// Checks the texts that a VexamoRecord makes of its raw fields, the panel lines that PanelTexts
// composes from them, and fixedPointText on its own. Most tests are a pair: the slot ending in
// _data fills a table, and its partner runs once for each row, sets the raw fields and compares
// the resulting text letter for letter. Before each of those runs init() replaces mRecord and sets
// the default locale, which is state of the whole process. The test of a complete panel builds a
// camera file and reads it into a record of its own, and the fixed-point tests leave the record
// unused.
class TestFormatters : public QObject
{
    Q_OBJECT

private:
    // Made afresh for every row, so that no row sees what another set.
    std::unique_ptr<VexamoRecord> mRecord;

private slots:
    // Qt Test finds this slot by its name and calls it before every run of a test function, so
    // once for each data row.
    void init();

    // Qt Test joins a slot to its rows by name alone. A test function renamed without its _data
    // partner has no rows, and its QFETCH lines then find no data.
    void exposureTime_data();
    void exposureTime();
    void exposureProgram_data();
    void exposureProgram();
    void meteringMode_data();
    void meteringMode();
    void exposureCompensation_data();
    void exposureCompensation();
    void focalLength_data();
    void focalLength();
    void lensAndFrameSelector_data();
    // Both texts come out of one number: the two lowest bits choose the frame text, the bits above
    // them the lens code. So 135 = 33 × 4 + 3 is lens code 33 with frame 3.
    void lensAndFrameSelector();
    void shutterNumber_data();
    // The text is the stored ID read as a signed 32-bit hexadecimal number and written in decimal.
    // What does not parse or does not fit gives 0.
    void shutterNumber();

    // Goes the whole way from a file's bytes to the panel's lines, while panelValues() sets single
    // fields by hand.
    void panelOfACameraFile();
    void panelValues_data();
    void panelValues();
    void fixedPoint_data();
    void fixedPoint();
    // Checks against QString::number as reference instead of written-out texts, which fixedPoint()
    // has for the special cases.
    void fixedPointAsQStringNumber();
    void longTextsAreShownCut();
    void plainTextShowsControlsVisibly_data();
    void plainTextShowsControlsVisibly();
};

void TestFormatters::init()
{
    // Assigning the new record destroys the one from the row before.
    mRecord = std::make_unique<VexamoRecord>(QStringLiteral("/nowhere/L1000001.DNG"));
    // A German locale would write a comma; the texts must not follow it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestFormatters::exposureTime_data()
{
    QTest::addColumn<uint>("num");
    QTest::addColumn<uint>("den");
    QTest::addColumn<QString>("text");
    QTest::newRow("1/4000") << 1u << 4000u << "1/4000";
    QTest::newRow("1/16000") << 1u << 16000u << "1/16000";
    QTest::newRow("1/8") << 1u << 8u << "1/8";
    QTest::newRow("1/6") << 1u << 6u << "1/6";
    // The fraction need not be stored in lowest terms: 1000 / 4 = 250 gives 1/250, the same text
    // as for 2/500 in the next row.
    QTest::newRow("4/1000") << 4u << 1000u << "1/250";
    QTest::newRow("2/500") << 2u << 500u << "1/250";
    // Tenths of a second are expected with a comma, 4/10 as 0,4, unlike the points in the
    // compensation and aperture texts.
    QTest::newRow("4/10") << 4u << 10u << "0,4";
    QTest::newRow("3/10") << 3u << 10u << "0,3";
    QTest::newRow("8/10") << 8u << 10u << "0,8";
    QTest::newRow("1/1") << 1u << 1u << "1";
    QTest::newRow("4/1") << 4u << 1u << "4";
    // From one second up the fraction is dropped, not rounded: 13/10 gives 1, and 25/10 gives 2.
    QTest::newRow("13/10") << 13u << 10u << "1";
    QTest::newRow("25/10") << 25u << 10u << "2";
    QTest::newRow("30/1") << 30u << 1u << "30";
    QTest::newRow("120/1") << 120u << 1u << "120";
    // The largest 32-bit numerator has to stay unsigned on its way to text; as a signed int it
    // would come out as -1.
    QTest::newRow("largest") << 0xFFFFFFFFu << 1u << "4294967295";
    // A valid fraction can still have no text: 1/15, 1/4 and 2/3 give n.a, while 1/8 and 1/6 are
    // written out.
    QTest::newRow("1/15") << 1u << 15u << "n.a";
    QTest::newRow("1/4") << 1u << 4u << "n.a";
    QTest::newRow("2/3") << 2u << 3u << "n.a";
    // A zero on either side gives n.A. with a capital letter and a final point, a spelling
    // distinct from the n.a of the rows above. The comparison is exact, so the two must not be
    // merged.
    QTest::newRow("0/1") << 0u << 1u << "n.A.";
    QTest::newRow("1/0") << 1u << 0u << "n.A.";
}

void TestFormatters::exposureTime()
{
    QFETCH(uint, num);
    QFETCH(uint, den);
    QFETCH(QString, text);
    mRecord->mExifExposureTimeNum = num;
    mRecord->mExifExposureTimeDen = den;
    QCOMPARE(mRecord->exif_0x829A_ExposureTimeAsString(), text);
}

void TestFormatters::exposureProgram_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "not defined";
    QTest::newRow("1") << 1 << "Manual";
    QTest::newRow("2") << 2 << "Program AE";
    QTest::newRow("3") << 3 << "Av [Aperture-priority]";
    QTest::newRow("4") << 4 << "Tv [Shutter speed priority]";
    QTest::newRow("5") << 5 << "Creative (Slow Speed)";
    QTest::newRow("6") << 6 << "Action (High Speed)";
    QTest::newRow("7") << 7 << "Portrait";
    QTest::newRow("8") << 8 << "Landscape";
    QTest::newRow("9") << 9 << "Bulb";
    // Code 10 is the first past the named ones, and 65535 is the largest the 16-bit field holds.
    // Both give n.a. with a final point, which the metering texts do not have.
    QTest::newRow("10") << 10 << "n.a.";
    QTest::newRow("65535") << 65535 << "n.a.";
}

void TestFormatters::exposureProgram()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    // The column is an int, so the code is narrowed to the field's 16 bits here. All the rows fit,
    // 65535 being the limit.
    mRecord->mExifExposureProgram = quint16(code);
    QCOMPARE(mRecord->exif_0x8822_ExpProgAsString(), text);
}

void TestFormatters::meteringMode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "n.a";
    QTest::newRow("1") << 1 << "Average";
    QTest::newRow("2") << 2 << "Center-weighted average";
    QTest::newRow("3") << 3 << "Spot";
    QTest::newRow("4") << 4 << "Multi-Spot";
    QTest::newRow("5") << 5 << "Matrix";
    QTest::newRow("6") << 6 << "Partiell";
    // Code 7 follows the last of the consecutive names and has no text, but 255 does have one. A
    // plain range check on the code would lose it.
    QTest::newRow("7") << 7 << "n.a";
    QTest::newRow("255") << 255 << "Other";
}

void TestFormatters::meteringMode()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    mRecord->mExifMeteringMode = quint16(code);
    QCOMPARE(mRecord->exif_0x9207_MeteringModeAsString(), text);
}

void TestFormatters::exposureCompensation_data()
{
    QTest::addColumn<int>("num");
    QTest::addColumn<int>("den");
    QTest::addColumn<QString>("text");
    QTest::newRow("-2/3") << -2 << 3 << "-0.7";
    QTest::newRow("1/3") << 1 << 3 << "0.3";
    QTest::newRow("0/1") << 0 << 1 << "0.0";
    // A zero denominator gives 0.0 here, not a mark for a missing value as the exposure time and
    // the focal length do.
    QTest::newRow("5/0") << 5 << 0 << "0.0";
    QTest::newRow("1/1") << 1 << 1 << "1.0";
    // The sign may stand in the denominator as well: 2 / -3 = -0.667 is written as -0.7, the same
    // as -2/3.
    QTest::newRow("2/-3") << 2 << -3 << "-0.7";
    QTest::newRow("-10/3") << -10 << 3 << "-3.3";
}

void TestFormatters::exposureCompensation()
{
    QFETCH(int, num);
    QFETCH(int, den);
    QFETCH(QString, text);
    mRecord->mExifExposureCompensationNum = num;
    mRecord->mExifExposureCompensationDen = den;
    QCOMPARE(mRecord->exif_0x9204_ExpCompensationAsString(), text);
}

void TestFormatters::focalLength_data()
{
    QTest::addColumn<uint>("num");
    QTest::addColumn<uint>("den");
    QTest::addColumn<QString>("text");
    QTest::newRow("50/1") << 50u << 1u << "50";
    // The fraction is cut off: 355 / 10 = 35.5 gives 35, where rounding would give 36.
    QTest::newRow("355/10") << 355u << 10u << "35";
    // A zero numerator over a valid denominator is a value and reads 0. Only the zero denominators
    // of the next two rows give n.a.
    QTest::newRow("0/10") << 0u << 10u << "0";
    QTest::newRow("35/0") << 35u << 0u << "n.a";
    QTest::newRow("no entry") << 0u << 0u << "n.a";
}

void TestFormatters::focalLength()
{
    QFETCH(uint, num);
    QFETCH(uint, den);
    QFETCH(QString, text);
    mRecord->mExifFocalLengthNum = num;
    mRecord->mExifFocalLengthDen = den;
    QCOMPARE(mRecord->exif_0x920A_FocalLengthAsString(), text);
}

void TestFormatters::lensAndFrameSelector_data()
{
    QTest::addColumn<int>("lensType");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("lens");
    // Zero as a whole means an uncoded lens. The next rows have lens code 0 too, but with frame
    // bits 1 and 2, and these name a lens.
    QTest::newRow("0") << 0 << "n.a"
                       << "uncoded lens";
    QTest::newRow("1") << 1 << "28/90"
                       << "Elmarit-M 21mm f/2.8";
    QTest::newRow("code 0 frame 2") << 2 << "24/35"
                                    << "Elmarit-M 21mm f/2.8";
    // The lens code alone does not settle the name. Code 6 with frame 0 (6 × 4 = 24) and with
    // frame 3 (24 + 3 = 27) are two different lenses.
    QTest::newRow("code 6 frame 0") << 24 << "n.a"
                                    << "Summilux-M 35mm f/1.4";
    QTest::newRow("code 6 frame 3") << 27 << "50/75"
                                    << "Summicron-M 35mm f/2 (IV)";
    QTest::newRow("code 9 frame 1") << 37 << "28/90"
                                    << "Elmarit-M 135mm f/2.8 (I/II)";
    QTest::newRow("code 16 frame 0") << 64 << "n.a"
                                     << "Summicron-M 50mm f/2 (III)";
    // With code 16 the frame bits tell the focal length set on the Tri-Elmar: 65 is 16mm, 66 is
    // 18mm and 67 is 21mm. Frame 0 is another lens altogether.
    QTest::newRow("code 16 frame 1") << 65 << "28/90"
                                     << "Tri-Elmar-M 16-18-21mm f/4 ASPH. (at 16mm)";
    QTest::newRow("code 16 frame 2") << 66 << "24/35"
                                     << "Tri-Elmar-M 16-18-21mm f/4 ASPH. (at 18mm)";
    // The apostrophe here and the leading blank at 125 belong to the expected texts, so tidying
    // them in the lens table makes these rows fail.
    QTest::newRow("67: leading apostrophe") << 67 << "50/75"
                                            << "'Tri-Elmar-M 16-18-21mm f/4 ASPH. (at 21mm)";
    QTest::newRow("code 31 frame 0") << 124 << "n.a"
                                     << "Noctilux-M 50mm f/1.2";
    QTest::newRow("125: leading blank") << 125 << "28/90"
                                        << " Noctilux-M 50mm f/1";
    QTest::newRow("135: code 33 frame 3") << 135 << "50/75"
                                          << "Summicron-M 50mm f/2 (IV, V)";
    QTest::newRow("code 39 frame 2") << 158 << "24/35"
                                     << "Macro-Elmar-M 90mm f/4";
    QTest::newRow("code 42 frame 0") << 168 << "n.a"
                                     << "Summarit-M 35mm f/2.5";
    QTest::newRow("code 42 frame 3") << 171 << "50/75"
                                     << "Tri-Elmar-M 28-35-50mm f/4 ASPH. (at 50mm)";
    // 164 / 4 = 41 is a gap in the table: codes 39 and 42 have names, 41 has none. The frame text
    // does not depend on whether the lens is known.
    QTest::newRow("code 41") << 164 << "n.a"
                             << "Unknown";
    QTest::newRow("code 52") << 208 << "n.a"
                             << "Super-Elmar-M 18mm f/3.8 ASPH.";
    QTest::newRow("212: code 53") << 212 << "n.a"
                                  << "Unknown";
    // Bits from 10 up are ignored. 1044 = 1024 + 20, and without the 1024 there remains 20 = 5 ×
    // 4, lens code 5 with frame 0.
    QTest::newRow("1044: bits 2-9 only") << 1044 << "n.a"
                                         << "Summilux-M 50mm f/1.4 (II)";
    // With all bits set the frame bits are 3, giving 50/75, and the lens code is 255, which has no
    // name. A negative number must not index the table directly.
    QTest::newRow("-1: all bits") << -1 << "50/75"
                                  << "Unknown";
}

void TestFormatters::lensAndFrameSelector()
{
    QFETCH(int, lensType);
    QFETCH(QString, frame);
    QFETCH(QString, lens);
    mRecord->mLeicaLensType = lensType;
    QCOMPARE(mRecord->leicaFrameSelectorAsString(), frame);
    QCOMPARE(mRecord->leicaLensTypeAsString(), lens);
}

void TestFormatters::shutterNumber_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << ""
                           << "0";
    QTest::newRow("1A") << "1A"
                        << "26";
    // Leading zeros do not count towards the size of the number: 1A2B is 4096 + 2560 + 32 + 11 =
    // 6699, although the text has 24 digits.
    QTest::newRow("24 digits") << "000000000000000000001A2B"
                               << "6699";
    QTest::newRow("7fffffff") << "7fffffff"
                              << "2147483647";
    // One above the largest signed 32-bit value, which the row before still gives as 2147483647.
    // It turns into 0 and not into a negative number.
    QTest::newRow("80000000") << "80000000"
                              << "0";
    QTest::newRow("-5") << "-5"
                        << "-5";
    QTest::newRow("xyz") << "xyz"
                         << "0";
}

void TestFormatters::shutterNumber()
{
    QFETCH(QString, id);
    QFETCH(QString, text);
    mRecord->mExifImageUniqueID = id;
    QCOMPARE(mRecord->leicaImageUniqueIDAsString(), text);
}

void TestFormatters::panelOfACameraFile()
{
    // Declared before the record, the folder is destroyed after it, and QTemporaryDir then deletes
    // the file.
    QTemporaryDir dir;
    VexamoRecord record(writeFile(dir.path(), QStringLiteral("L1000417.DNG"), buildDng()));
    QVERIFY(record.processFile());
    // The order counts, because the lines are compared index by index. The texts follow from the
    // builder's default values: 56/10 gives 5.6, lens type 135 gives 50/75 and its lens, and
    // 350/10 gives 35 with mm appended.
    const QList<QStringList> expected = {
        {"lblFileName", "FileName:", "L1000417.DNG"},
        {"lblDateTime", "Date/Time:", "2012:05:01 10:11:12"},
        {"lblExpTime", "Exp.Time:", "1/250 sec"},
        {"lblCamera", "Camera:", "M9 Digital Camera"},
        {"lblISO", "ISO:", "160"},
        {"lblSerial", "Serial:", "4711815"},
        {"lblFirmware", "FW:", "1.196.1.0"},
        {"lblApprAperture", "Appr. Aperture:", "5.6"},
        {"lblMetering", "Metering:", "Center-weighted average"},
        {"lblExpProgram", "Exp.Program", "Av [Aperture-priority]"},
        {"lblExpCorrection", "Exp.Correction", "-0.7"},
        {"lblFocalLength", "Focal Length:", "35mm"},
        {"lblFrameSelector", "Frame Selector:", "50/75"},
        {"lblLens", "Lens:", "Summicron-M 50mm f/2 (IV, V)"},
        {"lblShutterID", "ImageID:", "6699"},
        {"lblMeasuredLV", "MeasuredLV:", "8.10"},
        {"lblSensorBrightness", "ExternalSensorBrightness:", "-0.50"},
        {"lblSensorTemperature", "SensorTemperature:", "21C"},
    };
    const PanelTexts panel(record);
    // The size is compared first, since a failure here leaves the function before the loop can
    // index past the end of a shorter panel.
    QCOMPARE(panel.lines().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const PanelLine &line = panel.lines().at(i);
        QCOMPARE(QStringList({line.objectName, line.caption, line.text}), expected.at(i));
        // Looking a line up by its name has to give the same text as its place in the list; an
        // unknown name gives an empty text, as checked after the loop.
        QCOMPARE(panel.text(line.objectName), line.text);
    }
    QCOMPARE(panel.text(QStringLiteral("lblNone")), QString());
}

void TestFormatters::panelValues_data()
{
    // Numerator and denominator are doubles so that one table serves 32-bit rationals and plain
    // floating-point fields; a double holds every 32-bit integer exactly. Fields that are not
    // rationals ignore den.
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("num");
    QTest::addColumn<double>("den");
    QTest::addColumn<QString>("text");
    // With a zero on either side the panel shows n.a without a unit. The record's own text for
    // this case is n.A., so the panel does not just pass that on.
    QTest::newRow("no exposure time") << "lblExpTime"
                                      << "exposure" << 0.0 << 250.0 << "n.a";
    QTest::newRow("exposure time 1/0") << "lblExpTime"
                                       << "exposure" << 1.0 << 0.0 << "n.a";
    // 1/15 has no text in the record but is not a missing value, so the panel appends the unit to
    // the record's n.a as to any other text.
    QTest::newRow("unnamed exposure time") << "lblExpTime"
                                           << "exposure" << 1.0 << 15.0 << "n.a sec";
    QTest::newRow("exposure time 1/250") << "lblExpTime"
                                         << "exposure" << 1.0 << 250.0 << "1/250 sec";
    QTest::newRow("aperture 28/10") << "lblApprAperture"
                                    << "aperture" << 28.0 << 10.0 << "2.8";
    QTest::newRow("aperture 8/1") << "lblApprAperture"
                                  << "aperture" << 8.0 << 1.0 << "8.0";
    // A denominator need not be a power of ten: 425984 / 65536 is exactly 6.5.
    QTest::newRow("aperture 425984/65536") << "lblApprAperture"
                                           << "aperture" << 425984.0 << 65536.0 << "6.5";
    QTest::newRow("aperture 56/0") << "lblApprAperture"
                                   << "aperture" << 56.0 << 0.0 << "n.a";
    QTest::newRow("focal length 0/0") << "lblFocalLength"
                                      << "focal" << 0.0 << 0.0 << "n.a";
    QTest::newRow("focal length 50/1") << "lblFocalLength"
                                       << "focal" << 50.0 << 1.0 << "50mm";
    QTest::newRow("LV 12.3456") << "lblMeasuredLV"
                                << "lv" << 12.3456 << 0.0 << "12.35";
    QTest::newRow("LV -0.5") << "lblMeasuredLV"
                             << "lv" << -0.5 << 0.0 << "-0.50";
    QTest::newRow("brightness 8.1") << "lblSensorBrightness"
                                    << "brightness" << 8.1 << 0.0 << "8.10";
    QTest::newRow("temperature -5") << "lblSensorTemperature"
                                    << "temperature" << -5.0 << 0.0 << "-5C";
    // An ISO of zero, which is also the field's start value, is shown as 0 and not as n.a.
    QTest::newRow("ISO 0") << "lblISO"
                           << "iso" << 0.0 << 0.0 << "0";
}

void TestFormatters::panelValues()
{
    QFETCH(QString, label);
    QFETCH(QString, field);
    QFETCH(double, num);
    QFETCH(double, den);
    QFETCH(QString, text);
    if (field == "exposure") {
        mRecord->mExifExposureTimeNum = quint32(num);
        mRecord->mExifExposureTimeDen = quint32(den);
    } else if (field == "aperture") {
        mRecord->mLeicaApproximateFNumberNum = quint32(num);
        mRecord->mLeicaApproximateFNumberDen = quint32(den);
    } else if (field == "focal") {
        mRecord->mExifFocalLengthNum = quint32(num);
        mRecord->mExifFocalLengthDen = quint32(den);
    } else if (field == "lv") {
        mRecord->mLeicaMeasuredLV = num;
    } else if (field == "brightness") {
        mRecord->mLeicaExternalSensorBrightnessValue = num;
    } else if (field == "temperature") {
        mRecord->mLeicaCameraTemperature = qint32(num);
    } else {
        // Every field name not listed above ends here, so a row for another field needs a branch
        // of its own.
        mRecord->mExifISO = quint16(num);
    }
    // The panel is composed only after the fields are set, so that it cannot hold start values.
    QCOMPARE(PanelTexts(*mRecord).text(label), text);
}

// A point whatever the locale; exact halves away from zero, zero without its sign, NaN
// without one, and values past the fast path's range, as the panel has always written them.
void TestFormatters::fixedPoint_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("one decimal") << 2.5 << 1 << "2.5";
    QTest::newRow("rounded") << -1234.567 << 2 << "-1234.57";
    QTest::newRow("filled with zeros") << 8.1 << 2 << "8.10";
    // 0.125 is exact in binary, so this is a true half and goes away from zero, to 0.13. The
    // double just below it, two rows on, has to give 0.12.
    QTest::newRow("exact half up") << 0.125 << 2 << "0.13";
    QTest::newRow("exact half, negative") << -17.0 / 8 << 2 << "-2.13";
    QTest::newRow("just under a half") << std::nextafter(0.125, 0.0) << 2 << "0.12";
    QTest::newRow("no decimals") << 2.5 << 0 << "3";
    // Negative zero itself loses its sign, but -0.001 in the next row rounds to zero and keeps it
    // as -0.00. The sign depends on the value, not on the digits written.
    QTest::newRow("negative zero") << -0.0 << 2 << "0.00";
    QTest::newRow("rounded to zero from below") << -0.001 << 2 << "-0.00";
    QTest::newRow("NaN") << std::nan("") << 2 << "nan";
    QTest::newRow("NaN with its sign") << -std::nan("") << 1 << "nan";
    QTest::newRow("infinity") << -HUGE_VAL << 2 << "-inf";
    // 1e20 is beyond the range of a 64-bit integer, so it cannot be formatted by way of one.
    QTest::newRow("past the exact range") << 1e20 << 2 << "100000000000000000000.00";
    QTest::newRow("many decimals") << 1.0 / 3 << 8 << "0.33333333";
}

void TestFormatters::fixedPoint()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    // Makes sure that the German locale is in force. Without it the points expected below would
    // prove nothing.
    QCOMPARE(QLocale().toString(2.5, 'f', 1), QStringLiteral("2,5")); // the locale is German
    QCOMPARE(fixedPointText(value, decimals), text);
}

// Fixed-point texts are made without QString::number but must be its texts, digit for digit,
// also just beside the halves where the rounding turns.
void TestFormatters::fixedPointAsQStringNumber()
{
    // A fixed seed gives the same values on every run, so a failure can be repeated.
    QRandomGenerator random(20270104);
    for (int i = 0; i < 100000; ++i) {
        // Draws 0 to 7 decimals. The four kinds of value below take turns by i % 4, so each gets
        // 25000 of the values.
        const int decimals = int(random.bounded(8));
        const double scale = std::pow(10.0, decimals);
        double value;
        switch (i % 4) {
        case 0: { // any double at all
            // Random bits as a double also give NaNs, infinities, denormal numbers and huge
            // values. memcpy moves the bits without breaking the aliasing rules.
            const quint64 bits = random.generate64();
            std::memcpy(&value, &bits, sizeof value);
            break;
        }
        case 1: // a stored rational
            // Setting the lowest bit makes the divisor odd and therefore never zero. The casts to
            // qint32 let either side be negative.
            value = double(qint32(random.generate())) / double(qint32(random.generate() | 1));
            break;
        case 2: // near the panel's values, of every size
            // The factor lies in -0.5 to 0.5 and the exponent in -6 to 11, so the values reach up
            // to about 5e10 either way.
            value = (random.generateDouble() - 0.5) * std::pow(10.0, int(random.bounded(18)) - 6);
            break;
        default: // a half of the last decimal, and the doubles either side of it
            // The draw becomes a double before 1000000 is taken off, so nothing wraps below zero.
            // With 2 decimals a draw of 1000012 gives 12.5 / 100 = 0.125, a half of the last
            // decimal.
            value = (double(random.bounded(2000001)) - 1000000 + 0.5) / scale;
            // i / 4 numbers the values of this kind, and its remainder by 3 takes the half itself,
            // the next double above and the next below in turn. nextafter towards the value itself
            // returns it unchanged.
            value = std::nextafter(value, (i / 4) % 3 == 0 ? value : (i / 4) % 3 == 1 ? HUGE_VAL : -HUGE_VAL);
        }
        const QString expected = QString::number(value, 'f', decimals);
        // Compared by hand so that the message can name the value with 17 significant digits,
        // enough to identify the double.
        if (fixedPointText(value, decimals) != expected)
            QFAIL(qPrintable(QStringLiteral("%1 to %2 decimals: %3, not %4")
                                 .arg(value, 0, 'g', 17)
                                 .arg(decimals)
                                 .arg(fixedPointText(value, decimals), expected)));
    }
}

// The record keeps a text whole; the panel shows at most kMaxShownTextLength characters of it.
void TestFormatters::longTextsAreShownCut()
{
    // A text of exactly the greatest length is shown whole; the cut begins one character later.
    mRecord->mLeicaSerialNumber = QString(kMaxShownTextLength, QLatin1Char('7'));
    QCOMPARE(PanelTexts(*mRecord).text(QStringLiteral("lblSerial")), mRecord->mLeicaSerialNumber);
    mRecord->mLeicaSerialNumber = QString(100000, QLatin1Char('7'));
    const QString shown = PanelTexts(*mRecord).text(QStringLiteral("lblSerial"));
    QCOMPARE(shown.size(), kMaxShownTextLength);
    // The ellipsis U+2026 counts towards the limit, so one character less of the text itself
    // remains.
    QCOMPARE(shown, QString(kMaxShownTextLength - 1, QLatin1Char('7')) + QChar(0x2026));
    QCOMPARE(mRecord->mLeicaSerialNumber.size(), 100000);
    mRecord->mLeicaSerialNumber.clear();
}

void TestFormatters::plainTextShowsControlsVisibly_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "4711815"
                           << "4711815";
    // U+00A0 and U+00FF lie just outside the C1 controls, which end at U+009F, so they must pass
    // unchanged.
    QTest::newRow("Latin-1 letters stay")
        << QStringLiteral("M\u00fcller \u00a0\u00ff") << QStringLiteral("M\u00fcller \u00a0\u00ff");
    QTest::newRow("CR LF") << "47\r\n11" << QStringLiteral("47\u240D\u240A11");
    // A control below 0x20 becomes the symbol at U+2400 plus its code: 0x1B gives U+241B and 0x07
    // gives U+2407. DEL, 0x7F, has the symbol U+2421 instead, as the next row shows.
    QTest::newRow("escape sequence") << "\x1b[2J\x1b]0;title\x07" << QStringLiteral("\u241B[2J\u241B]0;title\u2407");
    QTest::newRow("tab, SOH, US, DEL") << "\t\x01\x1f\x7f" << QStringLiteral("\u2409\u2401\u241F\u2421");
    // A C1 control is written as its two-character form, the ESC symbol and the code less 0x40:
    // 0x9B gives [ (0x5B), 0x85 gives E (0x45), 0x80 gives @ and 0x9F gives _.
    QTest::newRow("C1: CSI, NEL, first and last")
        << QStringLiteral("\u009b31m\u0085\u0080\u009f") << QStringLiteral("\u241B[31m\u241BE\u241B@\u241B_");
}

// What vexamo-info prints and the window copies keeps each value on its line and sends no
// control character; the panel's own texts, which JSON gives, stay as read.
void TestFormatters::plainTextShowsControlsVisibly()
{
    QFETCH(QString, serial);
    QFETCH(QString, shown);
    mRecord->mLeicaSerialNumber = serial;
    const PanelTexts panel(*mRecord);
    QCOMPARE(panel.text(QStringLiteral("lblSerial")), serial);
    const QStringList lines = panelTextBlock(panel.lines()).split(QLatin1Char('\n'));
    // Each panel line ends in a line feed, so splitting leaves one empty piece after the last. A
    // line feed let through from the serial number would make the count larger.
    QCOMPARE(lines.size(), panel.lines().size() + 1);
    // The caption is padded with blanks to the column where values start, so the number of blanks
    // is part of what is checked.
    QVERIFY(lines.contains(QStringLiteral("Serial:                   ") + shown));
    mRecord->mLeicaSerialNumber.clear();
}

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included below it.
QTEST_MAIN(TestFormatters)
#include "tst_formatters.moc"
