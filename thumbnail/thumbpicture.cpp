#include "thumbnail/thumbpicture.h"

#include <QFile>
#include <QSaveFile>

#include <png.h>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Deflate at a low level: a thumbnail is written once and read a few times, and the default
// level takes longer than drawing a small one.
constexpr int kPngCompression = 2;

// For each pixel of an axis of `to` pixels, the source pixels of an axis of `from` under it
// and how much of each: the overlap of their spans, so that every source pixel counts once in
// all (area averaging). A pixel's taps are weights[first[i] .. first[i + 1]), for the source
// pixels from start[i] on.
struct Taps
{
    std::vector<int> start;
    std::vector<int> first;
    std::vector<float> weights;
};

Taps tapsFor(int from, int to)
{
    Taps taps;
    const double scale = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double begin = i * scale;
        const double end = (i + 1) * scale;
        taps.start.push_back(int(begin));
        taps.first.push_back(int(taps.weights.size()));
        for (int s = int(begin); s < from && s < end; ++s)
            taps.weights.push_back(float((std::min<double>(s + 1, end) - std::max<double>(s, begin)) / scale));
    }
    taps.first.push_back(int(taps.weights.size()));
    return taps;
}

// The sample of a pixel of the picture: its position in the samples.
qsizetype at(const ThumbPicture &picture, int x, int y)
{
    return (qsizetype(y) * picture.width + x) * picture.channels;
}

} // namespace

ThumbPicture fittedPicture(const ThumbPicture &picture, int longestSide)
{
    if (picture.isNull() || picture.longerSide() <= longestSide)
        return picture;
    ThumbPicture fitted;
    fitted.channels = picture.channels;
    // As Qt keeps an aspect ratio: the longer side as asked, the other cut to whole pixels.
    if (picture.width >= picture.height) {
        fitted.width = longestSide;
        fitted.height = int(std::max<qint64>(1, qint64(picture.height) * longestSide / picture.width));
    } else {
        fitted.height = longestSide;
        fitted.width = int(std::max<qint64>(1, qint64(picture.width) * longestSide / picture.height));
    }
    const Taps columns = tapsFor(picture.width, fitted.width);
    const Taps rows = tapsFor(picture.height, fitted.height);
    const int channels = picture.channels;
    fitted.samples.resize(qsizetype(fitted.width) * fitted.height * channels);
    auto *out = reinterpret_cast<uchar *>(fitted.samples.data());
    // Rows first: each output row the weighted sum of its source rows, then its columns.
    std::vector<float> line(size_t(picture.width) * channels);
    for (int y = 0; y < fitted.height; ++y) {
        std::fill(line.begin(), line.end(), 0.0f);
        for (int t = rows.first[size_t(y)]; t < rows.first[size_t(y) + 1]; ++t) {
            const uchar *source = picture.row(rows.start[size_t(y)] + t - rows.first[size_t(y)]);
            const float weight = rows.weights[size_t(t)];
            for (size_t i = 0; i < line.size(); ++i)
                line[i] += weight * source[i];
        }
        for (int x = 0; x < fitted.width; ++x) {
            float sum[3] = {0, 0, 0};
            const float *source = line.data() + size_t(columns.start[size_t(x)]) * channels;
            for (int t = columns.first[size_t(x)]; t < columns.first[size_t(x) + 1]; ++t, source += channels) {
                for (int c = 0; c < channels; ++c)
                    sum[c] += columns.weights[size_t(t)] * source[c];
            }
            for (int c = 0; c < channels; ++c)
                *out++ = uchar(std::clamp(int(sum[c] + 0.5f), 0, 255));
        }
    }
    return fitted;
}

ThumbPicture turnedUpright(const ThumbPicture &picture, quint16 orientation)
{
    if (orientation < 2 || orientation > 8 || picture.isNull())
        return picture;
    // Orientations 5 to 8 swap the sides; each maps an upright pixel to the stored one.
    const bool swapped = orientation >= 5;
    ThumbPicture upright;
    upright.channels = picture.channels;
    upright.width = swapped ? picture.height : picture.width;
    upright.height = swapped ? picture.width : picture.height;
    upright.samples.resize(picture.samples.size());
    const int w = picture.width;
    const int h = picture.height;
    auto *out = upright.samples.data();
    for (int y = 0; y < upright.height; ++y) {
        for (int x = 0; x < upright.width; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 4: sy = h - 1 - y; break;
            case 5:
                sx = y;
                sy = x;
                break;
            case 6:
                sx = y;
                sy = h - 1 - x;
                break;
            case 7:
                sx = w - 1 - y;
                sy = h - 1 - x;
                break;
            case 8:
                sx = w - 1 - y;
                sy = x;
                break;
            }
            const char *source = picture.samples.constData() + at(picture, sx, sy);
            out = std::copy(source, source + picture.channels, out);
        }
    }
    return upright;
}

bool isGrey(const ThumbPicture &picture)
{
    if (picture.channels == 1)
        return true;
    const auto *p = reinterpret_cast<const uchar *>(picture.samples.constData());
    for (qsizetype i = 0; i + 2 < picture.samples.size(); i += 3)
        if (p[i] != p[i + 1] || p[i] != p[i + 2])
            return false;
    return true;
}

ThumbPicture inGrey(const ThumbPicture &picture)
{
    if (picture.channels == 1)
        return picture;
    ThumbPicture grey{picture.width, picture.height, 1, QByteArray(qsizetype(picture.width) * picture.height, '\0')};
    const auto *p = reinterpret_cast<const uchar *>(picture.samples.constData());
    for (qsizetype i = 0; i < grey.samples.size(); ++i, p += 3)
        grey.samples[i] = char((p[0] + p[1] + p[2] + 1) / 3);
    return grey;
}

QString writePng(const ThumbPicture &picture, const QString &path)
{
    QByteArray png;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = writer ? png_create_info_struct(writer) : nullptr;
    if (!info) {
        png_destroy_write_struct(&writer, nullptr);
        return QStringLiteral("no memory to write a PNG file");
    }
    // libpng reports its errors by a long jump back here; nothing below owns memory of C++.
    if (setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        return QStringLiteral("the PNG file could not be made");
    }
    png_set_write_fn(
        writer, &png,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<QByteArray *>(png_get_io_ptr(p))
                ->append(reinterpret_cast<const char *>(data), qsizetype(length));
        },
        nullptr);
    png_set_IHDR(writer, info, png_uint_32(picture.width), png_uint_32(picture.height), 8,
                 picture.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(writer, kPngCompression);
    // The filter that suits photographs, chosen once rather than tried five ways a row.
    png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(writer, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(writer, picture.row(y));
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);

    // A file manager that made OUTPUT itself and reads it through the descriptor it holds (as
    // Thunar's tumbler does) would not see a file renamed over it: an empty regular file is
    // written in place, having nothing to lose. Anything else gets the whole PNG or nothing.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0) {
        QFile out;
        const bool written = out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
            && out.write(png) == png.size() && out.flush();
        return written ? QString() : out.errorString();
    }
    if (fd >= 0)
        ::close(fd);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size() || !out.commit())
        return out.errorString();
    return QString();
}
