/*
 * Turns raw sensor values into screen pixels, one a photosite, one a 2 × 2 block, or a picture
 * fitted into a given room. The constructor builds lookup tables of balanced values and flags per
 * position and code, and a gamma table; the drawing methods then mostly look up, sum and convert.
 * Upright coordinates go through rawPosition before the image is read. The fitted picture is made
 * by FittedRendering in runs of rows on several threads, which share the tables and write separate
 * rows, and is turned upright only at the end.
 */
#include "rawrender/rawpicture.h"

#include "raw/rawresult.h"

#include <QTransform>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace {

// The values index the three-element arrays of sums and serve as bit numbers in clippedColours, so
// they must stay 0 to 2.
enum Colour { Red = 0, Green = 1, Blue = 2 };

// The gamma table has one entry more than this, so that a linear value of exactly 1 has its own.
constexpr int kGammaSteps = 4096;
// The fitted rows a thread renders at a time: few enough to spread over the cores, enough that
// the block rows two runs share are few.
constexpr int kFittedRowsARun = 16;
// Photosites more than 8 EV under white are dark: 2^8.
constexpr double kDarkRatio = 256;

// sRGB's primaries in XYZ (D65), row by row.
// clang-format off
constexpr std::array<double, 9> kXyzFromSrgb = {
    0.412453, 0.357580, 0.180423,
    0.212671, 0.715160, 0.072169,
    0.019334, 0.119193, 0.950227,
};
// clang-format on

// The signal colours of the clipping marks: a clipped photosite in its channel's, several
// channels of a block (or of the blocks under a fitted pixel) in yellow, a block clipped in
// every photosite in magenta, dark photosites in blue. Grey clips in red.
constexpr QRgb kClippedRed = 0xffff0000;
constexpr QRgb kClippedGreen = 0xff00ff00;
// Cyan, which keeps it apart from the plain blue that marks dark photosites.
constexpr QRgb kClippedBlue = 0xff00ffff;
constexpr QRgb kClippedSeveral = 0xffffff00;
constexpr QRgb kClippedBlock = 0xffff00ff;
constexpr QRgb kDarkMark = 0xff0000ff;
// Opaque black, for the pixels of a tile that lie beyond the picture.
constexpr QRgb kOutside = 0xff000000;

using Matrix = std::array<double, 9>;

