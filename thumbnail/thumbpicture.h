#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A picture as the thumbnailer handles it without a GUI library: rows of 8-bit samples, three
// a pixel (red, green, blue) or one (grey), top to bottom. A plain value.
struct ThumbPicture
{
    int width = 0;
    int height = 0;
    int channels = 3;
    QByteArray samples; // width × channels bytes a row

    bool isNull() const { return width <= 0 || height <= 0; }
    int longerSide() const { return qMax(width, height); }
    const uchar *row(int y) const
    {
        return reinterpret_cast<const uchar *>(samples.constData()) + qsizetype(y) * width * channels;
    }
};

// picture at most longestSide on its longer side, each pixel the mean of the pixels under it;
// never made larger.
ThumbPicture fittedPicture(const ThumbPicture &picture, int longestSide);

// picture turned upright by an EXIF orientation (1 to 8; any other value leaves it as it is).
ThumbPicture turnedUpright(const ThumbPicture &picture, quint16 orientation);

// picture in grey, one sample a pixel: the mean of its colours.
ThumbPicture inGrey(const ThumbPicture &picture);
// Whether every pixel's colours are equal.
bool isGrey(const ThumbPicture &picture);

// Writes picture as a PNG file at path: beside it first, renamed over it only when whole; an
// empty file at path, which its maker may be holding open to read, in place. Returns why it
// was not written, empty when it was.
QString writePng(const ThumbPicture &picture, const QString &path);
