// The raw image on a screen: upright positions against the stored ones for each orientation,
// the clipping marks of photosites, blocks and fitted pixels, the photosites in their filter's
// colours, white balance, the EV bins against an exact count, and the readout.

#include "raw/rawstatistics.h"
#include "rawrender/focuspeaking.h"
#include "rawrender/rawevhistogram.h"
#include "rawrender/rawpicture.h"

#include <QtTest>

#include <cmath>

Q_DECLARE_METATYPE(RawPicture::Fitted)

namespace {

// Pixels are compared as full 32-bit ARGB words, so each mark carries alpha 0xff. A photosite
// clipped alone takes its filter's signal colour, while one whose whole block is clipped takes
// magenta.
constexpr QRgb kClippedRed = 0xffff0000;
constexpr QRgb kClippedBlock = 0xffff00ff;
constexpr QRgb kDarkMark = 0xff0000ff;

// An 8-bit image of the given codes (row by row) without a table: white 200, black 0.
RawImage image8(int width, int height, const QList<quint16> &codes, RawPattern pattern = RawPattern::RGGB)
{
    // Both rectangles cover the whole image here. Tests that need a smaller counted area overwrite
    // area afterwards and leave the samples as they are.
    RawImage image;
    image.width = width;
    image.height = height;
    image.bitsPerSample = 8;
    image.pattern = pattern;
    image.white = 200;
    image.activeArea = QRect(0, 0, width, height);
    image.area = image.activeArea;
    // One byte is stored per photosite, row by row without padding, so the photosite (x, y) lies
    // at y * width + x. A code must fit in 8 bits, as the cast would cut anything larger.
    for (const quint16 code : codes)
        image.samples.append(char(code));
    // Every code stands for itself, so a value in these tests equals the code written. Codes of
    // 200 and more are at or above white, and 0 is black.
    for (int code = 0; code < 256; ++code)
        image.values << quint16(code);
    return image;
}

RawImage uniform(int width, int height, quint16 code, RawPattern pattern = RawPattern::RGGB)
{
    return image8(width, height, QList<quint16>(width * height, code), pattern);
}

bool isGrey(QRgb pixel)
{
    // Red and blue are each allowed one step from green to absorb rounding, so the two may differ
    // from each other by 2.
    return std::abs(qRed(pixel) - qGreen(pixel)) <= 1 && std::abs(qBlue(pixel) - qGreen(pixel)) <= 1;
}

} // namespace

// Qt Test runs each private slot as a test and first calls the slot of the same name ending in
// _data, if there is one, for its rows. The column names there must match the QFETCH names in the
// test. Each test builds its own small image in memory, so none depends on another's state or on
// the order they run in.
class TestRawPicture : public QObject
{
    Q_OBJECT

private slots:
    void uprightPositions_data();
    void uprightPositions();
    void smallAndOddAreas_data();
    void smallAndOddAreas();
    void clippingMarks();
    void fittedPixelsTakeTheirBlocks();
    void fittedStripesAverageOut_data();
    void fittedStripesAverageOut();
    void photositesInTheirFilterColours();
    void whiteBalanceAndMatrix_data();
    void whiteBalanceAndMatrix();
    void evBins_data();
    void evBins();
    void histogramAgainstExactCount();
    void readout_data();
    void readout();
    void focusMarksTurnedWithThePicture_data();
    void focusMarksTurnedWithThePicture();
};

void TestRawPicture::uprightPositions_data()
{
    QTest::addColumn<quint16>("orientation");
    QTest::addColumn<QSize>("upright");
    QTest::addColumn<QPoint>("topLeft"); // raw positions of the upright corners
    QTest::addColumn<QPoint>("topRight");
    QTest::addColumn<QPoint>("bottomLeft");
    // The counted area (2, 1) to (7, 4) of a 10 × 6 image.
    QTest::newRow("1: as stored") << quint16(1) << QSize(6, 4) << QPoint(2, 1) << QPoint(7, 1) << QPoint(2, 4);
    QTest::newRow("3: as stored, as the report")
        << quint16(3) << QSize(6, 4) << QPoint(2, 1) << QPoint(7, 1) << QPoint(2, 4);
    // Turned a quarter clockwise, the stored bottom left corner (2, 4) comes to the upright top
    // left and the stored top left (2, 1) to the top right. The 6 × 4 area becomes 4 × 6.
    QTest::newRow("6: quarter clockwise") << quint16(6) << QSize(4, 6) << QPoint(2, 4) << QPoint(2, 1) << QPoint(7, 4);
    QTest::newRow("8: quarter anticlockwise")
        << quint16(8) << QSize(4, 6) << QPoint(7, 1) << QPoint(7, 4) << QPoint(2, 1);
}