// Matrices are stored row by row. The result applies b first and then a.
Matrix product(const Matrix &a, const Matrix &b)
{
    // Must start at zero, since the loops add to it.
    Matrix m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                m[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
    return m;
}

// The adjugate divided by the determinant. A determinant near zero is turned away first, as the
// division would give huge or infinite factors.
std::optional<Matrix> inverse(const Matrix &m)
{
    const double det
        = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (!std::isfinite(det) || std::abs(det) < 1e-12)
        return std::nullopt;
    return Matrix{
        (m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
        (m[5] * m[6] - m[3] * m[8]) / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
        (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det,
    };
}

// The camera's colours to linear sRGB, from ColorMatrix1 (XYZ to the camera's colours): its
// product with sRGB's primaries, each row scaled to sum 1 so that the camera's balanced white
// stays white, and inverted. None where the matrix cannot be inverted.
std::optional<Matrix> srgbFromCamera(const Matrix &cameraFromXyz)
{
    // Leads from linear sRGB through XYZ to the camera's colours, the opposite of the direction
    // wanted; the inverse at the end turns it round.
    Matrix cameraFromSrgb = product(cameraFromXyz, kXyzFromSrgb);
    for (int row = 0; row < 3; ++row) {
        const double sum = cameraFromSrgb[row * 3] + cameraFromSrgb[row * 3 + 1] + cameraFromSrgb[row * 3 + 2];
        // A row that sums to almost nothing cannot be scaled to 1.
        if (!std::isfinite(sum) || std::abs(sum) < 1e-9)
            return std::nullopt;
        for (int column = 0; column < 3; ++column)
            cameraFromSrgb[row * 3 + column] /= sum;
    }
    return inverse(cameraFromSrgb);
}

// The white balance: each colour multiplied by the inverse of its neutral value, scaled so
// that the smallest factor is 1 (a clipped photosite stays at or above white, where the
// balanced values are cut). None where the neutral values are not all positive.
std::optional<std::array<double, 3>> balance(const std::array<double, 3> &neutral)
{
    for (const double n : neutral) {
        if (!std::isfinite(n) || n <= 0)
            return std::nullopt;
    }
    // The largest neutral value gets the factor 1 and the others more. For neutral values 0.5, 1
    // and 0.625 the factors are 2, 1 and 1.6.
    const double largest = std::max({neutral[0], neutral[1], neutral[2]});
    return std::array<double, 3>{largest / neutral[0], largest / neutral[1], largest / neutral[2]};
}

// The raw corner of the block, counted from the area's corner, that holds a raw photosite.
QPoint blockCornerIn(QRect area, QPoint raw)
{
    const QPoint corner = area.topLeft();
    // Clearing the lowest bit rounds the offset down to even. With the corner at x 2, a photosite
    // at x 7 has offset 5, cut to 4, and so its block begins at x 6.
    return corner + QPoint((raw.x() - corner.x()) & ~1, (raw.y() - corner.y()) & ~1);
}

quint8 srgbGamma(double linear)
{
    // The sRGB transfer curve: linear near black and a power above it.
    const double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return quint8(std::lround(std::clamp(encoded, 0.0, 1.0) * 255));
}

} // namespace

// An orientation other than 6 or 8 is treated as 1, so the rest of the class needs to tell only
// three cases apart. The pattern is read from mImage because the parameter has already been moved
// from.
RawPicture::RawPicture(RawImage image, quint16 orientation, std::optional<RawCut> cut)
    : mImage(std::move(image))
    , mCut(std::move(cut))
    , mOrientation(orientation == 6 || orientation == 8 ? orientation : 1)
    , mMono(mImage.pattern == RawPattern::Mono)
{
    prepareColours();
}

// Builds the tables that the drawing methods read. They depend only on the image, which makes one
// call in the constructor enough and lets several threads read them later.
void RawPicture::prepareColours()
{
    mCodes = size_t(mImage.values.size());
    for (int position = 0; position < 4; ++position) {
        switch (mImage.channelAt(position)) {
        case RawChannel::R: mColourOf[size_t(position)] = Red; break;
        case RawChannel::B: mColourOf[size_t(position)] = Blue; break;
        // Whatever is neither red nor blue goes to green, a monochrome sensor included;
        // blockColour and fittedColour rely on finding its grey there.
        default: mColourOf[size_t(position)] = Green; break;
        }
    }

    // Without a usable balance or matrix these neutral defaults stay, and the picture shows the
    // camera's own colours. A note says so, except for monochrome images, where neither applies.
    std::array<double, 3> factors{1, 1, 1};
    Matrix toScreen{1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (!mMono) {
        const auto balanced = mImage.asShotNeutral ? balance(*mImage.asShotNeutral) : std::nullopt;
        const auto matrix = mImage.colorMatrix1 ? srgbFromCamera(*mImage.colorMatrix1) : std::nullopt;
        if (balanced)
            factors = *balanced;
        if (matrix)
            toScreen = *matrix;
        if (!matrix)
            mColourNote = balanced
                ? QStringLiteral("colours: the camera's own, balanced with AsShotNeutral (no usable ColorMatrix1)")
                : QStringLiteral("colours: the camera's own, unbalanced (no usable ColorMatrix1 or AsShotNeutral)");
        else if (!balanced)
            mColourNote = QStringLiteral("colours: unbalanced (no usable AsShotNeutral)");
    }
    std::copy(toScreen.cbegin(), toScreen.cend(), mToScreen.begin());

    // One table for each of the four positions, laid end to end: the entry of a code is at
    // position * mCodes + code. Positions need separate tables because black may differ between
    // them.
    mBalanced.resize(4 * mCodes);
    mFlags.resize(4 * mCodes);
    const double white = mImage.white;
    for (int position = 0; position < 4; ++position) {
        const double black = mImage.black[size_t(position)];
        // At least 1, so that a black level at or above white cannot cause a division by zero.
        const double range = std::max(white - black, 1.0);
        const double factor = factors[size_t(colourOf(position))];
        for (size_t code = 0; code < mCodes; ++code) {
            const double value = mImage.values[qsizetype(code)];
            const size_t index = size_t(position) * mCodes + code;
            // Cut at white: past it the balance would raise red and blue over a clipped green,
            // and blown highlights would turn magenta instead of white.
            mBalanced[index] = float(std::clamp((value - black) / range * factor, 0.0, 1.0));
            // Compared by multiplying, without a division. With black 0 and white 4096, value 15
            // is dark (256 * 15 = 3840) and value 16 is not (4096). Both flags come from the value
            // before balancing, so the factors do not shift them.
            mFlags[index]
                = quint8((value >= white ? Clipped : 0) | (kDarkRatio * (value - black) < white - black ? Dark : 0));
        }
    }

    mGamma.resize(kGammaSteps + 1);
    for (int step = 0; step <= kGammaSteps; ++step)
        mGamma[size_t(step)] = srgbGamma(double(step) / kGammaSteps);
}

QSize RawPicture::uprightSize() const
{
    const QSize size = mImage.area.size();
    return mOrientation == 1 ? size : size.transposed();
}

// The size the whole picture would have, the part cut off included. Without a cut it equals
// uprightSize().
QSize RawPicture::frameSize() const
{
    if (!mCut)
        return uprightSize();
    const QSize size = mCut->claimedArea.size();
    return mOrientation == 1 ? size : size.transposed();
}

QPoint RawPicture::placeInFrame() const
{
    // A quarter turn clockwise puts the image's last rows on the left.
    return mOrientation == 6 ? QPoint(frameSize().width() - uprightSize().width(), 0) : QPoint(0, 0);
}

// The rows that are lacking are the last ones of the stored image. Upright they lie at the bottom,
// after orientation 6 on the left and after orientation 8 on the right, filling the frame beside
// what is there.
QRect RawPicture::missingInFrame() const
{
    if (!mCut)
        return QRect();
    const QSize frame = frameSize();
    const QSize upright = uprightSize();
    switch (mOrientation) {
    case 6: return QRect(0, 0, frame.width() - upright.width(), frame.height());
    case 8: return QRect(upright.width(), 0, frame.width() - upright.width(), frame.height());
    default: return QRect(0, upright.height(), frame.width(), frame.height() - upright.height());
    }
}

// Scales by the whole frame, so a cut picture takes only its share of the room. With a frame of
// 2048 × 1024, an upright size of 2048 × 600 and a room of 512 × 512, the scale is 0.25 and the
// result 512 × 150. It is rounded up and at least 1 each way, so a thin strip does not vanish.
QSize RawPicture::fittedRoom(QSize room) const
{
    if (!mCut)
        return room;
    const QSize frame = frameSize();
    const double scale = std::min(double(room.width()) / frame.width(), double(room.height()) / frame.height());
    const QSize upright = uprightSize();
    return QSize(std::max(1, int(std::ceil(upright.width() * scale))),
                 std::max(1, int(std::ceil(upright.height() * scale))));
}

// For orientation 6 the upright top left is the stored bottom left: (0, 0) gives x 0 and y height
// - 1 within the area. The point is not checked against the picture, so callers clip first.
QPoint RawPicture::rawPosition(QPoint upright) const
{
    const QRect area = mImage.area;
    switch (mOrientation) {
    case 6: return area.topLeft() + QPoint(upright.y(), area.height() - 1 - upright.x());
    case 8: return area.topLeft() + QPoint(area.width() - 1 - upright.y(), upright.x());
    default: return area.topLeft() + upright;
    }
}

// Undoes rawPosition, case by case; the two must be changed together.
QPoint RawPicture::uprightPosition(QPoint raw) const
{
    const QRect area = mImage.area;
    const QPoint inside = raw - area.topLeft();
    switch (mOrientation) {
    case 6: return {area.height() - 1 - inside.y(), inside.x()};
    case 8: return {inside.y(), area.width() - 1 - inside.x()};
    default: return inside;
    }
}

// Zero at white, negative below it: a quarter of the range gives -2. A value at or below black has
// no logarithm and returns nothing, which rawReadout shows as "black".
std::optional<double> RawPicture::evUnderWhite(QPoint raw) const
{
    const double black = mImage.blackAt(raw.x(), raw.y());
    const double value = mImage.value(raw.x(), raw.y());
    if (value <= black)
        return std::nullopt;
    return std::log2((value - black) / (double(mImage.white) - black));
}

QRgb RawPicture::screenColour(std::array<float, 3> rgb) const
{
    if (!mMono) {
        // A copy, because the loop overwrites rgb while it still needs all three camera values.
        const std::array<float, 3> camera = rgb;
        for (int i = 0; i < 3; ++i)
            rgb[size_t(i)] = mToScreen[size_t(i * 3)] * camera[0] + mToScreen[size_t(i * 3 + 1)] * camera[1]
                + mToScreen[size_t(i * 3 + 2)] * camera[2];
    }
    return gammaColour(rgb);
}

QRgb RawPicture::gammaColour(std::array<float, 3> rgb) const
{
    // Rounds to the nearest step and clamps, since the matrix can give values below 0 or above 1
    // that would otherwise index outside the table.
    const auto encode
        = [this](float linear) { return mGamma[size_t(std::clamp(int(linear * kGammaSteps + 0.5f), 0, kGammaSteps))]; };
    return qRgb(encode(rgb[0]), encode(rgb[1]), encode(rgb[2]));
}

// clippedColours has the bit 1 << colour set for each colour that clipped. Two or more bits match
// no single case and give the colour for several; so would none, which is why callers test for
// clipping first.
QRgb RawPicture::clippingColour(quint8 clippedColours, bool allClipped) const
{
    if (allClipped)
        return kClippedBlock;
    if (mMono)
        return kClippedRed;
    switch (clippedColours) {
    case 1 << Red: return kClippedRed;
    case 1 << Green: return kClippedGreen;
    case 1 << Blue: return kClippedBlue;
    default: return kClippedSeveral;
    }
}

// Sums the balanced values per colour and gathers the flags of the 2 × 2 photosites whose top left
// is (x, y), in stored coordinates.
RawPicture::Block RawPicture::block(int x, int y) const
{
    Block result;
    for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
            const int sx = x + dx;
            const int sy = y + dy;
            // The limit is the whole image, not the area. A photosite beyond it adds nothing to
            // the sums, but keeps the block from counting as wholly clipped.
            if (sx < 0 || sy < 0 || sx >= mImage.width || sy >= mImage.height) {
                result.allClipped = false;
                continue;
            }
            const int position = mImage.position(sx, sy);
            const quint16 code = mImage.code(sx, sy);
            const int colour = colourOf(position);
            const quint8 flag = flags(position, code);
            result.sum[size_t(colour)] += balanced(position, code);
            ++result.sites[size_t(colour)];
            if (flag & Clipped)
                result.clippedColours |= quint8(1 << colour);
            else
                result.allClipped = false;
            result.allDark = result.allDark && (flag & Dark);
        }
    }
    return result;
}

// Divides by the sites actually found, as a Bayer block holds two greens and a block at the border
// may be incomplete. A colour without sites becomes 0.
QRgb RawPicture::blockColour(const Block &block) const
{
    if (mMono) {
        const float grey = block.sites[Green] ? block.sum[Green] / float(block.sites[Green]) : 0;
        return screenColour({grey, grey, grey});
    }
    std::array<float, 3> rgb{};
    for (size_t c = 0; c < 3; ++c)
        rgb[c] = block.sites[c] ? block.sum[c] / float(block.sites[c]) : 0;
    return screenColour(rgb);
}

QPoint RawPicture::blockCorner(QPoint raw) const
{
    return blockCornerIn(mImage.area, raw);
}

// The photosite's own colour keeps its exact value; only the other two are averaged. A red site in
// a Bayer pattern takes green from four neighbours beside it and blue from the four on the
// diagonals, and at the image's border from fewer.
QRgb RawPicture::demosaiced(int x, int y) const
{
    const int own = colourOf(mImage.position(x, y));
    const float ownValue = balanced(mImage.position(x, y), mImage.code(x, y));
    if (mMono)
        return screenColour({ownValue, ownValue, ownValue});
    // Bilinear: each other colour is the mean of its photosites among the eight neighbours.
    std::array<float, 3> sum{};
    std::array<int, 3> sites{};
    for (int sy = std::max(y - 1, 0); sy <= std::min(y + 1, mImage.height - 1); ++sy) {
        for (int sx = std::max(x - 1, 0); sx <= std::min(x + 1, mImage.width - 1); ++sx) {
            const int position = mImage.position(sx, sy);
            const int colour = colourOf(position);
            if (colour == own)
                continue;
            sum[size_t(colour)] += balanced(position, mImage.code(sx, sy));
            ++sites[size_t(colour)];
        }
    }
    std::array<float, 3> rgb{};
    for (size_t c = 0; c < 3; ++c)
        rgb[c] = int(c) == own ? ownValue : (sites[c] ? sum[c] / float(sites[c]) : 0);
    return screenColour(rgb);
}

// Draws one pixel per photosite. With clipping on, a clipped mark goes before a dark one, and both
// replace the picture's colour.
QImage RawPicture::renderPhotosites(QRect rect, RawDrawing drawing, bool clipping) const
{
    QImage out(rect.size(), QImage::Format_RGB32);
    out.fill(kOutside);
    const QRect inside = rect & QRect(QPoint(0, 0), uprightSize());
    for (int v = inside.top(); v <= inside.bottom(); ++v) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(v - rect.top()));
        for (int u = inside.left(); u <= inside.right(); ++u) {
            const QPoint raw = rawPosition({u, v});
            const int position = mImage.position(raw.x(), raw.y());
            const quint16 code = mImage.code(raw.x(), raw.y());
            QRgb &pixel = line[u - rect.left()];
            const quint8 flag = flags(position, code);
            if (clipping && (flag & Clipped)) {
                const QPoint corner = blockCorner(raw);
                // The whole block is examined so that a photosite in a block clipped throughout
                // gets that block's colour, as renderBlocks shows it.
                pixel = clippingColour(quint8(1 << colourOf(position)), block(corner.x(), corner.y()).allClipped);
            } else if (clipping && (flag & Dark)) {
                pixel = kDarkMark;
            } else if (drawing == RawDrawing::Colour) {
                pixel = demosaiced(raw.x(), raw.y());
            } else {
                const float value = balanced(position, code);
                std::array<float, 3> rgb{};
                if (mMono)
                    rgb = {value, value, value};
                else
                    rgb[size_t(colourOf(position))] = value;
                // Each site in its filter's colour, through the gamma alone.
                pixel = gammaColour(rgb);
            }
        }
    }
    return out;
}

