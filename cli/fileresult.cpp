#include "fileresult.h"

#include "jsontext.h"
#include "programinfo.h"
#include "tvexamorecord.h"

#include <QFile>

namespace {

// The stored values as a JSON object, keyed by the record's field names, written for its place
// in vexamo-info's output: in a file's object, in the array.
QByteArray recordJson(const TVexamoRecord &record)
{
    using namespace JsonText;
    constexpr int kLevel = 2;
    std::vector<Member> members{
        {"mLeicaSerialNumber", string(record.mLeicaSerialNumber)},
        {"mLeicaFirmwareVersion", string(record.mLeicaFirmwareVersion)},
        {"mLeicaCameraTemperature", number(qint64(record.mLeicaCameraTemperature))},
        {"mLeicaLensType", number(qint64(record.mLeicaLensType))},
        {"mLeicaApproximateFNumberNum", number(qint64(record.mLeicaApproximateFNumberNum))},
        {"mLeicaApproximateFNumberDen", number(qint64(record.mLeicaApproximateFNumberDen))},
        {"mLeicaMeasuredLV", number(record.mLeicaMeasuredLV)},
        {"mLeicaExternalSensorBrightnessValue", number(record.mLeicaExternalSensorBrightnessValue)},
        {"mExifImageWidth", number(qint64(record.mExifImageWidth))},
        {"mExifImageHeight", number(qint64(record.mExifImageHeight))},
        {"mExifMake", string(record.mExifMake)},
        {"mExifModel", string(record.mExifModel)},
        {"mExifStripOffsets", number(qint64(record.mExifStripOffsets))},
        {"mExifOrientation", number(qint64(record.mExifOrientation))},
        {"mExifStripByteCounts", number(qint64(record.mExifStripByteCounts))},
        {"mExifSoftware", string(record.mExifSoftware)},
        {"mExifExposureTimeDen", number(qint64(record.mExifExposureTimeDen))},
        {"mExifExposureTimeNum", number(qint64(record.mExifExposureTimeNum))},
        {"mExifExposureProgram", number(qint64(record.mExifExposureProgram))},
        {"mExifISO", number(qint64(record.mExifISO))},
        {"mExifDateTimeOriginal", string(record.mExifDateTimeOriginal)},
        {"mExifExposureCompensationNum", number(qint64(record.mExifExposureCompensationNum))},
        {"mExifExposureCompensationDen", number(qint64(record.mExifExposureCompensationDen))},
        {"mExifMeteringMode", number(qint64(record.mExifMeteringMode))},
        {"mExifFocalLengthDen", number(qint64(record.mExifFocalLengthDen))},
        {"mExifFocalLengthNum", number(qint64(record.mExifFocalLengthNum))},
        {"mMakerNoteOffset", number(qint64(record.mMakerNoteOffset))},
        {"mExifImageUniqueID", string(record.mExifImageUniqueID)},
        {"mSubDirPos3000", number(qint64(record.mSubDirPos3000))},
        {"mSubDirPos3100", number(qint64(record.mSubDirPos3100))},
        {"mSubDirPos3400", number(qint64(record.mSubDirPos3400))},
        {"mSubDirPos3900", number(qint64(record.mSubDirPos3900))},
        {"mFileName", string(record.mFileName)},
        {"mNextIFDOffset", number(qint64(record.mNextIFDOffset))},
        {"mFileKind", number(qint64(record.mFileKind))},
    };
    if (record.hasPreview()) {
        const QSize size = record.previewSize();
        members.push_back({"mPreviewImage", object({{"width", number(qint64(size.width()))},
                                                    {"height", number(qint64(size.height()))}},
                                                   kLevel + 1)});
    } else {
        members.push_back({"mPreviewImage", null()});
    }
    return object(std::move(members), kLevel);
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
        result.record = recordJson(record);
    return result;
}

QList<PanelLine> panelCaptions()
{
    const TVexamoRecord unread{QString()};
    return PanelTexts(unread).lines();
}
