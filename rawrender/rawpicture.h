#pragma once

#include "raw/rawdecoder.h"
#include "raw/rawimage.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <memory>
#include <vector>

// How the photosites of a part of the picture are drawn at one screen pixel each: demosaiced
// into colours, or each in its filter's colour (grey without a filter), as the sensor saw it.
enum class RawDrawing { Colour, Photosites };

// The counted area of a raw image turned upright, and everything that turns its codes into
// screen colours: white-balanced with AsShotNeutral and taken through ColorMatrix1 into sRGB
// with its gamma (grey for a sensor without colour filter). A plain value: it is made on the
// decoding thread and drawn from on the window's, never changed after it is made.
//
// Upright positions count from the top left corner of the counted area as the picture is
// shown, turned by IFD0's Orientation (6: a quarter turn clockwise, 8: anticlockwise, as the
// report turns the preview); raw positions are those of the stored image.
//
// A block is a 2 × 2 square of the counted area from its corner, which holds one photosite of
// each position: its colour takes R, the mean of the greens, and B. With the clipping marks, a
// photosite at or above white is drawn in its channel's signal colour, a block with every
// photosite clipped in one solid colour, and a photosite more than 8 EV under white (a block
// whose photosites all are) in blue; a block counts as clipped if any of its photosites is.
//
// A picture of a file that ends inside its raw strips holds the rows above the cut; its frame
// is the whole counted area the file claims, upright, the rows missing in a part of their own.
class RawPicture
{
public:
    RawPicture(RawImage image, quint16 orientation, std::optional<RawCut> cut = std::nullopt);

    const RawImage &image() const { return mImage; }
    // IFD0's Orientation as the picture is turned: 1, 6 or 8.
    quint16 orientation() const { return mOrientation; }
    QSize uprightSize() const;
    // Where the file ends inside its raw strips; none for a whole image.
    const std::optional<RawCut> &cut() const { return mCut; }
    // The whole counted area upright, the rows missing included; the picture's place in it
    // (upright positions of the frame less this are the picture's); the rows missing in it.
    QSize frameSize() const;
    QPoint placeInFrame() const;
    QRect missingInFrame() const;
    // The room the fitted rendering takes where the whole frame is fitted into room.
    QSize fittedRoom(QSize room) const;
    // The raw position of an upright one inside the upright size, and the other way round.
    QPoint rawPosition(QPoint upright) const;
    QPoint uprightPosition(QPoint raw) const;
    // Empty where the file's colour tags were used (and for a sensor without colour filter);
    // else what the colours are instead.
    QString colourNote() const { return mColourNote; }

    // The whole counted area at most as large as room, each pixel the blocks under it: the
    // picture, and the same with the clipping marks. Both upright; one pass over the samples,
    // on as many threads as pay.
    struct Fitted
    {
        QImage picture;
        QImage clipping;
    };
    Fitted renderFitted(QSize room) const;
    // The same made as the rows come in (readRaw's bands), each fitted row as soon as the
    // photosites it takes are there. The picture must outlive it.
    class FittedRendering
    {
    public:
        FittedRendering(const RawPicture &picture, QSize room);
        // Renders the rows not yet rendered whose photosites lie in the first rawRows rows of
        // the image, on as many threads as pay.
        void render(int rawRows);
        // Once every row is rendered.
        Fitted result();

    private:
        void renderRun(int firstRow);

        const RawPicture &mPicture;
        QSize mPixels; // in the stored orientation
        // Where the block columns and rows go, and the runs of fitted rows rendered together:
        // each run's first row, and the last raw row it takes.
        struct Taps;
        std::shared_ptr<const Taps> mTaps;
        std::vector<std::pair<int, int>> mRuns;
        size_t mRendered = 0;
        Fitted mFitted;
        // Taken once: the threads write their rows without touching the images themselves.
        uchar *mPictureBits = nullptr;
        uchar *mClippingBits = nullptr;
        qsizetype mStride = 0;
    };
    // The upright photosites of rect, one pixel each; parts outside the area stay black.
    QImage renderPhotosites(QRect rect, RawDrawing drawing, bool clipping) const;
    // The upright blocks of rect, one pixel each: block (i, j) holds the upright photosites
    // (2i, 2j) to (2i + 1, 2j + 1).
    QImage renderBlocks(QRect rect, bool clipping) const;

