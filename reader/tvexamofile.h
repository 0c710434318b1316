#pragma once

#include <QString>
#include <QtGlobal>

class QDataStream;
class QFile;
class QIODevice;
class QPixmap;

// The reader record of one opened DNG file: the values that the directory walk takes from
// the file, the preview image, and the texts derived from those values.
class TVexamoFile
{
public:
    explicit TVexamoFile(QString fileName);
    ~TVexamoFile();

    TVexamoFile(const TVexamoFile &) = delete;
    TVexamoFile &operator=(const TVexamoFile &) = delete;

    QString fileName() const;
    bool hasPreviewImage() const;
    QPixmap *previewImage() const;

    bool processFile();

    // EXIF values as texts.
    QString exif_0x829A_ExposureTimeAsString() const;
    QString exif_0x8822_ExpProgAsString() const;
    QString exif_0x8827_ISOAsString() const;
    QString exif_0x9204_ExpCompensationAsString() const;
    QString exif_0x9207_MeteringModeAsString() const;
    QString exif_0x920A_FocalLengthAsString() const;

    // Leica maker-note values as texts.
    QString leicaFrameSelectorAsString() const;
    QString leicaLensTypeAsString() const;
    QString leicaImageUniqueIDAsString() const;

    // From the Leica maker note's sub-directories.
    QString mLeicaSerialNumber;
    QString mLeicaFirmwareVersion;
    qint32 mLeicaCameraTemperature = 0;
    qint32 mLeicaLensType = 0;
    quint32 mLeicaApproximateFNumberNum = 0;
    quint32 mLeicaApproximateFNumberDen = 0;
    double mLeicaMeasuredLV = 0;
    double mLeicaExternalSensorBrightnessValue = 0;

    // From the TIFF and EXIF directories.
    qint32 mExifImageWidth = 0;
    qint32 mExifImageHeight = 0;
    QString mExifMake;
    QString mExifModel;
    quint32 mExifStripOffsets = 0;
    quint16 mExifOrientation = 0;
    quint32 mExifStripByteCounts = 0;
    QString mExifSoftware;
    quint32 mExifExposureTimeDen = 0;
    quint32 mExifExposureTimeNum = 0;
    quint16 mExifExposureProgram = 0;
    quint16 mExifISO = 0;
    QString mExifDateTimeOriginal;
    qint32 mExifExposureCompensationNum = 0;
    qint32 mExifExposureCompensationDen = 0;
    quint16 mExifMeteringMode = 0;
    quint32 mExifFocalLengthDen = 0;
    quint32 mExifFocalLengthNum = 0;
    quint32 mMakerNoteOffset = 0;
    QString mExifImageUniqueID;
    quint32 mSubDirPos3000 = 0;
    quint32 mSubDirPos3100 = 0;
    quint32 mSubDirPos3400 = 0;
    quint32 mSubDirPos3900 = 0;

    QPixmap *mPreviewImage = nullptr;
    QString mFileName;
    QFile *mFile = nullptr;
    QDataStream *mStream = nullptr;
    quint32 mNextIFDOffset = 0;
    qint32 mFileKind = 0;

private:
    QPixmap *extractPreviewPic(unsigned int position, unsigned int length);
    void processIFD();
    QString readIFDStringEntry(long long position);
    void processMakerNoteLeica();
    void processPanasonicSubDirIFD();
};
