/*
 * Turns a record into the captioned lines of the panel and, on request, into one block of plain
 * text. The PanelTexts constructor takes formatted values from the record, adds units and cuts
 * long texts of the file with shownText. Control characters stay in these lines and are replaced
 * only when panelTextBlock writes them out. rejectionReason works from the record alone, for files
 * that get no panel.
 */
#include "reader/paneltexts.h"

#include "reader/fallbacktexts.h"
#include "reader/fixedpointtext.h"
#include "reader/vexamorecord.h"

#include <QStringBuilder>
#include <QVarLengthArray>

#include <algorithm>

namespace {

// A quotient in fixed-point notation, or the fallback text when the denominator is 0.
QString quotientText(double numerator, double denominator, int decimals)
{
    // Tested before dividing, so no infinity or NaN reaches the formatter. A numerator of 0 is a
    // value: 0/10 gives "0.0".
    if (denominator == 0)
        return FallbackText::kNotNamed;
    return fixedPointText(numerator / denominator, decimals);
}

} // namespace

PanelTexts::PanelTexts(const VexamoRecord &record)
{
    // The same test as in exif_0x829A_ExposureTimeAsString, repeated so that " sec" is left off
    // when there is no time; the panel then shows "n.a" where the record's own text would be
    // "n.A.".
    const bool hasExposureTime = record.mExifExposureTimeNum != 0 && record.mExifExposureTimeDen != 0;
    // A value without a number is shown without its unit. A number and its unit are joined
    // with % (QStringBuilder), in one allocation, as the panel is made for every file of a batch.
    const QString focalLength = record.mExifFocalLengthDen == 0
        ? QString(FallbackText::kNotNamed)
        : record.exif_0x920A_FocalLengthAsString() % QLatin1String("mm");

    // All texts are made here, once, so a later change to the record does not show in the lines.
    // The object names are the keys text() searches by, and the order is the one lines() hands
    // out.
    mLines = {
        {QStringLiteral("lblFileName"), QStringLiteral("FileName:"), record.fileName()},
        {QStringLiteral("lblDateTime"), QStringLiteral("Date/Time:"), shownText(record.mExifDateTimeOriginal)},
        {QStringLiteral("lblExpTime"), QStringLiteral("Exp.Time:"),
         hasExposureTime ? record.exif_0x829A_ExposureTimeAsString() % QLatin1String(" sec")
                         : QString(FallbackText::kNotNamed)},
        {QStringLiteral("lblCamera"), QStringLiteral("Camera:"), shownText(record.mExifModel)},
        {QStringLiteral("lblISO"), QStringLiteral("ISO:"), record.exif_0x8827_ISOAsString()},
        {QStringLiteral("lblSerial"), QStringLiteral("Serial:"), shownText(record.mLeicaSerialNumber)},
        {QStringLiteral("lblFirmware"), QStringLiteral("FW:"), shownText(record.mLeicaFirmwareVersion)},
        {QStringLiteral("lblApprAperture"), QStringLiteral("Appr. Aperture:"),
         quotientText(record.mLeicaApproximateFNumberNum, record.mLeicaApproximateFNumberDen, 1)},
        {QStringLiteral("lblMetering"), QStringLiteral("Metering:"), record.exif_0x9207_MeteringModeAsString()},
        {QStringLiteral("lblExpProgram"), QStringLiteral("Exp.Program"), record.exif_0x8822_ExpProgAsString()},
        {QStringLiteral("lblExpCorrection"), QStringLiteral("Exp.Correction"),
         record.exif_0x9204_ExpCompensationAsString()},
        {QStringLiteral("lblFocalLength"), QStringLiteral("Focal Length:"), focalLength},
        {QStringLiteral("lblFrameSelector"), QStringLiteral("Frame Selector:"), record.leicaFrameSelectorAsString()},
        {QStringLiteral("lblLens"), QStringLiteral("Lens:"), record.leicaLensTypeAsString()},
        {QStringLiteral("lblShutterID"), QStringLiteral("ImageID:"), record.leicaImageUniqueIDAsString()},
        {QStringLiteral("lblMeasuredLV"), QStringLiteral("MeasuredLV:"), fixedPointText(record.mLeicaMeasuredLV, 2)},
        {QStringLiteral("lblSensorBrightness"), QStringLiteral("ExternalSensorBrightness:"),
         fixedPointText(record.mLeicaExternalSensorBrightnessValue, 2)},
        {QStringLiteral("lblSensorTemperature"), QStringLiteral("SensorTemperature:"),
         QString::number(record.mLeicaCameraTemperature) % QLatin1String("C")},
    };
}

