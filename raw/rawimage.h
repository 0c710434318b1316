#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

// The colour filter over the sensor, as the 2 × 2 repeat from the active area's top left
// corner names it row by row; Mono for a sensor without one (LinearRaw).
enum class RawPattern { RGGB, GRBG, GBRG, BGGR, Mono };

// The channels counted: R, G1 (the green in red's row), G2 (the green in blue's row) and B,
// or Gray alone for a sensor without colour filter.
enum class RawChannel { R, G1, G2, B, Gray };

// The raw photosites of one file, as a plain value: any thread may make, copy and read it
// (the samples and the value table are shared between copies, never changed).
//
// A photosite at (x, y), counted from the image's top left corner, holds a code: the sample as
// stored, one byte for 8-bit files, a 16-bit number in the machine's byte order for 16-bit
// ones. Its value is the code through the linearization table (the code itself without one);
// the black level and the white level apply to values. The colour filter and the black levels
// repeat every 2 × 2 photosites from the active area's corner; position() names the place in
// that repeat, 0 to 3 row by row.
struct RawImage
{
    int width = 0;
    int height = 0;
    int bitsPerSample = 0; // 8 or 16
    RawPattern pattern = RawPattern::Mono;
    int tableEntries = 0; // entries of the file's linearization table, 0 for none
    std::array<double, 4> black{}; // the black level at each position
    quint32 white = 0;
    QRect activeArea; // the photosites that see light; the whole image where the file names none
    QRect area; // the photosites counted: the default crop inside the active area

    // width × height codes, row by row: bytes, or quint16 for 16-bit files.
    QByteArray samples;
    // The value of every code, 2^bitsPerSample entries.
    QList<quint16> values;

    // IFD0's colour tags, where the file holds them whole, for drawing: ColorMatrix1 (from
    // XYZ to the camera's colours, row by row) and AsShotNeutral (white in the camera's colours).
    std::optional<std::array<double, 9>> colorMatrix1;
    std::optional<std::array<double, 3>> asShotNeutral;

    quint16 code(int x, int y) const
    {
        const qsizetype index = qsizetype(y) * width + x;
        const char *data = samples.constData();
        return bitsPerSample == 8 ? quint16(uchar(data[index])) : reinterpret_cast<const quint16 *>(data)[index];
    }
    quint16 value(int x, int y) const { return values.at(code(x, y)); }

    int position(int x, int y) const { return ((y - activeArea.y()) & 1) * 2 + ((x - activeArea.x()) & 1); }
    RawChannel channel(int x, int y) const { return channelAt(position(x, y)); }
    double blackAt(int x, int y) const { return black[position(x, y)]; }

    // The channel of a position of the 2 × 2 repeat.
    RawChannel channelAt(int position) const;
    // Whether every position has the same black level.
    bool blackIsUniform() const;
};

// The channels a pattern has, in the order they are shown: R, G1, G2, B, or Gray.
QList<RawChannel> rawChannels(RawPattern pattern);
// "R", "G1", "G2", "B", "gray"; "RGGB", "GRBG", "GBRG", "BGGR", "mono".
const char *rawChannelName(RawChannel channel);
const char *rawPatternName(RawPattern pattern);
// A black or white level as its texts show it: whole numbers whole (4294967295), fractions
// with up to ten digits.
QString rawLevelText(double level);
// The Bayer pattern of a CFAPattern's four colours (0 red, 1 green, 2 blue), row by row.
std::optional<RawPattern> rawPatternFromColours(const std::array<quint8, 4> &colours);
