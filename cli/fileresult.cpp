#include "fileresult.h"

#include "programinfo.h"
#include "tvexamorecord.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QString rejection(const QByteArray &nativePath)
{
    // Opened without waiting, so that a named pipe or a device cannot hold the probe.
    const int descriptor = open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct stat status;
    const bool regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    close(descriptor);
    return regular ? ProgramInfo::rejectedFileMessage : QStringLiteral("Not a regular file");
}

FileResult examine(const QByteArray &nativePath, bool withRecord)
{
    FileResult result;
    result.nativePath = nativePath;
    result.path = QFile::decodeName(nativePath);
    TVexamoRecord record(result.path);
    result.accepted = record.processFile();
    if (result.accepted)
        result.panel = PanelTexts(record).lines();
    else
        result.error = rejection(nativePath);
    if (withRecord)
        result.record = recordObject(record);
    return result;
}

QList<PanelLine> panelCaptions()
{
    const TVexamoRecord unread{QString()};
    return PanelTexts(unread).lines();
}
