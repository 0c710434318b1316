#include "tvexamofile.h"

#include <QImage>
#include <QPixmap>

namespace {

// What a pixel without strip data shows: the zeros a read past the end of the file gives.
constexpr QRgb kMissingPixel = 0xFF000000;

} // namespace

TVexamoFile::~TVexamoFile()
{
    delete mPreviewImage;
}

bool TVexamoFile::hasPreviewImage() const
{
    return mPreviewImage != nullptr;
}

QPixmap *TVexamoFile::previewImage() const
{
    return mPreviewImage;
}

bool TVexamoFile::processFile()
{
    // The strip is read straight into the image: into its last three quarters, which hold
    // the at most three bytes a pixel the core reads; extractPreviewPic spreads them out.
    QImage image;
    const bool accepted = TVexamoRecord::processFile([&](qint64) {
        image = QImage(previewSize(), QImage::Format_RGB32);
        return reinterpret_cast<char *>(image.bits()) + image.sizeInBytes() - 3 * qint64(image.width()) * image.height();
    });
    if (hasPreview())
        mPreviewImage = extractPreviewPic(std::move(image));
    return accepted;
}

QPixmap *TVexamoFile::extractPreviewPic(QImage image) const
{
    const QSize size = previewSize();
    if (size.isEmpty())
        return new QPixmap;
    if (image.isNull()) // the file holds none of the strip
        image = QImage(size, QImage::Format_RGB32);

    // Spread out in place, first pixel first: pixel i's bytes, at n + 3i of the n pixels'
    // 4n bytes, are read before its four bytes at 4i are written, which end before the bytes
    // of pixel i + 1 begin.
    const qint64 pixels = qint64(size.width()) * size.height();
    auto *target = reinterpret_cast<QRgb *>(image.bits());
    const uchar *strip = image.bits() + pixels;
    const qint64 pixelsWithData = previewStripLength() / 3;
    for (qint64 i = 0; i < pixelsWithData; ++i, strip += 3)
        target[i] = qRgb(strip[0], strip[1], strip[2]);
    std::fill(target + pixelsWithData, target + pixels, kMissingPixel);
    return new QPixmap(QPixmap::fromImage(std::move(image)));
}