void TestRawPicture::uprightPositions()
{
    QFETCH(quint16, orientation);
    QFETCH(QSize, upright);
    QFETCH(QPoint, topLeft);
    QFETCH(QPoint, topRight);
    QFETCH(QPoint, bottomLeft);
    RawImage image = uniform(10, 6, 100);
    // The area starts at an odd row on purpose: blocks are counted from the area's corner, not
    // from the image's, so the first one covers rows 1 and 2.
    image.area = QRect(2, 1, 6, 4);
    // The stored block at the area's corner is clipped: the fitted picture shows it at the
    // upright place of that corner.
    for (const QPoint site : {QPoint(2, 1), QPoint(3, 1), QPoint(2, 2), QPoint(3, 2)})
        image.samples[site.y() * 10 + site.x()] = char(250);
    const RawPicture picture(image, orientation);

    QCOMPARE(picture.uprightSize(), upright);
    QCOMPARE(picture.rawPosition({0, 0}), topLeft);
    QCOMPARE(picture.rawPosition({upright.width() - 1, 0}), topRight);
    QCOMPARE(picture.rawPosition({0, upright.height() - 1}), bottomLeft);

    // The room offered is as large as the area in photosites, yet the picture comes out at half of
    // it, because fitting never goes finer than one pixel a block.
    const RawPicture::Fitted fitted = picture.renderFitted(upright);
    QCOMPARE(fitted.clipping.size(), upright / 2);
    const QPoint storedCorner(2, 1);
    for (int j = 0; j < fitted.clipping.height(); ++j) {
        for (int i = 0; i < fitted.clipping.width(); ++i) {
            // The two raw positions are opposite corners of one block. Turning swaps which corner
            // comes first, so the smaller x and the smaller y together give the stored top left.
            // For orientation 6, pixel (1, 0) gives (2, 2) and (3, 1), hence the corner (2, 1).
            const QPoint a = picture.rawPosition({2 * i, 2 * j});
            const QPoint b = picture.rawPosition({2 * i + 1, 2 * j + 1});
            const bool atCorner
                = std::min(a.x(), b.x()) == storedCorner.x() && std::min(a.y(), b.y()) == storedCorner.y();
            // The comparison holds both ways: the clipped block must be marked at its upright
            // place, and no other pixel may carry the mark.
            QCOMPARE(fitted.clipping.pixel(i, j) == kClippedBlock, atCorner);
        }
    }
}

void TestRawPicture::smallAndOddAreas_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<quint16>("orientation");
    QTest::newRow("one photosite") << QRect(0, 0, 1, 1) << quint16(1);
    // Upright this is 1 × 5: half of the width is 0, so it holds no whole block although its
    // length would give two.
    QTest::newRow("one row, turned") << QRect(1, 3, 5, 1) << quint16(6);
    QTest::newRow("odd sizes at odd places") << QRect(1, 1, 3, 5) << quint16(8);
    // The area ends at (6, 6), the last photosite of the 7 × 7 image, so a read past its edge
    // would also leave the image.
    QTest::newRow("to the image's corner") << QRect(4, 4, 3, 3) << quint16(6);
}