// Draws one pixel per block of upright coordinates. An odd last column or row has no pixel, as the
// halves are cut to whole numbers.
QImage RawPicture::renderBlocks(QRect rect, bool clipping) const
{
    QImage out(rect.size(), QImage::Format_RGB32);
    out.fill(kOutside);
    const QSize upright = uprightSize();
    const QRect inside = rect & QRect(0, 0, upright.width() / 2, upright.height() / 2);
    for (int j = inside.top(); j <= inside.bottom(); ++j) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(j - rect.top()));
        for (int i = inside.left(); i <= inside.right(); ++i) {
            const QPoint a = rawPosition({2 * i, 2 * j});
            const QPoint b = rawPosition({2 * i + 1, 2 * j + 1});
            // block() wants the raw top left, which after a turn is neither of the two corners.
            // With orientation 6 and an area 6 rows high at (0, 0), the first upright block has
            // the corners (0, 5) and (1, 4), and the smaller coordinates give (0, 4).
            const Block sites = block(std::min(a.x(), b.x()), std::min(a.y(), b.y()));
            QRgb &pixel = line[i - rect.left()];
            if (clipping && sites.clippedColours)
                pixel = clippingColour(sites.clippedColours, sites.allClipped);
            else if (clipping && sites.allDark)
                pixel = kDarkMark;
            else
                pixel = blockColour(sites);
        }
    }
    return out;
}