    // The value's EV under white with the black level of its photosite; none at or below black.
    std::optional<double> evUnderWhite(QPoint raw) const;

private:
    enum Flag : quint8 { Clipped = 1, Dark = 2 };
    // What a block gives: the sum of its balanced values per colour (red, green, blue; grey in
    // green) and how many photosites each sum holds, and its clipping.
    struct Block
    {
        std::array<float, 3> sum{};
        std::array<int, 3> sites{};
        quint8 clippedColours = 0; // bit c: a photosite of colour c is clipped
        bool allClipped = true;
        bool allDark = true;
    };

    void prepareColours();
    int colourOf(int position) const { return mColourOf[size_t(position)]; }
    float balanced(int position, quint16 code) const { return mBalanced[size_t(position) * mCodes + code]; }
    quint8 flags(int position, quint16 code) const { return mFlags[size_t(position) * mCodes + code]; }
    // The photosites of the 2 × 2 square at raw (x, y), where the image holds them.
    Block block(int x, int y) const;
    // Where a block column or row of the counted area goes in the fitted picture: its colours
    // into the kFittedTaps pixels around it, weighted by a cubic B-spline four pixels wide (so
    // that detail finer than a pixel averages out instead of beating into bands that the file
    // does not hold), its clipping into the one pixel it lies in.
    static constexpr int kFittedTaps = 4;
    struct FittedTaps
    {
        std::vector<int> first; // the first of the pixels, from -2 before the first pixel
        std::vector<std::array<float, kFittedTaps>> weights;
        std::vector<int> lyingIn;
    };
    static FittedTaps fittedTaps(int blocks, int pixels);
    // A fitted pixel's blocks: their colours' sums, each block with its weight, and the sum of
    // the weights; and their clipping, solid where one of the blocks is, dark where all are.
    // Four floats added as one (red, green, blue, and the weight), in one vector register.
    typedef float Float4 __attribute__((vector_size(16)));
    struct FittedSum
    {
        Float4 sum{};
    };
    struct FittedMarks
    {
        quint8 clippedColours = 0;
        bool allClipped = false;
        bool allDark = true;
    };
    // Adds the blocks of the counted area's row pair from raw row y to one fitted row: sums
    // from pixel -2 on (kFittedTaps more than the row's pixels), marks (both cleared first).
    template <typename Code>
    void addBlockRow(int y, const FittedTaps &columns, std::vector<FittedSum> &sums,
                     std::vector<FittedMarks> &marks) const;
    QRgb fittedColour(const FittedSum &sum) const;
    QRgb screenColour(std::array<float, 3> rgb) const;
    // Through the gamma alone, without the colour matrix.
    QRgb gammaColour(std::array<float, 3> rgb) const;
    QRgb blockColour(const Block &block) const;
    QRgb clippingColour(quint8 clippedColours, bool allClipped) const;
    QRgb demosaiced(int x, int y) const;
    // The raw corner of the block that holds a raw photosite.
    QPoint blockCorner(QPoint raw) const;

    RawImage mImage;
    std::optional<RawCut> mCut;
    quint16 mOrientation = 1;
    bool mMono = false;
    size_t mCodes = 0;
    std::array<int, 4> mColourOf{};
    std::vector<float> mBalanced; // per position and code: (value − black) / (white − black), balanced
    std::vector<quint8> mFlags; // per position and code
    std::array<float, 9> mToScreen{}; // balanced camera colours to linear sRGB, row by row
    std::vector<quint8> mGamma; // linear 0 to 1 in kGammaSteps steps to sRGB's 8 bits
    QString mColourNote;
};

// The readout of the photosite at a raw position: its position, channel, code, value and EV
// under white, e.g. "x 3651  y 868  G1  code 254  value 16129  -0.02 EV" ("black" in place of
// the EV at or below black).
QString rawReadout(const RawPicture &picture, QPoint raw);
