#pragma once

#include "reader/vexamorecord.h"

#include <array>
#include <string_view>
#include <variant>

// The record's stored values as one table: for each, the name vexamo-info writes it under, the
// member it is kept in and, for a value the walk takes, the entry it comes from and how. The
// walk, the record's values after it, vexamo-info's JSON and the tests all go through it.
namespace RecordFields {

// Where an entry is met.
enum class Directory : quint8 {
    None, // not taken from an entry
    Image, // the TIFF and EXIF directories
    MakerNote, // the Leica maker note's own directory
    SubDirectory, // the four sub-directories it names
};

// What the walk keeps of the entry: the value field as a 32-bit number or as its first 16
// bits, the position the value field gives behind the image ID's eight leading bytes, or that
// position counted from the maker note's first byte (wrapping at 32 bits). Link is the link
// of the last directory walked; None is not the walk's.
enum class Take : quint8 { None, Value, ShortValue, ImageIdPosition, NotePosition, Link };

// What the record makes of what the walk kept, once the walk is over: the number itself, the
// text at that position, the first or second 32-bit number of the rational there, or the
// number in units of 1/100000 of a light value.
enum class Land : quint8 { Number, Text, Numerator, Denominator, LightValue };

using Member = std::variant<QString VexamoRecord::*, qint32 VexamoRecord::*, quint32 VexamoRecord::*,
                            quint16 VexamoRecord::*, double VexamoRecord::*>;

struct Field
{
    const char *name;
    Member member;
    Directory directory = Directory::None;
    quint16 tag = 0;
    Take take = Take::None;
    Land land = Land::Number;
};

using D = Directory;
using T = Take;
using L = Land;
using R = VexamoRecord;

inline constexpr std::array kFields{
    Field{"mExifImageWidth", &R::mExifImageWidth, D::Image, 0x0100, T::Value},
    Field{"mExifImageHeight", &R::mExifImageHeight, D::Image, 0x0101, T::Value},
    Field{"mExifMake", &R::mExifMake, D::Image, 0x010F, T::Value, L::Text},
    Field{"mExifModel", &R::mExifModel, D::Image, 0x0110, T::Value, L::Text},
    Field{"mExifStripOffsets", &R::mExifStripOffsets, D::Image, 0x0111, T::Value},
    Field{"mExifOrientation", &R::mExifOrientation, D::Image, 0x0112, T::ShortValue},
    Field{"mExifStripByteCounts", &R::mExifStripByteCounts, D::Image, 0x0117, T::Value},
    Field{"mExifSoftware", &R::mExifSoftware, D::Image, 0x0131, T::Value, L::Text},
    Field{"mExifExposureTimeNum", &R::mExifExposureTimeNum, D::Image, 0x829A, T::Value, L::Numerator},
    Field{"mExifExposureTimeDen", &R::mExifExposureTimeDen, D::Image, 0x829A, T::Value, L::Denominator},
    Field{"mExifExposureProgram", &R::mExifExposureProgram, D::Image, 0x8822, T::ShortValue},
    Field{"mExifISO", &R::mExifISO, D::Image, 0x8827, T::ShortValue},
    Field{"mExifDateTimeOriginal", &R::mExifDateTimeOriginal, D::Image, 0x9003, T::Value, L::Text},
    Field{"mExifExposureCompensationNum", &R::mExifExposureCompensationNum, D::Image, 0x9204, T::Value, L::Numerator},
    Field{"mExifExposureCompensationDen", &R::mExifExposureCompensationDen, D::Image, 0x9204, T::Value, L::Denominator},
    Field{"mExifMeteringMode", &R::mExifMeteringMode, D::Image, 0x9207, T::ShortValue},
    Field{"mExifFocalLengthNum", &R::mExifFocalLengthNum, D::Image, 0x920A, T::Value, L::Numerator},
    Field{"mExifFocalLengthDen", &R::mExifFocalLengthDen, D::Image, 0x920A, T::Value, L::Denominator},
    Field{"mMakerNoteOffset", &R::mMakerNoteOffset, D::Image, 0x927C, T::Value},
    Field{"mExifImageUniqueID", &R::mExifImageUniqueID, D::Image, 0xA420, T::ImageIdPosition, L::Text},
    Field{"mSubDirPos3000", &R::mSubDirPos3000, D::MakerNote, 0x3000, T::NotePosition},
    Field{"mSubDirPos3100", &R::mSubDirPos3100, D::MakerNote, 0x3100, T::NotePosition},
    Field{"mSubDirPos3400", &R::mSubDirPos3400, D::MakerNote, 0x3400, T::NotePosition},
    Field{"mSubDirPos3900", &R::mSubDirPos3900, D::MakerNote, 0x3900, T::NotePosition},
    Field{"mLeicaSerialNumber", &R::mLeicaSerialNumber, D::SubDirectory, 0x3103, T::NotePosition, L::Text},
    Field{"mLeicaFirmwareVersion", &R::mLeicaFirmwareVersion, D::SubDirectory, 0x3109, T::NotePosition, L::Text},
    Field{"mLeicaCameraTemperature", &R::mLeicaCameraTemperature, D::SubDirectory, 0x3402, T::Value},
    Field{"mLeicaLensType", &R::mLeicaLensType, D::SubDirectory, 0x3405, T::Value},
    Field{"mLeicaApproximateFNumberNum", &R::mLeicaApproximateFNumberNum, D::SubDirectory, 0x3406, T::NotePosition,
          L::Numerator},
    Field{"mLeicaApproximateFNumberDen", &R::mLeicaApproximateFNumberDen, D::SubDirectory, 0x3406, T::NotePosition,
          L::Denominator},
    Field{"mLeicaMeasuredLV", &R::mLeicaMeasuredLV, D::SubDirectory, 0x3407, T::Value, L::LightValue},
    Field{"mLeicaExternalSensorBrightnessValue", &R::mLeicaExternalSensorBrightnessValue, D::SubDirectory, 0x3408,
          T::Value, L::LightValue},
    // The walk's state rather than an entry's value: the last link read, what the file began
    // with, and the name it was opened under.
    Field{"mNextIFDOffset", &R::mNextIFDOffset, D::None, 0, T::Link},
    Field{"mFileKind", &R::mFileKind},
    Field{"mFileName", &R::mFileName},
};

// The row of the field stored under name; a name not in the table does not compile where the
// row is needed as a constant.
constexpr int indexOf(std::string_view name)
{
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (name == kFields[i].name)
            return int(i);
    }
    throw "not a field of the record";
}

// Calls visit(field, value) for each field of the record, in the table's order, with the
// member's own type.
template <typename Visit> void forEach(const VexamoRecord &record, Visit visit)
{
    for (const Field &field : kFields)
        std::visit([&](auto member) { visit(field, record.*member); }, field.member);
}

} // namespace RecordFields