// Areas too small for a block, or odd at either edge, draw what they hold and no more.
void TestRawPicture::smallAndOddAreas()
{
    QFETCH(QRect, area);
    QFETCH(quint16, orientation);
    // Every photosite is above white, so none can come out black by its own value. Black in the
    // drawing then means that nothing was drawn there.
    RawImage image = uniform(7, 7, 250);
    image.area = area;
    const RawPicture picture(image, orientation);
    const QSize upright = picture.uprightSize();
    // The rows use only the orientations 1, 6 and 8, and the last two are quarter turns that swap
    // width and height.
    QCOMPARE(upright, orientation == 1 ? area.size() : area.size().transposed());

    // Whole blocks only: an area less than two photosites across has no fitted picture.
    const RawPicture::Fitted fitted = picture.renderFitted(QSize(100, 100));
    // The integer division drops an odd last row or column: 5 × 3 upright gives 2 × 1 blocks. If
    // either count is 0 the expected picture is empty in both directions, not 0 × 2.
    const QSize blocks(upright.width() / 2, upright.height() / 2);
    QCOMPARE(fitted.picture.size(), blocks.isEmpty() ? QSize(0, 0) : blocks);
    // The rectangle reaches one pixel past the area on every side, so the upright position (u, v)
    // is found at pixel (u + 1, v + 1).
    const QImage sites
        = picture.renderPhotosites(QRect(QPoint(-1, -1), upright + QSize(2, 2)), RawDrawing::Colour, true);
    for (int v = 0; v < upright.height(); ++v)
        for (int u = 0; u < upright.width(); ++u)
            QVERIFY(sites.pixel(u + 1, v + 1) != 0xff000000); // every photosite drawn, clipped
    QCOMPARE(sites.pixel(0, 0), 0xff000000); // outside stays black
    // Asking for more blocks than the area holds still gives an image of the size asked for, so a
    // caller can lay out tiles without trimming them at the edges.
    QCOMPARE(picture.renderBlocks(QRect(0, 0, 4, 4), true).size(), QSize(4, 4));
}

void TestRawPicture::clippingMarks()
{
    // RGGB, white 200. Block (0, 0): every photosite clipped. Block (2, 0): its red alone.
    // Block (0, 2): every photosite more than 8 EV under white (200 / 256 < 1). Block (2, 2):
    // its green G1 dark, the rest well exposed.
    // clang-format off
    const QList<quint16> codes{
        250, 200, 250, 100,
        200, 255, 100, 100,
        0,   0,   100, 0,
        0,   0,   100, 100,
    };
    // clang-format on
    const RawPicture picture(image8(4, 4, codes), 1);

    const QImage sites = picture.renderPhotosites(QRect(0, 0, 4, 4), RawDrawing::Photosites, true);
    // Code 200 at (1, 0) equals white and counts as clipped just as 250 does: the limit itself
    // belongs to the clipped side.
    for (const QPoint site : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
        QCOMPARE(sites.pixel(site), kClippedBlock);
    QCOMPARE(sites.pixel(2, 0), kClippedRed);
    QVERIFY(sites.pixel(3, 0) != kClippedRed && sites.pixel(3, 0) != kClippedBlock);
    QCOMPARE(sites.pixel(0, 2), kDarkMark);
    // This is the lone dark green of block (2, 2). As a photosite it is marked, while its block is
    // not, which the block drawing further down checks.
    QCOMPARE(sites.pixel(3, 2), kDarkMark);
    QVERIFY(sites.pixel(2, 2) != kDarkMark);
    // The demosaiced drawing carries the same marks.
    const QImage colour = picture.renderPhotosites(QRect(0, 0, 4, 4), RawDrawing::Colour, true);
    // Only the marked photosites are compared. The others may differ, since the demosaiced drawing
    // makes their colour from neighbours as well.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const QRgb mark = sites.pixel(x, y);
            if (mark == kClippedBlock || mark == kClippedRed || mark == kDarkMark)
                QCOMPARE(colour.pixel(x, y), mark);
        }
    }

    // A block is marked where any photosite clips, dark only where all are dark.
    const QImage blocks = picture.renderBlocks(QRect(0, 0, 2, 2), true);
    QCOMPARE(blocks.pixel(0, 0), kClippedBlock);
    QCOMPARE(blocks.pixel(1, 0), kClippedRed);
    QCOMPARE(blocks.pixel(0, 1), kDarkMark);
    QVERIFY(blocks.pixel(1, 1) != kDarkMark);

    // Without the marks no signal colour is drawn.
    const QImage plain = picture.renderBlocks(QRect(0, 0, 2, 2), false);
    // With the marks off a wholly clipped block is drawn pure white, so the magenta comes from the
    // marks alone.
    QCOMPARE(plain.pixel(0, 0), 0xffffffff);
    QVERIFY(plain.pixel(1, 0) != kClippedRed && plain.pixel(0, 1) != kDarkMark);
}

