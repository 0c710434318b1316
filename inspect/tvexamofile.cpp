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
    const bool accepted = TVexamoRecord::processFile();
    if (hasPreview())
        mPreviewImage = extractPreviewPic();
    return accepted;
}

QPixmap *TVexamoFile::extractPreviewPic() const
{
    const QSize size = previewSize();
    if (size.isEmpty())
        return new QPixmap;

    const int width = size.width();
    const int height = size.height();
    QImage image(size, QImage::Format_RGB32);
    image.fill(kMissingPixel);
    const auto *bytes = reinterpret_cast<const uchar *>(previewStrip().constData());
    const int pixelsWithData = int(previewStrip().size() / 3);
    for (int y = 0; y < height && y * width < pixelsWithData; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const int columns = qMin(width, pixelsWithData - y * width);
        for (int x = 0; x < columns; ++x) {
            const uchar *pixel = bytes + 3 * (qint64(y) * width + x);
            line[x] = qRgb(pixel[0], pixel[1], pixel[2]);
        }
    }
    return new QPixmap(QPixmap::fromImage(std::move(image)));
}
