#include "thumbnail/thumbnail.h"

#include "inspect/tvexamofile.h"
#include "raw/rawdecoder.h"
#include "rawrender/rawpicture.h"
#include "reader/regularfile.h"
#include "thumbnail/embeddedpreview.h"

#include <QFile>
#include <QTransform>

#include <algorithm>

namespace {

// A preview is used when its longer side is at least this share of the size asked for; a
// smaller one would be a blur, and no thumbnail is better than that.
constexpr int kSmallestPreviewShare = 4;

int longerSide(QSize size)
{
    return std::max(size.width(), size.height());
}

// image at most longestSide on its longer side; never made larger.
QImage fitted(const QImage &image, int longestSide)
{
    if (longerSide(image.size()) <= longestSide)
        return image;
    return image.scaled(longestSide, longestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The Monochrom's sensor sees no colour: its thumbnails are grey whatever its preview holds,
// as is any picture without colour (a PNG of a third the size).
constexpr char kMonochromModel[] = "M Monochrom";

QImage inItsColours(const QImage &image, bool grey)
{
    return grey || image.allGray() ? image.convertToFormat(QImage::Format_Grayscale8)
                                   : image.convertToFormat(QImage::Format_RGB32);
}

Thumbnail fromCameraFile(const TVexamoFile &file, const QByteArray &path, int longestSide)
{
    const quint16 orientation = file.record().mExifOrientation;
    const QImage &preview = file.previewImage();
    const auto fromPreview = [&]() -> Thumbnail {
        if (preview.isNull() || longerSide(preview.size()) * kSmallestPreviewShare < longestSide)
            return {QImage(), QStringLiteral("the file holds no preview large enough")};
        return {fitted(turnedUpright(preview, orientation), longestSide), QString()};
    };
    if (longestSide <= kLargestFromPreview && !preview.isNull())
        return fromPreview();

    RawReading reading = readRawFile(path);
    if (!reading.image) {
        Thumbnail thumbnail = fromPreview();
        if (thumbnail.image.isNull())
            thumbnail.error = QStringLiteral("the raw data is not read: %1").arg(reading.error);
        return thumbnail;
    }
    // Turned here rather than by the picture, which knows only the quarter turns.
    const RawPicture picture(std::move(*reading.image), 1);
    const QImage drawn = picture.renderFitted(QSize(longestSide, longestSide)).picture;
    return {fitted(turnedUpright(drawn, orientation), longestSide), QString()};
}

Thumbnail fromOtherFile(const QByteArray &path, int longestSide)
{
    QFile file;
    if (const QString error = openRegularFile(&file, path); !error.isEmpty())
        return {QImage(), error};
    EmbeddedPreviews found = findEmbeddedPreviews(&file);
    if (found.previews.isEmpty())
        return {QImage(), QStringLiteral("the file holds no preview that can be read")};
    // The largest first; the next where one cannot be decoded.
    std::sort(found.previews.begin(), found.previews.end(), [](const EmbeddedPreview &a, const EmbeddedPreview &b) {
        return qint64(a.size.width()) * a.size.height() > qint64(b.size.width()) * b.size.height();
    });
    QString error;
    for (const EmbeddedPreview &preview : std::as_const(found.previews)) {
        if (preview.kind == EmbeddedPreview::Kind::RgbStrips
            && longerSide(preview.size) * kSmallestPreviewShare < longestSide)
            continue;
        const QImage image = decodeEmbeddedPreview(&file, preview, longestSide, &error);
        if (image.isNull())
            continue;
        if (longerSide(image.size()) * kSmallestPreviewShare < longestSide)
            return {QImage(), QStringLiteral("the file's largest preview is %1 × %2 pixels, too small for %3")
                                  .arg(image.width()).arg(image.height()).arg(longestSide)};
        return {fitted(turnedUpright(image, found.orientation), longestSide), QString()};
    }
    return {QImage(), error.isEmpty() ? QStringLiteral("the file's previews are too small for %1").arg(longestSide) : error};
}

} // namespace

QImage turnedUpright(const QImage &image, quint16 orientation)
{
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.transformed(QTransform().rotate(180));
    case 4: return image.mirrored(false, true);
    case 5: return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6: return image.transformed(QTransform().rotate(90));
    case 7: return image.transformed(QTransform().rotate(270)).mirrored(true, false);
    case 8: return image.transformed(QTransform().rotate(270));
    default: return image;
    }
}

Thumbnail makeThumbnail(const QByteArray &path, int longestSide)
{
    TVexamoFile file(VexamoRecord::NativePath{path}, QFile::decodeName(path));
    const bool accepted = file.processFile();
    Thumbnail thumbnail = accepted ? fromCameraFile(file, path, longestSide) : fromOtherFile(path, longestSide);
    if (!thumbnail.image.isNull())
        thumbnail.image = inItsColours(thumbnail.image, accepted && file.record().mExifModel == QLatin1String(kMonochromModel));
    return thumbnail;
}