void TestRawPicture::fittedPixelsTakeTheirBlocks()
{
    // 8 × 4 photosites: blocks 0 to 3 in a row, block 1 with its blue clipped alone, block 3
    // all dark. Fitted into one pixel: clipped; into 4 × 2 pixels (one block each): each
    // pixel as its block.
    QList<quint16> codes(32, 100);
    // Position (3, 1) is odd in both directions, which is blue in an RGGB pattern, and columns 2
    // and 3 belong to block 1.
    codes[1 * 8 + 3] = 220; // blue of block 1
    for (const int x : {6, 7})
        codes[x] = codes[8 + x] = 0;
    const RawPicture picture(image8(8, 4, codes), 1);

    // All eight blocks fall into one pixel, and the single clipped blue must survive that: the
    // pixel differs from the unmarked picture. It is not magenta, because the other channels are
    // not clipped.
    const RawPicture::Fitted whole = picture.renderFitted(QSize(1, 1));
    QCOMPARE(whole.clipping.size(), QSize(1, 1));
    QVERIFY(whole.clipping.pixel(0, 0) != whole.picture.pixel(0, 0));
    QVERIFY(whole.clipping.pixel(0, 0) != kClippedBlock);

    // The room is far larger than the 4 × 2 blocks, so each pixel is exactly one block and must
    // equal the block drawing, with and without marks.
    const RawPicture::Fitted each = picture.renderFitted(QSize(100, 100));
    QCOMPARE(each.clipping.size(), QSize(4, 2));
    QCOMPARE(each.clipping, picture.renderBlocks(QRect(0, 0, 4, 2), true));
    QCOMPARE(each.picture, picture.renderBlocks(QRect(0, 0, 4, 2), false));
    QCOMPARE(each.clipping.pixel(3, 0), kDarkMark);
}

void TestRawPicture::fittedStripesAverageOut_data()
{
    QTest::addColumn<int>("stripe"); // photosites bright, as many dark
    QTest::addColumn<bool>("acrossRows");
    QTest::addColumn<int>("room"); // pixels across the stripes; the area has 1040 photosites
    // The 1040 photosites make 520 blocks, and 520 / 160 = 3.25 blocks to a pixel. The fraction
    // matters: a pixel taking three whole blocks would hold two bright and one dark, or the
    // reverse, with means of about 127 and 73, which shows as bands.
    QTest::newRow("2-photosite columns, 3.25 blocks a pixel") << 2 << false << 160;
    QTest::newRow("2-photosite columns, 2.6 blocks a pixel") << 2 << false << 200;
    QTest::newRow("2-photosite columns, 1.5 blocks a pixel") << 2 << false << 346;
    QTest::newRow("2-photosite rows, 3.25 blocks a pixel") << 2 << true << 160;
    // Here every block holds one bright and one dark column, so red is always bright and blue
    // always dark. The picture is tinted but even, which is why the spread is measured for each
    // channel on its own.
    QTest::newRow("1-photosite columns, 3.25 blocks a pixel") << 1 << false << 160;
    QTest::newRow("3-photosite columns, 4.3 blocks a pixel") << 3 << false << 121;
}

void TestRawPicture::fittedStripesAverageOut()
{
    QFETCH(int, stripe);
    QFETCH(bool, acrossRows);
    QFETCH(int, room);
    // Stripes finer than a fitted pixel: every pixel the same mean, no bands that the file
    // does not hold (the first and last pixel aside, whose neighbours lie outside).
    const int across = 1040;
    const int along = 200;
    QList<quint16> codes;
    for (int y = 0; y < (acrossRows ? across : along); ++y) {
        for (int x = 0; x < (acrossRows ? along : across); ++x)
            codes << ((((acrossRows ? y : x) / stripe) % 2) ? 20 : 180);
    }
    const QSize size = acrossRows ? QSize(along, across) : QSize(across, along);
    const RawPicture picture(image8(size.width(), size.height(), codes), 1);
    // The room along the stripes is generous, so the room across them alone decides the scale. The
    // check on the next line confirms that it is filled exactly.
    const QImage fitted = picture.renderFitted(acrossRows ? QSize(1000, room) : QSize(room, 1000)).picture;
    QCOMPARE(acrossRows ? fitted.height() : fitted.width(), room);
    // The limits start crossed over, so the first pixel read sets both the lowest and the highest.
    std::array<int, 3> lowest{255, 255, 255}, highest{0, 0, 0};
    for (int j = 1; j + 1 < fitted.height(); ++j) {
        for (int i = 1; i + 1 < fitted.width(); ++i) {
            const QRgb pixel = fitted.pixel(i, j);
            const std::array<int, 3> rgb{qRed(pixel), qGreen(pixel), qBlue(pixel)};
            for (size_t c = 0; c < 3; ++c) {
                lowest[c] = std::min(lowest[c], rgb[c]);
                highest[c] = std::max(highest[c], rgb[c]);
            }
        }
    }
    // Three steps of 255 are left for rounding and for what remains of the averaging. The message
    // names the channel and its range when a row fails.
    for (size_t c = 0; c < 3; ++c)
        QVERIFY2(highest[c] - lowest[c] <= 3,
                 qPrintable(QStringLiteral("channel %1: %2 to %3").arg(c).arg(lowest[c]).arg(highest[c])));
}

