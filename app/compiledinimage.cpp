/*
 * Decodes an image as the named format; a failed read gives a null pixmap.
 */
#include "app/compiledinimage.h"

#include <QImageReader>

QPixmap compiledInImage(const QString &path, const char *format)
{
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}
