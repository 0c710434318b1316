#include "fileresult.h"

#include "programinfo.h"
#include "tvexamorecord.h"

#include <QFile>

namespace {

// The stored values, keyed by the record's field names.
std::vector<JsonText::Member> recordMembers(const TVexamoRecord &record)
{
    using namespace JsonText;
    std::vector<Member> members{
        member("mLeicaSerialNumber", string(record.mLeicaSerialNumber)),
        member("mLeicaFirmwareVersion", string(record.mLeicaFirmwareVersion)),
        member("mLeicaCameraTemperature", number(qint64(record.mLeicaCameraTemperature))),
        member("mLeicaLensType", number(qint64(record.mLeicaLensType))),
        member("mLeicaApproximateFNumberNum", number(qint64(record.mLeicaApproximateFNumberNum))),
        member("mLeicaApproximateFNumberDen", number(qint64(record.mLeicaApproximateFNumberDen))),
        member("mLeicaMeasuredLV", number(record.mLeicaMeasuredLV)),
        member("mLeicaExternalSensorBrightnessValue", number(record.mLeicaExternalSensorBrightnessValue)),
        member("mExifImageWidth", number(qint64(record.mExifImageWidth))),
        member("mExifImageHeight", number(qint64(record.mExifImageHeight))),
        member("mExifMake", string(record.mExifMake)),
        member("mExifModel", string(record.mExifModel)),
        member("mExifStripOffsets", number(qint64(record.mExifStripOffsets))),
        member("mExifOrientation", number(qint64(record.mExifOrientation))),
        member("mExifStripByteCounts", number(qint64(record.mExifStripByteCounts))),
        member("mExifSoftware", string(record.mExifSoftware)),
        member("mExifExposureTimeDen", number(qint64(record.mExifExposureTimeDen))),
        member("mExifExposureTimeNum", number(qint64(record.mExifExposureTimeNum))),
        member("mExifExposureProgram", number(qint64(record.mExifExposureProgram))),
        member("mExifISO", number(qint64(record.mExifISO))),
        member("mExifDateTimeOriginal", string(record.mExifDateTimeOriginal)),
        member("mExifExposureCompensationNum", number(qint64(record.mExifExposureCompensationNum))),
        member("mExifExposureCompensationDen", number(qint64(record.mExifExposureCompensationDen))),
        member("mExifMeteringMode", number(qint64(record.mExifMeteringMode))),
        member("mExifFocalLengthDen", number(qint64(record.mExifFocalLengthDen))),
        member("mExifFocalLengthNum", number(qint64(record.mExifFocalLengthNum))),
        member("mMakerNoteOffset", number(qint64(record.mMakerNoteOffset))),
        member("mExifImageUniqueID", string(record.mExifImageUniqueID)),
        member("mSubDirPos3000", number(qint64(record.mSubDirPos3000))),
        member("mSubDirPos3100", number(qint64(record.mSubDirPos3100))),
        member("mSubDirPos3400", number(qint64(record.mSubDirPos3400))),
        member("mSubDirPos3900", number(qint64(record.mSubDirPos3900))),
        member("mFileName", string(record.mFileName)),
        member("mNextIFDOffset", number(qint64(record.mNextIFDOffset))),
        member("mFileKind", number(qint64(record.mFileKind))),
    };
    if (record.hasPreview()) {
        const QSize size = record.previewSize();
        members.push_back(member("mPreviewImage", {member("width", number(qint64(size.width()))),
                                                   member("height", number(qint64(size.height())))}));
    } else {
        members.push_back(member("mPreviewImage", null()));
    }
    return members;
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
        result.record = recordMembers(record);
    return result;
}

QList<PanelLine> panelCaptions()
{
    const TVexamoRecord unread{QString()};
    return PanelTexts(unread).lines();
}
