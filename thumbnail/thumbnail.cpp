/*
 * Reads a camera's stored preview and makes a small thumbnail of it. The reader's walk fills a
 * CameraPreview, the only thing passed to the next step, which either hands the work on through
 * needsRendering or finishes the picture. Only a picture too small for the size asked yields an
 * error text.
 */
#include "thumbnail/thumbnail.h"

#include "reader/vexamorecord.h"

#include <QFile>

CameraPreview readCameraPreview(const QByteArray &path)
{
    CameraPreview camera;
    VexamoRecord record(VexamoRecord::NativePath{path}, QFile::decodeName(path));
    // The strip is read straight into the picture; a strip the file cuts short leaves the rest
    // black, as the window shows it.
    ThumbPicture &preview = camera.preview;
    camera.accepted = record.processFile([&](qint64) {
        const QSize size = record.previewSize();
        preview = ThumbPicture{size.width(), size.height(), 3,
                               QByteArray(qsizetype(size.width()) * size.height() * 3, '\0')};
        return preview.samples.data();
    });
    // The callback may already have allocated the picture, so it is dropped here to make isNull()
    // true.
    if (!camera.accepted || !record.hasPreview())
        preview = ThumbPicture();
    camera.monochrom = record.isMonochrom();
    camera.orientation = record.mExifOrientation;
    return camera;
}

Thumbnail thumbnailFromPreview(const CameraPreview &camera, int longestSide)
{
    if (!camera.accepted || longestSide > kLargestFromPreview || camera.preview.isNull())
        return {ThumbPicture(), QString(), true};
    return finishedThumbnail(camera.preview, camera.orientation, camera.monochrom, longestSide);
}

Thumbnail finishedThumbnail(const ThumbPicture &picture, quint16 orientation, bool grey, int longestSide)
{
    // At 256, a longer side of 64 passes (64 × 4 = 256) and 63 fails (252).
    if (picture.longerSide() * kSmallestSourceShare < longestSide)
        return {ThumbPicture(),
                QStringLiteral("its largest picture is %1 × %2 pixels, too small for %3")
                    .arg(picture.width)
                    .arg(picture.height)
                    .arg(longestSide)};
    // With orientation 6, 320 × 240 turns to 240 × 320, then fits 256 as 192 × 256.
    ThumbPicture finished = fittedPicture(turnedUpright(picture, orientation), longestSide);
    if (grey || isGrey(finished))
        finished = inGrey(finished);
    return {finished, QString()};
}