void TestRawPicture::photositesInTheirFilterColours()
{
    // The two patterns have different colours at the first photosite, so a drawing that assumed
    // red there would fail on the second.
    for (const RawPattern pattern : {RawPattern::RGGB, RawPattern::GBRG}) {
        const RawPicture picture(uniform(4, 4, 100, pattern), 1);
        const QImage sites = picture.renderPhotosites(QRect(0, 0, 4, 4), RawDrawing::Photosites, false);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const QRgb pixel = sites.pixel(x, y);
                const RawChannel channel = picture.image().channel(x, y);
                // Each comparison is of two truths, so it asks for the filter's own colour to be
                // present and also for the other two to be exactly zero.
                QCOMPARE(qRed(pixel) > 0, channel == RawChannel::R);
                QCOMPARE(qGreen(pixel) > 0, channel == RawChannel::G1 || channel == RawChannel::G2);
                QCOMPARE(qBlue(pixel) > 0, channel == RawChannel::B);
            }
        }
        // Demosaiced, equal values without colour tags are grey.
        const QImage colour = picture.renderPhotosites(QRect(0, 0, 4, 4), RawDrawing::Colour, false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                QVERIFY2(isGrey(colour.pixel(x, y)), qPrintable(QString::number(colour.pixel(x, y), 16)));
    }
    // Without a colour filter, even the photosite drawing is grey and there is nothing to say
    // about colours.
    const RawPicture mono(uniform(2, 2, 100, RawPattern::Mono), 1);
    QVERIFY(isGrey(mono.renderPhotosites(QRect(0, 0, 2, 2), RawDrawing::Photosites, false).pixel(1, 1)));
    QVERIFY(mono.colourNote().isEmpty());
    // Outside the picture stays black.
    QCOMPARE(mono.renderPhotosites(QRect(1, 1, 2, 2), RawDrawing::Colour, false).pixel(1, 1), 0xff000000);
}

void TestRawPicture::whiteBalanceAndMatrix_data()
{
    QTest::addColumn<bool>("matrix");
    QTest::addColumn<bool>("neutral");
    QTest::addColumn<bool>("grey"); // the camera's white drawn grey
    QTest::addColumn<QString>("note");
    QTest::newRow("both tags") << true << true << true << QString();
    QTest::newRow("no matrix") << false << true << true
                               << "colours: the camera's own, balanced with AsShotNeutral (no usable ColorMatrix1)";
    QTest::newRow("neither") << false << false << false
                             << "colours: the camera's own, unbalanced (no usable ColorMatrix1 or AsShotNeutral)";
    // A matrix without the neutral is not enough: the camera's white stays tinted, and the note
    // speaks of the balance only.
    QTest::newRow("no neutral") << true << false << false << "colours: unbalanced (no usable AsShotNeutral)";
}

