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
        {"mLeicaCameraTemperature", number(record.mLeicaCameraTemperature)},
        {"mLeicaLensType", number(record.mLeicaLensType)},
        {"mLeicaApproximateFNumberNum", number(record.mLeicaApproximateFNumberNum)},
        {"mLeicaApproximateFNumberDen", number(record.mLeicaApproximateFNumberDen)},
        {"mLeicaMeasuredLV", number(record.mLeicaMeasuredLV)},
        {"mLeicaExternalSensorBrightnessValue", number(record.mLeicaExternalSensorBrightnessValue)},
        {"mExifImageWidth", number(record.mExifImageWidth)},
        {"mExifImageHeight", number(record.mExifImageHeight)},
        {"mExifMake", string(record.mExifMake)},
        {"mExifModel", string(record.mExifModel)},
        {"mExifStripOffsets", number(record.mExifStripOffsets)},
        {"mExifOrientation", number(record.mExifOrientation)},
        {"mExifStripByteCounts", number(record.mExifStripByteCounts)},
        {"mExifSoftware", string(record.mExifSoftware)},
        {"mExifExposureTimeDen", number(record.mExifExposureTimeDen)},
        {"mExifExposureTimeNum", number(record.mExifExposureTimeNum)},
        {"mExifExposureProgram", number(record.mExifExposureProgram)},
        {"mExifISO", number(record.mExifISO)},
        {"mExifDateTimeOriginal", string(record.mExifDateTimeOriginal)},
        {"mExifExposureCompensationNum", number(record.mExifExposureCompensationNum)},
        {"mExifExposureCompensationDen", number(record.mExifExposureCompensationDen)},
        {"mExifMeteringMode", number(record.mExifMeteringMode)},
        {"mExifFocalLengthDen", number(record.mExifFocalLengthDen)},
        {"mExifFocalLengthNum", number(record.mExifFocalLengthNum)},
        {"mMakerNoteOffset", number(record.mMakerNoteOffset)},
        {"mExifImageUniqueID", string(record.mExifImageUniqueID)},
        {"mSubDirPos3000", number(record.mSubDirPos3000)},
        {"mSubDirPos3100", number(record.mSubDirPos3100)},
        {"mSubDirPos3400", number(record.mSubDirPos3400)},
        {"mSubDirPos3900", number(record.mSubDirPos3900)},
        {"mFileName", string(record.mFileName)},
        {"mNextIFDOffset", number(record.mNextIFDOffset)},
        {"mFileKind", number(record.mFileKind)},
    };
    if (record.hasPreview()) {
        const QSize size = record.previewSize();
        members.push_back({"mPreviewImage", object({{"width", number(size.width())},
                                                    {"height", number(size.height())}},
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
    if (result.accepted) {
        result.panel = PanelTexts(record).lines();
        result.shutterNumber = record.leicaImageUniqueID();
    } else {
        result.error = rejection(record);
    }
    if (withRecord)
        result.record = recordJson(record);
    return result;
}

QList<PanelLine> panelCaptions()
{
    const TVexamoRecord unread{QString()};
    return PanelTexts(unread).lines();
}