// Works out for one axis how the blocks spread over the pixels: the first pixel each block
// reaches, its weights from there on, and the single pixel it lies in. Weights blend the colours
// smoothly, while the clipping marks go to the one pixel alone.
RawPicture::FittedTaps RawPicture::fittedTaps(int blocks, int pixels)
{
    // The cubic B-spline at a distance of t pixels.
    const auto spline = [](double t) {
        t = std::abs(t);
        return t < 1 ? (4 - 6 * t * t + 3 * t * t * t) / 6 : t < 2 ? (2 - t) * (2 - t) * (2 - t) / 6 : 0.0;
    };
    FittedTaps taps;
    taps.first.resize(size_t(blocks));
    taps.weights.resize(size_t(blocks));
    taps.lyingIn.resize(size_t(blocks));
    const double blocksAPixel = double(blocks) / pixels;
    for (int b = 0; b < blocks; ++b) {
        // The block's centre in pixels, from the first pixel's centre.
        const double at = (b + 0.5) / blocksAPixel - 0.5;
        // The spline ends two pixels from its centre. With 8 blocks on 2 pixels, block 3 is at 3.5
        // / 4 - 0.5 = 0.375, so its taps begin at pixel -1. The first tap is no lower than -2, and
        // taps outside the picture are legal here.
        const int first = int(std::floor(at)) - 1;
        taps.first[size_t(b)] = first;
        // A block a pixel has nothing finer than a pixel to average: each pixel is its block.
        for (int tap = 0; tap < kFittedTaps; ++tap)
            taps.weights[size_t(b)][size_t(tap)]
                = blocks == pixels ? float(first + tap == b) : float(spline(at - (first + tap)));
        // Rounds down, so the values do not decrease from block to block; addBlockRow and
        // renderRun depend on that order.
        taps.lyingIn[size_t(b)] = int(qint64(b) * pixels / blocks);
    }
    return taps;
}