void TestRawPicture::whiteBalanceAndMatrix()
{
    QFETCH(bool, matrix);
    QFETCH(bool, neutral);
    QFETCH(bool, grey);
    QFETCH(QString, note);
    // White as the camera saw it: red at half of green, blue at a quarter.
    RawImage image = image8(2, 2, {80, 160, 160, 40});
    // The codes divided by the neutral come out equal: 80 / 0.5, 160 / 1 and 40 / 0.25 are all
    // 160. That is why the block is grey whenever the neutral is given, with or without the
    // matrix.
    if (matrix)
        image.colorMatrix1 = std::array<double, 9>{0.836, -0.266, -0.107, -0.356, 1.173, 0.215, -0.019, 0.123, 0.803};
    if (neutral)
        image.asShotNeutral = std::array<double, 3>{0.5, 1, 0.25};
    const RawPicture picture(image, 1);
    QCOMPARE(picture.colourNote(), note);
    const QRgb block = picture.renderBlocks(QRect(0, 0, 1, 1), false).pixel(0, 0);
    // Rows without a neutral must come out tinted, so the check also fails if a balance is applied
    // that the file does not give.
    QVERIFY2(isGrey(block) == grey, qPrintable(QString::number(block, 16)));

    // Where every photosite clipped, the picture is white, not tinted by the balance.
    RawImage clipped = uniform(4, 4, 250);
    // The tags are taken over from the row's image, so the clipped case runs with each combination
    // of matrix and neutral.
    clipped.colorMatrix1 = image.colorMatrix1;
    clipped.asShotNeutral = image.asShotNeutral;
    const RawPicture blown(clipped, 1);
    QCOMPARE(blown.renderBlocks(QRect(0, 0, 2, 2), false).pixel(1, 1), 0xffffffffu);
    QCOMPARE(blown.renderPhotosites(QRect(0, 0, 4, 4), RawDrawing::Colour, false).pixel(2, 1), 0xffffffffu);
}

// Between black and white the expected bin is 1 + floor(12 · (12 + EV)), where EV is log2 of
// (value − black) / (white − black). So 512 of 1024 is −1 EV and gives 1 + 132 = 133.
void TestRawPicture::evBins_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("black");
    QTest::addColumn<double>("white");
    QTest::addColumn<int>("bin");
    QTest::newRow("white") << 1024.0 << 0.0 << 1024.0 << RawEv::kWhiteBin;
    QTest::newRow("above white") << 2000.0 << 0.0 << 1024.0 << RawEv::kWhiteBin;
    QTest::newRow("just under white") << 1023.0 << 0.0 << 1024.0 << 144;
    // 1024 · 2^(−1/12) = 966.5
    QTest::newRow("over -1/12 EV") << 967.0 << 0.0 << 1024.0 << 144;
    QTest::newRow("under -1/12 EV") << 966.0 << 0.0 << 1024.0 << 143;
    // A bin includes its lower edge: 512 falls exactly on it and stays in 133, while 511 drops to
    // 132. An inexact logarithm would show here first.
    QTest::newRow("-1 EV exactly") << 512.0 << 0.0 << 1024.0 << 133;
    QTest::newRow("just under -1 EV") << 511.0 << 0.0 << 1024.0 << 132;
    // Black is taken off both value and white: (576 − 64) / (1088 − 64) is one half, the same bin
    // as 512 of 1024.
    QTest::newRow("-1 EV above black 64") << 576.0 << 64.0 << 1088.0 << 133;
    QTest::newRow("-10 EV") << 1.0 << 0.0 << 1024.0 << 25;
    QTest::newRow("-12 EV exactly") << 1.0 << 0.0 << 4096.0 << 1;
    // About −14 EV is under the lowest edge but still above black, so it is held in the first EV
    // bin and not counted as black.
    QTest::newRow("below -12 EV") << 1.0 << 0.0 << 16383.0 << 1;
    QTest::newRow("black") << 64.0 << 64.0 << 1088.0 << RawEv::kBlackBin;
    QTest::newRow("under black") << 60.0 << 64.0 << 1088.0 << RawEv::kBlackBin;
    QTest::newRow("fractional black, -2 EV") << 256.5 << 0.5 << 1024.5 << 121;
}

void TestRawPicture::evBins()
{
    QFETCH(double, value);
    QFETCH(double, black);
    QFETCH(double, white);
    QFETCH(int, bin);
    QCOMPARE(rawEvBin(value, black, white), bin);
}