QString PanelTexts::text(const QString &objectName) const
{
    // The name must match exactly, including letter case; the first match wins.
    for (const PanelLine &line : mLines) {
        if (line.objectName == objectName)
            return line.text;
    }
    return QString();
}

QString panelTextBlock(const QList<PanelLine> &lines, const QString &indent)
{
    // One blank after the padded caption and the line break at the end.
    constexpr qsizetype kLineBreakAndSpace = 2;
    // The texts as shown (a copy shares the text's letters unless it has controls to show).
    QVarLengthArray<QString, 32> texts;
    // The first pass measures what the second writes. With captions "ISO:" and "Camera:", texts
    // "200" and "M8" and no indent, width is 7 and letters 5, so the block has 2 * (0 + 7 + 2) + 5
    // = 23 characters.
    qsizetype width = 0;
    qsizetype letters = 0;
    for (const PanelLine &line : lines) {
        width = qMax(width, line.caption.size());
        // Replaced before counting, since a C1 control becomes two characters and changes the
        // length.
        texts.append(visibleControls(line.text));
        letters += texts.back().size();
    }
    // Written in place into one string of its final length: vexamo-info writes one per file.
    QString block(lines.size() * (indent.size() + width + kLineBreakAndSpace) + letters, Qt::Uninitialized);
    QChar *to = block.data();
    const auto put = [&to](const QString &text) { to = std::copy(text.cbegin(), text.cend(), to); };
    // Must write exactly the characters counted above: the block starts uninitialized and nothing
    // checks its end, so a change to the line layout needs the same change in the size.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        put(indent);
        put(lines[i].caption);
        // Pads to the widest caption plus one blank: "ISO:" beside "Camera:" gets 7 - 4 + 1 = 4
        // blanks.
        to = std::fill_n(to, width - lines[i].caption.size() + 1, QLatin1Char(' '));
        put(texts[i]);
        *to++ = QLatin1Char('\n');
    }
    return block;
}

QString rejectionReason(const VexamoRecord &record)
{
    // Comes first because the tests below judge what was read from the file.
    if (!record.openError().isEmpty())
        return record.openError();
    if (record.mFileKind != 1)
        return QStringLiteral("Not a TIFF file");
    // A missing model may be empty or hold the record's mark for a text not supplied.
    if (record.mExifModel.isEmpty() || record.mExifModel == FallbackText::kNotSupplied)
        return QStringLiteral("A TIFF file without a camera model");
    // What remains is taken to be another camera's file without testing for it, so call this only
    // for a record that was refused.
    return QStringLiteral("A DNG of another camera: \"%1\"").arg(shownText(record.mExifModel));
}

QString shownText(const QString &text)
{
    if (text.size() <= kMaxShownTextLength)
        return text;
    // The ellipsis counts towards the limit: a text of 1025 characters becomes 1023 and "…", 1024
    // in all.
    return text.left(kMaxShownTextLength - 1) + QChar(0x2026);
}

QString visibleControls(const QString &text)
{
    constexpr char16_t kControlPictures = 0x2400; // U+2400 "␀" to U+241F "␟"
    constexpr char16_t kDeletePicture = 0x2421; // "␡"
    constexpr char16_t kEscapePicture = kControlPictures + 0x1B;
    constexpr char16_t kDelete = 0x7F;
    constexpr char16_t kFirstC1 = 0x80;
    constexpr char16_t kLastC1 = 0x9F;
    constexpr char16_t kC1ToLetter = 0x40; // U+0080 + n is ESC followed by U+0040 + n
    // DEL lies directly before the C1 controls, so one range covers both.
    const auto isControl
        = [](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= kDelete && c.unicode() <= kLastC1); };
    // Text without controls is returned as it is, without building a new string.
    if (std::none_of(text.cbegin(), text.cend(), isControl))
        return text;
    QString visible;
    // The 16 are spare room for C1 controls, which take two characters each; the string grows if
    // there are more.
    visible.reserve(text.size() + 16);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A line feed, 0x0A, becomes U+240A. U+009B becomes "␛" and 0x9B - 0x80 + 0x40 = 0x5B,
        // "[". Tabs are replaced as well.
        if (u < 0x20)
            visible += QChar(char16_t(kControlPictures + u));
        else if (u == kDelete)
            visible += QChar(kDeletePicture);
        else if (u >= kFirstC1 && u <= kLastC1)
            visible.append(QChar(kEscapePicture)).append(QChar(char16_t(u - kFirstC1 + kC1ToLetter)));
        else
            visible += c;
    }
    return visible;
}