// Fills sums and marks with one row of blocks, already spread over the pixel columns but not yet
// over the rows. y is the upper raw row of the blocks. Code must be the type the samples are
// stored in, since the bytes are read directly as such.
template <typename Code>
void RawPicture::addBlockRow(int y, const FittedTaps &columns, std::vector<FittedSum> &sums,
                             std::vector<FittedMarks> &marks) const
{
    // The caller hands in the same buffers for every block row, so what the last one left must go.
    std::fill(sums.begin(), sums.end(), FittedSum());
    std::fill(marks.begin(), marks.end(), FittedMarks());
    // The four positions of every block in the row are the same: so are their tables.
    const QRect area = mImage.area;
    const auto *rows = reinterpret_cast<const Code *>(mImage.samples.constData()) + qsizetype(y) * mImage.width;
    std::array<const Code *, 4> sites{};
    std::array<const float *, 4> values{};
    std::array<const quint8 *, 4> flagTables{};
    std::array<size_t, 4> colours{};
    // A photosite's value goes into its colour's place: multiplied by its colour's unit vector,
    // which keeps the sums in their register.
    std::array<Float4, 4> units{};
    // The lowest bit of i picks the column and i / 2 the row, so the sites run top left, top
    // right, bottom left, bottom right.
    for (int i = 0; i < 4; ++i) {
        const int position = mImage.position(area.x() + (i & 1), y + i / 2);
        sites[size_t(i)] = rows + (i / 2) * mImage.width + area.x() + (i & 1);
        values[size_t(i)] = mBalanced.data() + size_t(position) * mCodes;
        flagTables[size_t(i)] = mFlags.data() + size_t(position) * mCodes;
        colours[size_t(i)] = size_t(colourOf(position));
        units[size_t(i)][colours[size_t(i)]] = 1;
    }
    // Pixel p's sums at p + 2: the taps of the first and last blocks reach two pixels beyond.
    FittedSum *padded = sums.data() + 2;
    const size_t blocks = columns.first.size();
    // The clipping of the blocks in one pixel, kept here until they leave it.
    FittedMarks pending;
    // Merges what was gathered into the pixel of block bx and starts afresh. Clipping anywhere in
    // the pixel is enough for its marks, while dark needs every block to be dark.
    const auto flush = [&](size_t bx) {
        FittedMarks &lyingIn = marks[size_t(columns.lyingIn[bx])];
        lyingIn.clippedColours |= pending.clippedColours;
        lyingIn.allClipped = lyingIn.allClipped || pending.allClipped;
        lyingIn.allDark = lyingIn.allDark && pending.allDark;
        pending = FittedMarks();
    };
    for (size_t bx = 0; bx < blocks; ++bx) {
        // Blocks of one pixel follow each other, so a change of pixel means that the previous one
        // is complete.
        if (bx > 0 && columns.lyingIn[bx] != columns.lyingIn[bx - 1])
            flush(bx - 1);
        // The fourth lane starts at 1 and is weighted along with the colours, so in the end it
        // holds the total weight that reached the pixel.
        Float4 sum{0, 0, 0, 1};
        quint8 clipped = 0;
        // Starts with both flags set; a flag survives only if all four photosites have it.
        quint8 all = Clipped | Dark;
        for (size_t i = 0; i < 4; ++i) {
            const Code code = sites[i][2 * bx];
            const quint8 flag = flagTables[i][code];
            sum += values[i][code] * units[i];
            // The shift gives the bits 1 << colour that clippingColour compares with, which holds
            // only while Clipped is 1.
            clipped |= quint8((flag & Clipped) << colours[i]);
            all &= flag;
        }
        FittedSum *into = padded + columns.first[bx];
        const std::array<float, kFittedTaps> &weights = columns.weights[bx];
        for (size_t tap = 0; tap < kFittedTaps; ++tap)
            into[tap].sum += weights[tap] * sum;
        pending.clippedColours |= clipped;
        pending.allClipped = pending.allClipped || (all & Clipped);
        pending.allDark = pending.allDark && (all & Dark);
    }
    // No change of pixel follows the last block, so its pixel is merged here.
    if (blocks > 0)
        flush(blocks - 1);
}