void TestRawPicture::histogramAgainstExactCount()
{
    // 16-bit values over the whole range through a table, a black level per position.
    RawImage image;
    image.width = 64;
    image.height = 48;
    image.bitsPerSample = 16;
    image.pattern = RawPattern::GRBG;
    image.white = 15000;
    // The levels differ by position, so photosites of equal value can fall into different bins
    // depending on where they lie.
    image.black = {100, 120, 90, 0};
    image.activeArea = QRect(1, 1, 62, 46);
    image.area = QRect(3, 2, 50, 40);
    // The fixed seed gives the same samples on every run, so a failure can be repeated.
    QRandomGenerator random(21);
    QList<quint16> samples;
    for (int i = 0; i < image.width * image.height; ++i)
        samples << quint16(random.bounded(1 << 16));
    // The 16-bit samples are stored in the machine's own byte order, two bytes each. QByteArray
    // copies them here, so the list need not outlive the image.
    image.samples = QByteArray(reinterpret_cast<const char *>(samples.constData()), samples.size() * 2);
    // The table runs from 0 to at most 16389, past white at 15000 and under the black levels above
    // zero, so black, white and EV bins can all be reached. The remainder by 7 makes it rise
    // unevenly, so a value cannot be had by scaling the code.
    for (int code = 0; code < (1 << 16); ++code)
        image.values << quint16(std::min(code / 4 + code % 7, 65535));
    const RawStatistics statistics = countRaw(image);
    const RawEvHistogram histogram = rawEvHistogram(image, statistics);
    // The channels are listed red first although the GRBG pattern starts with a green.
    QCOMPARE(histogram.channels, (QList<RawChannel>{RawChannel::R, RawChannel::G1, RawChannel::G2, RawChannel::B}));

    // Each photosite by the edges of the bins, worked out in long double.
    for (int index = 0; index < histogram.channels.size(); ++index) {
        const RawChannel channel = histogram.channels[index];
        QList<qint64> expected(RawEv::kBins);
        // The bottom and right of a QRect are its last row and column, not one past them, hence
        // the <= in both loops.
        for (int y = image.area.top(); y <= image.area.bottom(); ++y) {
            for (int x = image.area.left(); x <= image.area.right(); ++x) {
                if (image.channel(x, y) != channel)
                    continue;
                // The conversion comes before the subtraction, so a value under its black level
                // turns negative instead of wrapping round.
                const long double above = (long double)image.value(x, y) - image.blackAt(x, y);
                const long double range = (long double)image.white - image.blackAt(x, y);
                int bin = 0;
                // The loop climbs while the next bin's lower edge is reached. At half the range it
                // stops at 132, as −12 + 132 / 12 is −1 EV; anything under −12 EV stays at 0. No
                // logarithm is taken, so the count is independent of how a bin is computed
                // elsewhere.
                while (bin + 1 < RawEv::kEvBins && above >= range * std::pow(2.0L, -12.0L + (bin + 1) / 12.0L))
                    ++bin;
                // Black and white are decided last and replace whatever the loop found; only what
                // lies between them is shifted by the first EV bin.
                if (above <= 0)
                    bin = RawEv::kBlackBin;
                else if (above >= range)
                    bin = RawEv::kWhiteBin;
                else
                    bin += RawEv::kFirstEvBin;
                expected[bin] += 1;
            }
        }
        // All bins are compared, the empty ones too, so a photosite counted in a wrong bin fails
        // twice over.
        QCOMPARE(QList<qint64>(histogram.bins.counts(index), histogram.bins.counts(index) + RawEv::kBins), expected);
    }
}

void TestRawPicture::readout_data()
{
    QTest::addColumn<QPoint>("raw");
    QTest::addColumn<quint32>("white");
    QTest::addColumn<quint16>("value99"); // the table's entry for code 99
    QTest::addColumn<QString>("text");
    // Then the block's four photosites, row by row.
    QTest::newRow("G1, -1 EV") << QPoint(1, 0) << 200u << quint16(198)
                               << "x 1  y 0  G1  code 50  value 100  -1.00 EV  block R 200 G1 100 G2 198 B 0";
    QTest::newRow("R at white") << QPoint(0, 0) << 200u << quint16(198)
                                << "x 0  y 0  R  code 100  value 200  0.00 EV (clipped)  block R 200 G1 100 G2 198 B 0";
    // 202 of 200 is log2(1.01), about 0.014, so the text has a plus sign and still says clipped.
    QTest::newRow("G2 above white")
        << QPoint(0, 1) << 200u << quint16(202)
        << "x 0  y 1  G2  code 99  value 202  +0.01 EV (clipped)  block R 200 G1 100 G2 202 B 0";
    QTest::newRow("G2 under white") << QPoint(0, 1) << 200u << quint16(198)
                                    << "x 0  y 1  G2  code 99  value 198  -0.01 EV  block R 200 G1 100 G2 198 B 0";
    // 509 of 510 is about −0.003 EV, which rounds to zero: it must be written without a minus sign
    // and, being under white, without the clipped note.
    QTest::newRow("G2 just under white") << QPoint(0, 1) << 510u << quint16(509)
                                         << "x 0  y 1  G2  code 99  value 509  0.00 EV  block R 200 G1 100 G2 509 B 0";
    // At black there is no logarithm to take, so the word stands in place of the EV.
    QTest::newRow("B at black") << QPoint(1, 1) << 200u << quint16(198)
                                << "x 1  y 1  B  code 0  value 0  black  block R 200 G1 100 G2 198 B 0";
}

