#include "paneltexts.h"

#include "fallbacktexts.h"
#include "fixedpointtext.h"
#include "tvexamorecord.h"

namespace {

// A quotient in fixed-point notation, or the fallback text when the denominator is 0.
QString quotientText(double numerator, double denominator, int decimals)
{
    if (denominator == 0)
        return FallbackText::kNotNamed;
    return fixedPointText(numerator / denominator, decimals);
}

} // namespace

PanelTexts::PanelTexts(const TVexamoRecord &record)
{
    const bool hasExposureTime = record.mExifExposureTimeNum != 0 && record.mExifExposureTimeDen != 0;
    // A value without a number is shown without its unit.
    const QString focalLength = record.mExifFocalLengthDen == 0
        ? QString(FallbackText::kNotNamed)
        : record.exif_0x920A_FocalLengthAsString() + QStringLiteral("mm");

    mLines = {
        {QStringLiteral("lblFileName"), QStringLiteral("FileName:"), record.fileName()},
        {QStringLiteral("lblDateTime"), QStringLiteral("Date/Time:"), shownText(record.mExifDateTimeOriginal)},
        {QStringLiteral("lblExpTime"), QStringLiteral("Exp.Time:"),
         hasExposureTime ? record.exif_0x829A_ExposureTimeAsString() + QStringLiteral(" sec")
                         : QString(FallbackText::kNotNamed)},
        {QStringLiteral("lblCamera"), QStringLiteral("Camera:"), shownText(record.mExifModel)},
        {QStringLiteral("lblISO"), QStringLiteral("ISO:"), record.exif_0x8827_ISOAsString()},
        {QStringLiteral("lblSerial"), QStringLiteral("Serial:"), shownText(record.mLeicaSerialNumber)},
        {QStringLiteral("lblFirmware"), QStringLiteral("FW:"), shownText(record.mLeicaFirmwareVersion)},
        {QStringLiteral("lblApprAperture"), QStringLiteral("Appr. Aperture:"),
         quotientText(record.mLeicaApproximateFNumberNum, record.mLeicaApproximateFNumberDen, 1)},
        {QStringLiteral("lblMetering"), QStringLiteral("Metering:"), record.exif_0x9207_MeteringModeAsString()},
        {QStringLiteral("lblExpProgram"), QStringLiteral("Exp.Program"), record.exif_0x8822_ExpProgAsString()},
        {QStringLiteral("lblExpCorrection"), QStringLiteral("Exp.Correction"), record.exif_0x9204_ExpCompensationAsString()},
        {QStringLiteral("lblFocalLength"), QStringLiteral("Focal Length:"), focalLength},
        {QStringLiteral("lblFrameSelector"), QStringLiteral("Frame Selector:"), record.leicaFrameSelectorAsString()},
        {QStringLiteral("lblLens"), QStringLiteral("Lens:"), record.leicaLensTypeAsString()},
        {QStringLiteral("lblShutterID"), QStringLiteral("ImageID:"), record.leicaImageUniqueIDAsString()},
        {QStringLiteral("lblMeasuredLV"), QStringLiteral("MeasuredLV:"), fixedPointText(record.mLeicaMeasuredLV, 2)},
        {QStringLiteral("lblSensorBrightness"), QStringLiteral("ExternalSensorBrightness:"),
         fixedPointText(record.mLeicaExternalSensorBrightnessValue, 2)},
        {QStringLiteral("lblSensorTemperature"), QStringLiteral("SensorTemperature:"),
         QString::number(record.mLeicaCameraTemperature) + QStringLiteral("C")},
    };
}

QString PanelTexts::text(const QString &objectName) const
{
    for (const PanelLine &line : mLines) {
        if (line.objectName == objectName)
            return line.text;
    }
    return QString();
}

QString panelTextBlock(const QList<PanelLine> &lines, const QString &indent)
{
    qsizetype width = 0;
    for (const PanelLine &line : lines)
        width = qMax(width, line.caption.size());
    QString block;
    for (const PanelLine &line : lines)
        block += indent + line.caption.leftJustified(width) + QLatin1Char(' ') + line.text + QLatin1Char('\n');
    return block;
}

QString rejectionReason(const TVexamoRecord &record)
{
    if (!record.openError().isEmpty())
        return record.openError();
    if (record.mFileKind != 1)
        return QStringLiteral("Not a TIFF file");
    if (record.mExifModel.isEmpty() || record.mExifModel == FallbackText::kNotSupplied)
        return QStringLiteral("A TIFF file without a camera model");
    return QStringLiteral("A DNG of another camera: \"%1\"").arg(shownText(record.mExifModel));
}

QString shownText(const QString &text)
{
    if (text.size() <= kMaxShownTextLength)
        return text;
    return text.left(kMaxShownTextLength - 1) + QChar(0x2026);
}