// The weight in the fourth lane counts once for each position of a colour: in a Bayer pattern
// green is divided by twice the weight, red and blue by the weight itself. Pixels at the border,
// which fewer blocks reach, are therefore not darkened.
QRgb RawPicture::fittedColour(const FittedSum &sum) const
{
    // Each colour's mean: its sum over its photosites, as many in every block.
    std::array<float, 3> sites{};
    for (int position = 0; position < 4; ++position)
        sites[size_t(colourOf(position))] += sum.sum[3];
    std::array<float, 3> rgb{};
    for (size_t c = 0; c < 3; ++c)
        rgb[c] = sites[c] > 0 ? sum.sum[c] / sites[c] : 0;
    if (mMono)
        rgb = {rgb[Green], rgb[Green], rgb[Green]};
    return screenColour(rgb);
}

// Computed once in the constructor and only read afterwards, so that all runs can share it.
struct RawPicture::FittedRendering::Taps
{
    FittedTaps columns;
    FittedTaps rows;
};

// Sets the size, the weights and the runs; no pixel is drawn before render(). With an area smaller
// than one block or an empty room it stops early, which leaves no runs and null images.
RawPicture::FittedRendering::FittedRendering(const RawPicture &picture, QSize room)
    : mPicture(picture)
{
    const QRect area = picture.mImage.area;
    const int blocksX = area.width() / 2;
    const int blocksY = area.height() / 2;
    if (blocksX == 0 || blocksY == 0 || room.isEmpty())
        return;
    // The pixels in the stored orientation: at most one a block, the whole inside room.
    const QSize blocks(blocksX, blocksY);
    const bool turned = picture.mOrientation != 1;
    const QSize uprightBlocks = turned ? blocks.transposed() : blocks;
    // Capped at 1, so that every pixel has at least one block lying in it. For 2048 × 1024 blocks
    // in a room of 512 × 512 the scale is 0.25 and the picture 512 × 256.
    const double scale
        = std::min({1.0, double(room.width()) / uprightBlocks.width(), double(room.height()) / uprightBlocks.height()});
    const QSize uprightPixels(std::max(1, int(uprightBlocks.width() * scale)),
                              std::max(1, int(uprightBlocks.height() * scale)));
    mPixels = turned ? uprightPixels.transposed() : uprightPixels;
    auto taps = std::make_shared<Taps>();
    taps->columns = fittedTaps(blocksX, mPixels.width());
    taps->rows = fittedTaps(blocksY, mPixels.height());
    mFitted = {QImage(mPixels, QImage::Format_RGB32), QImage(mPixels, QImage::Format_RGB32)};
    // Fetched once, before any thread starts, because the non-const bits() may detach the image.
    // The images have the same size and format, so one stride serves both.
    mPictureBits = mFitted.picture.bits();
    mClippingBits = mFitted.clipping.bits();
    mStride = mFitted.picture.bytesPerLine();
    // Runs of fitted rows, each on one thread; a run takes the block rows whose spline or
    // clipping reaches one of its rows.
    for (int first = 0; first < mPixels.height(); first += kFittedRowsARun) {
        const int last = std::min(first + kFittedRowsARun, mPixels.height()) - 1;
        int lastBlockRow = 0;
        for (int by = 0; by < blocksY; ++by) {
            // Finds the last block row whose spline or marks can still reach the run. Rows of
            // blocks that begin below it are not needed.
            if (taps->rows.first[size_t(by)] <= last || taps->rows.lyingIn[size_t(by)] <= last)
                lastBlockRow = by;
        }
        // Stores the run's first fitted row with the last raw row it reads: for block row 9 in an
        // area starting at row 0 that is 2 * 9 + 1 = 19.
        mRuns.emplace_back(first, area.y() + 2 * lastBlockRow + 1);
    }
    mTaps = std::move(taps);
}

