#pragma once

#include <QImage>
#include <QRgb>

// One bar of a distribution picture as it is seen: how many rows from the bottom edge are
// coloured, and the colour of the topmost of them. A height of -1 marks a column whose
// coloured pixels are not one bar standing on the bottom edge.
struct Bar
{
    int column;
    int height;
    QRgb top = 0;
};

inline Bar barAt(const QImage &picture, int column)
{
    const int bottom = picture.height() - 1;
    int height = 0;
    while (height < picture.height() && qAlpha(picture.pixel(column, bottom - height)) != 0)
        ++height;
    for (int row = bottom - height; row >= 0; --row)
        if (qAlpha(picture.pixel(column, row)) != 0)
            return {column, -1};
    return {column, height, height ? picture.pixel(column, bottom + 1 - height) : 0u};
}