void TestRawPicture::readout()
{
    QFETCH(QPoint, raw);
    QFETCH(quint32, white);
    QFETCH(quint16, value99);
    QFETCH(QString, text);
    // Through a table that doubles the code.
    RawImage image = image8(2, 2, {100, 50, 99, 0});
    image.white = white;
    for (int code = 0; code < 256; ++code)
        image.values[code] = quint16(2 * code);
    // This must follow the loop, which would otherwise set the entry back to 198. It lets a row
    // put G2 just over or under white without changing its code.
    image.values[99] = value99;
    // image8 leaves the image without a table; this declares all 256 entries as one, so that code
    // and value are told apart.
    image.tableEntries = 256;
    QCOMPARE(rawReadout(RawPicture(image, 1), raw), text);
}

void TestRawPicture::focusMarksTurnedWithThePicture_data()
{
    QTest::addColumn<quint16>("orientation");
    QTest::newRow("1") << quint16(1);
    QTest::newRow("6") << quint16(6);
    QTest::newRow("8") << quint16(8);
}

// Marks on a few blocks of a 12 × 8 area: fitted at one pixel a block, in tiles of blocks and
// of photosites, each pixel is marked exactly where the picture's own mapping puts the block.
void TestRawPicture::focusMarksTurnedWithThePicture()
{
    QFETCH(quint16, orientation);
    const RawPicture picture(uniform(12, 8, 50), orientation);
    RawFocusMarks marks = emptyFocusMarks(picture.image());
    QCOMPARE(marks.blocksX, 6);
    // No turn or mirroring of the 6 × 4 grid brings these three blocks back onto themselves, so a
    // wrong orientation cannot pass. The marks are stored row by row: block (5, 1) is entry 11.
    for (const QPoint block : {QPoint(0, 0), QPoint(5, 1), QPoint(2, 3)})
        marks.marks[size_t(block.y() * marks.blocksX + block.x())] = 1;
    const QSize upright = picture.uprightSize();
    const QImage fitted = fittedFocusMarks(picture, marks, upright / 2);
    // The last argument is the photosites to a pixel: with 2 the rectangle counts blocks, with 1
    // it counts photosites.
    const QImage blocks = focusMarksTile(picture, marks, QRect(QPoint(0, 0), upright / 2), 2);
    const QImage sites = focusMarksTile(picture, marks, QRect(QPoint(0, 0), upright), 1);
    for (int v = 0; v < upright.height(); ++v) {
        for (int u = 0; u < upright.width(); ++u) {
            const QPoint raw = picture.rawPosition({u, v});
            // Halving the raw position gives the block only because the area starts at (0, 0)
            // here; with another area its corner would have to be taken off first.
            const bool expected = marks.marked(raw.x() / 2, raw.y() / 2);
            // The marks are an overlay, so a pixel without one is fully transparent and any alpha
            // above zero counts as marked.
            QCOMPARE(qAlpha(sites.pixel(u, v)) != 0, expected);
            QCOMPARE(qAlpha(blocks.pixel(u / 2, v / 2)) != 0, expected);
            QCOMPARE(qAlpha(fitted.pixel(u / 2, v / 2)) != 0, expected);
        }
    }
}

// The pictures are QImage objects, which need no window system, so a core application is enough to
// run the tests.
QTEST_GUILESS_MAIN(TestRawPicture)
#include "tst_rawpicture.moc"