// Can be called again as more raw rows become available; rawRows is how many there are from the
// top. Runs whose last raw row is among them are drawn, and the call returns when they are
// finished.
void RawPicture::FittedRendering::render(int rawRows)
{
    std::vector<int> ready;
    // The raw rows needed do not decrease from run to run, so the search can stop at the first run
    // that is not ready. mRendered is kept between calls, so a run is drawn once.
    for (; mRendered < mRuns.size() && mRuns[mRendered].second < rawRows; ++mRendered)
        ready.push_back(mRuns[mRendered].first);
    QtConcurrent::blockingMap(ready, [this](int firstRow) { renderRun(firstRow); });
}

// To be called once, after the last render(): turning replaces the image buffers the runs write
// to, and the images are then moved out.
RawPicture::Fitted RawPicture::FittedRendering::result()
{
    if (mPicture.mOrientation != 1 && !mFitted.picture.isNull()) {
        const QTransform turn = QTransform().rotate(mPicture.mOrientation == 6 ? 90 : 270);
        mFitted.picture = mFitted.picture.transformed(turn);
        mFitted.clipping = mFitted.clipping.transformed(turn);
    }
    return std::move(mFitted);
}

// Draws up to kFittedRowsARun fitted rows from all block rows that reach them. A block row near
// the edge of two runs is summed by both, which spares the threads any shared sums.
void RawPicture::FittedRendering::renderRun(int firstRow)
{
    const RawImage &image = mPicture.mImage;
    const FittedTaps &columns = mTaps->columns;
    const FittedTaps &rows = mTaps->rows;
    const int blocksY = int(rows.first.size());
    const size_t width = size_t(mPixels.width());
    const int lastRow = std::min(firstRow + kFittedRowsARun, mPixels.height()) - 1;
    const size_t runRows = size_t(lastRow - firstRow + 1);
    std::vector<FittedSum> sums(width * runRows);
    std::vector<FittedMarks> marks(width * runRows);
    // One block row's, used again for every block row.
    std::vector<FittedSum> rowSums(width + kFittedTaps);
    std::vector<FittedMarks> rowMarks(width);
    for (int by = 0; by < blocksY; ++by) {
        const int first = rows.first[size_t(by)];
        const int lyingIn = rows.lyingIn[size_t(by)];
        if (first + kFittedTaps - 1 < firstRow && lyingIn < firstRow)
            continue;
        // Neither value decreases further down, so no later block row can reach this run.
        if (first > lastRow && lyingIn > lastRow)
            break;
        if (image.bitsPerSample == 8)
            mPicture.addBlockRow<quint8>(image.area.y() + 2 * by, columns, rowSums, rowMarks);
        else
            mPicture.addBlockRow<quint16>(image.area.y() + 2 * by, columns, rowSums, rowMarks);
        for (int tap = 0; tap < kFittedTaps; ++tap) {
            const int row = first + tap;
            const float weight = rows.weights[size_t(by)][size_t(tap)];
            // Drops the taps that belong to another run as well as those above or below the
            // picture.
            if (row < firstRow || row > lastRow || weight <= 0)
                continue;
            FittedSum *into = sums.data() + size_t(row - firstRow) * width;
            const FittedSum *from = rowSums.data() + 2;
            for (size_t x = 0; x < width; ++x)
                into[x].sum += weight * from[x].sum;
        }
        // The marks are not spread by weight: a block row counts in the one fitted row it lies in.
        if (lyingIn >= firstRow && lyingIn <= lastRow) {
            FittedMarks *into = marks.data() + size_t(lyingIn - firstRow) * width;
            for (size_t x = 0; x < width; ++x) {
                into[x].clippedColours |= rowMarks[x].clippedColours;
                into[x].allClipped = into[x].allClipped || rowMarks[x].allClipped;
                into[x].allDark = into[x].allDark && rowMarks[x].allDark;
            }
        }
    }
    for (int row = firstRow; row <= lastRow; ++row) {
        // Runs cover separate rows of the shared images, so the threads need no lock.
        auto *picture = reinterpret_cast<QRgb *>(mPictureBits + row * mStride);
        auto *marked = reinterpret_cast<QRgb *>(mClippingBits + row * mStride);
        const FittedSum *sum = sums.data() + size_t(row - firstRow) * width;
        const FittedMarks *mark = marks.data() + size_t(row - firstRow) * width;
        for (size_t x = 0; x < width; ++x) {
            picture[x] = mPicture.fittedColour(sum[x]);
            // The clipping image repeats the picture wherever there is nothing to mark, so it can
            // be shown in its place.
            marked[x] = mark[x].clippedColours ? mPicture.clippingColour(mark[x].clippedColours, mark[x].allClipped)
                                               : (mark[x].allDark ? kDarkMark : picture[x]);
        }
    }
}

