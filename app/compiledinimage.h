#pragma once

#include <QPixmap>
#include <QString>

// A compiled-in image, read by the reader of its own format alone: a reader left to guess
// loads every image-format plugin to ask each one whether it knows the data.
QPixmap compiledInImage(const QString &path, const char *format);
