#pragma once

#include <QtGlobal>

// The numbers of the TIFF format itself that every walk of a file's directories needs: the
// header's byte-order marks and magic number, the size of a directory entry, and the baseline
// tags of an image directory.
namespace TiffFormat {

constexpr quint16 kBigEndianMark = 0x4D4D; // "MM"
constexpr quint16 kLittleEndianMark = 0x4949; // "II"
constexpr quint16 kMagic = 42;
constexpr qint64 kEntrySize = 12;

namespace Tag {
enum : quint16 {
    NewSubfileType = 0x00FE,
    ImageWidth = 0x0100,
    ImageHeight = 0x0101,
    BitsPerSample = 0x0102,
    Compression = 0x0103,
    Photometric = 0x0106,
    StripOffsets = 0x0111,
    Orientation = 0x0112,
    SamplesPerPixel = 0x0115,
    RowsPerStrip = 0x0116,
    StripByteCounts = 0x0117,
    PlanarConfiguration = 0x011C,
    TileWidth = 0x0142,
    TileOffsets = 0x0144,
    SubIFDs = 0x014A,
    SampleFormat = 0x0153,
    JpegInterchangeFormat = 0x0201,
    JpegInterchangeFormatLength = 0x0202,
};
}

} // namespace TiffFormat