// Draws everything in one go: the full image height as the number of rows makes all runs ready at
// once.
RawPicture::Fitted RawPicture::renderFitted(QSize room) const
{
    FittedRendering rendering(*this, room);
    rendering.render(mImage.height);
    return rendering.result();
}

// Builds the status text for one photosite in stored coordinates, which must lie within the image
// as they are used unchecked.
QString rawReadout(const RawPicture &picture, QPoint raw)
{
    const RawImage &image = picture.image();
    const std::optional<double> ev = picture.evUnderWhite(raw);
    const quint16 value = image.value(raw.x(), raw.y());
    // Formatted into bytes: the readout follows every move of the pointer.
    char head[96];
    const int headLength
        = std::snprintf(head, sizeof head, "x %d  y %d  %s  code %u  value %u  ", raw.x(), raw.y(),
                        rawChannelName(image.channel(raw.x(), raw.y())), image.code(raw.x(), raw.y()), value);
    // The four photosites of the block under the pointer, row by row.
    const QPoint block = blockCornerIn(image.area, raw);
    char tail[96];
    int tailLength = std::snprintf(tail, sizeof tail, "  block");
    for (int i = 0; i < 4; ++i) {
        const QPoint site = block + QPoint(i & 1, i / 2);
        // At an odd right or lower edge the block sticks out of the area, and the text then lists
        // fewer than four values.
        if (image.area.contains(site))
            tailLength
                += std::snprintf(tail + tailLength, sizeof tail - size_t(tailLength), " %s %u",
                                 rawChannelName(image.channel(site.x(), site.y())), image.value(site.x(), site.y()));
    }
    // The lengths returned by snprintf are passed on, which saves searching for the end of each
    // text.
    return QLatin1String(head, headLength) + (ev ? evText(*ev, value >= image.white) : QStringLiteral("black"))
        + QLatin1String(tail, tailLength);
}
