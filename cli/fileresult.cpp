#include "fileresult.h"

#include "programinfo.h"
#include "tvexamorecord.h"

#include <QFile>

namespace {

// The stored values, keyed by the record's field names.
QJsonObject recordObject(const TVexamoRecord &record)
{
    QJsonValue preview;
    if (record.hasPreview())
        preview = QJsonObject{{"width", record.previewSize().width()}, {"height", record.previewSize().height()}};
    return {
        {"mLeicaSerialNumber", record.mLeicaSerialNumber},
        {"mLeicaFirmwareVersion", record.mLeicaFirmwareVersion},
        {"mLeicaCameraTemperature", record.mLeicaCameraTemperature},
        {"mLeicaLensType", record.mLeicaLensType},
        {"mLeicaApproximateFNumberNum", qint64(record.mLeicaApproximateFNumberNum)},
        {"mLeicaApproximateFNumberDen", qint64(record.mLeicaApproximateFNumberDen)},
        {"mLeicaMeasuredLV", record.mLeicaMeasuredLV},
        {"mLeicaExternalSensorBrightnessValue", record.mLeicaExternalSensorBrightnessValue},
        {"mExifImageWidth", record.mExifImageWidth},
        {"mExifImageHeight", record.mExifImageHeight},
        {"mExifMake", record.mExifMake},
        {"mExifModel", record.mExifModel},
        {"mExifStripOffsets", qint64(record.mExifStripOffsets)},
        {"mExifOrientation", record.mExifOrientation},
        {"mExifStripByteCounts", qint64(record.mExifStripByteCounts)},
        {"mExifSoftware", record.mExifSoftware},
        {"mExifExposureTimeDen", qint64(record.mExifExposureTimeDen)},
        {"mExifExposureTimeNum", qint64(record.mExifExposureTimeNum)},
        {"mExifExposureProgram", record.mExifExposureProgram},
        {"mExifISO", record.mExifISO},
        {"mExifDateTimeOriginal", record.mExifDateTimeOriginal},
        {"mExifExposureCompensationNum", record.mExifExposureCompensationNum},
        {"mExifExposureCompensationDen", record.mExifExposureCompensationDen},
        {"mExifMeteringMode", record.mExifMeteringMode},
        {"mExifFocalLengthDen", qint64(record.mExifFocalLengthDen)},
        {"mExifFocalLengthNum", qint64(record.mExifFocalLengthNum)},
        {"mMakerNoteOffset", qint64(record.mMakerNoteOffset)},
        {"mExifImageUniqueID", record.mExifImageUniqueID},
        {"mSubDirPos3000", qint64(record.mSubDirPos3000)},
        {"mSubDirPos3100", qint64(record.mSubDirPos3100)},
        {"mSubDirPos3400", qint64(record.mSubDirPos3400)},
        {"mSubDirPos3900", qint64(record.mSubDirPos3900)},
        {"mPreviewImage", preview},
        {"mFileName", record.mFileName},
        {"mNextIFDOffset", qint64(record.mNextIFDOffset)},
        {"mFileKind", record.mFileKind},
    };
}

} // namespace

QString rejection(const TVexamoRecord &record)
{
    const QString openError = record.openError();
    return openError.isEmpty() ? ProgramInfo::rejectedFileMessage : openError;
}

FileResult examine(const QByteArray &nativePath, bool withRecord)
{
    FileResult result;
    result.nativePath = nativePath;
    result.path = QFile::decodeName(nativePath);
    TVexamoRecord record(TVexamoRecord::NativePath{nativePath}, result.path);
    result.accepted = record.processFile();
    if (result.accepted)
        result.panel = PanelTexts(record).lines();
    else
        result.error = rejection(record);
    if (withRecord)
        result.record = recordObject(record);
    return result;
}

QList<PanelLine> panelCaptions()
{
    const TVexamoRecord unread{QString()};
    return PanelTexts(unread).lines();
}
