#include "inspect/tvexamofile.h"

#include <algorithm>

namespace {

// What a pixel without strip data shows: the zeros a read past the end of the file gives.
constexpr QRgb kMissingPixel = 0xFF000000;

} // namespace

TVexamoFile::TVexamoFile(QString fileName)
    : mRecord(std::move(fileName))
{
}

TVexamoFile::TVexamoFile(const VexamoRecord::NativePath &path, QString fileName)
    : mRecord(path, std::move(fileName))
{
}

TVexamoFile::TVexamoFile(QString fileName, const QByteArray &contents)
    : mRecord(std::move(fileName), contents)
{
}

const Histogram &TVexamoFile::noLevels()
{
    static const Histogram levels = countRgbLevels(QImage());
    return levels;
}

bool TVexamoFile::processFile(Levels levels)
{
    // The strip is read straight into the image: into its last three quarters, which hold
    // the at most three bytes a pixel the core reads; spreadPreviewStrip spreads them out.
    QImage image;
    const bool accepted = mRecord.processFile([&](qint64) {
        image = QImage(mRecord.previewSize(), QImage::Format_RGB32);
        return reinterpret_cast<char *>(image.bits()) + image.sizeInBytes()
            - 3 * qint64(image.width()) * image.height();
    });
    if (hasPreviewImage()) {
        mPreview = std::move(image);
        spreadPreviewStrip();
        if (levels == Levels::Counted)
            mDistribution = countRgbLevels(mPreview);
    }
    return accepted;
}

void TVexamoFile::spreadPreviewStrip()
{
    const QSize size = mRecord.previewSize();
    if (size.isEmpty()) {
        mPreview = QImage();
        return;
    }
    if (mPreview.isNull()) // the file holds none of the strip
        mPreview = QImage(size, QImage::Format_RGB32);

    // Spread out in place, first pixel first: pixel i's bytes, at n + 3i of the n pixels'
    // 4n bytes, are read before its four bytes at 4i are written, which end before the bytes
    // of pixel i + 1 begin.
    const qint64 pixels = qint64(size.width()) * size.height();
    auto *target = reinterpret_cast<QRgb *>(mPreview.bits());
    const uchar *strip = mPreview.bits() + pixels;
    const qint64 pixelsWithData = mRecord.previewStripLength() / 3;
    for (qint64 i = 0; i < pixelsWithData; ++i, strip += 3)
        target[i] = qRgb(strip[0], strip[1], strip[2]);
    std::fill(target + pixelsWithData, target + pixels, kMissingPixel);
}

qreal previewUprightAngle(quint16 orientation)
{
    switch (orientation) {
    case 6: return 90;
    case 8: return 270;
    default: return 0;
    }
}
