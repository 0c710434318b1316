/*
 * Chooses what a thumbnail is made from and brings the sources to the same finish. makeThumbnail
 * asks the camera's preview first; if that does not settle it, an accepted camera's raw data are
 * drawn, and any other file is searched for embedded previews. Both of these paths hand their
 * pixels to finishedThumbnail with the orientation still to be applied. A failure comes back as a
 * null picture with the reason in error.
 */
#include "thumbnail/render/renderedthumbnail.h"

#include "raw/rawdecoder.h"
#include "rawrender/rawpicture.h"
#include "reader/regularfile.h"
#include "thumbnail/render/embeddedpreview.h"

#include <QFile>

#include <algorithm>

namespace {

// The picture's pixels as the thumbnailer's own picture of three samples a pixel.
ThumbPicture pictureOf(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    ThumbPicture picture{rgb.width(), rgb.height(), 3, QByteArray()};
    picture.samples.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
    // Row by row, as QImage may pad its lines while the samples must follow without gaps.
    for (int y = 0; y < rgb.height(); ++y)
        picture.samples.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
    return picture;
}

Thumbnail fromRawData(const QByteArray &path, const CameraPreview &camera, int longestSide)
{
    RawReading reading = readRawFile(path);
    if (!reading.image) {
        // The preview instead, where it is large enough for the size asked.
        Thumbnail thumbnail;
        if (!camera.preview.isNull())
            thumbnail = finishedThumbnail(camera.preview, camera.orientation, camera.monochrom, longestSide);
        // The reason the raw data failed replaces the one about the preview, since the raw data
        // were the source wanted.
        if (thumbnail.picture.isNull())
            thumbnail.error = QStringLiteral("the raw data are not read: %1").arg(reading.error);
        return thumbnail;
    }
    // Turned by the finishing rather than by the picture, which knows only the quarter turns.
    const RawPicture picture(std::move(*reading.image), 1);
    const QImage drawn = picture.renderFitted(QSize(longestSide, longestSide)).picture;
    return finishedThumbnail(pictureOf(drawn), camera.orientation, camera.monochrom, longestSide);
}

Thumbnail fromOtherFile(const QByteArray &path, int longestSide)
{
    QFile file;
    if (const QString error = openRegularFile(&file, path); !error.isEmpty())
        return {ThumbPicture(), error};
    EmbeddedPreviews found = findEmbeddedPreviews(&file);
    if (found.previews.isEmpty())
        return {ThumbPicture(), QStringLiteral("the file holds no preview that can be read")};
    // The largest first; the next where one cannot be decoded.
    std::sort(found.previews.begin(), found.previews.end(), [](const EmbeddedPreview &a, const EmbeddedPreview &b) {
        // Multiplied in 64 bits, because the sides are only what the directory claims and can be
        // huge.
        return qint64(a.size.width()) * a.size.height() > qint64(b.size.width()) * b.size.height();
    });
    QString error;
    // The first preview that decodes settles the result, even if finishedThumbnail finds it too
    // small. If none decodes, error holds the reason of the last one tried.
    for (const EmbeddedPreview &preview : std::as_const(found.previews)) {
        const QImage image = decodeEmbeddedPreview(&file, preview, longestSide, &error);
        if (!image.isNull())
            return finishedThumbnail(pictureOf(image), found.orientation, false, longestSide);
    }
    return {ThumbPicture(), error};
}

} // namespace

Thumbnail makeThumbnail(const QByteArray &path, int longestSide)
{
    const CameraPreview camera = readCameraPreview(path);
    const Thumbnail thumbnail = thumbnailFromPreview(camera, longestSide);
    // Without needsRendering the result is final, be it a picture or an error.
    if (!thumbnail.needsRendering)
        return thumbnail;
    return camera.accepted ? fromRawData(path, camera, longestSide) : fromOtherFile(path, longestSide);
}
