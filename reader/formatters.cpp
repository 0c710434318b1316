// The texts of the stored EXIF and Leica values.

#include "reader/vexamorecord.h"

#include "reader/fallbacktexts.h"
#include "reader/fixedpointtext.h"
#include "reader/lenscatalogue.h"

#include <QStringBuilder>

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// Shutter speeds named as 1/N.
// clang-format off
constexpr unsigned kShutterSpeedDenominators[] = {
    16000, 12800, 12000, 10000, 8000, 6400, 6000, 5000, 4000, 3200, 3000, 2500, 2000, 1600,
    1500, 1250, 1000, 800, 750, 640, 500, 400, 350, 320, 250, 200, 180, 160, 125, 100, 90, 80,
    60, 50, 45, 40, 30, 25, 20, 10, 8, 6,
};
// clang-format on
// The same as the seconds they stand for, divided once: the same doubles as divided at run time.
constexpr auto kShutterSpeedSeconds = [] {
    // Each entry keeps the index of its denominator, which lets a match here be turned back into
    // the listed number.
    std::array<double, std::size(kShutterSpeedDenominators)> seconds{};
    for (std::size_t i = 0; i < seconds.size(); ++i)
        seconds[i] = 1.0 / kShutterSpeedDenominators[i];
    return seconds;
}();

// Exposure times below one second named by their tenths, written with a comma.
const struct
{
    double seconds;
    const char *text;
} kTenthsOfASecond[] = {
    {0.3, "0,3"}, {0.4, "0,4"}, {0.5, "0,5"}, {0.6, "0,6"}, {0.7, "0,7"}, {0.8, "0,8"},
};

// The position in the list is the stored code, from 0 "not defined" to 9 "Bulb", so an entry
// inserted or moved renames the codes after it.
const char *const kExposurePrograms[] = {
    "not defined",
    "Manual",
    "Program AE",
    "Av [Aperture-priority]",
    "Tv [Shutter speed priority]",
    "Creative (Slow Speed)",
    "Action (High Speed)",
    "Portrait",
    "Landscape",
    "Bulb",
};

// Indexed by a two-bit code without a range check, so it must keep four entries.
const char *const kFrameSelectors[] = {"n.a", "28/90", "24/35", "50/75"};

} // namespace

QString VexamoRecord::exif_0x829A_ExposureTimeAsString() const
{
    if (mExifExposureTimeNum == 0 || mExifExposureTimeDen == 0)
        return FallbackText::kNoExposureTime;
    // Exact comparisons: a stored fraction equal to a listed value gives its nearest double.
    const double seconds = double(mExifExposureTimeNum) / double(mExifExposureTimeDen);
    // Division rounds equal quotients to the same double, so an unreduced fraction matches too:
    // 10/1250 finds the entry of 1/125 and is written "1/125".
    const auto speed = std::find(kShutterSpeedSeconds.cbegin(), kShutterSpeedSeconds.cend(), seconds);
    if (speed != kShutterSpeedSeconds.cend())
        return QLatin1String("1/") % QString::number(kShutterSpeedDenominators[speed - kShutterSpeedSeconds.cbegin()]);
    // The literals are the doubles nearest to the tenths, as is a stored 3/10 after its division,
    // so == finds "0,3".
    for (const auto &tenths : kTenthsOfASecond) {
        if (seconds == tenths.seconds)
            return QString::fromLatin1(tenths.text);
    }
    // The division of the stored integers drops the fraction: 5/2 is written "2".
    if (seconds >= 1.0)
        return QString::number(mExifExposureTimeNum / mExifExposureTimeDen);
    // Reached by a time under one second that is in neither table, such as 9/10.
    return FallbackText::kNotNamed;
}

QString VexamoRecord::exif_0x8822_ExpProgAsString() const
{
    // The size of the table is the bound: code 9 gives "Bulb", code 10 the fallback.
    if (mExifExposureProgram < std::size(kExposurePrograms))
        return QString::fromLatin1(kExposurePrograms[mExifExposureProgram]);
    return FallbackText::kNotSupplied;
}

QString VexamoRecord::exif_0x8827_ISOAsString() const
{
    return QString::number(mExifISO);
}

QString VexamoRecord::exif_0x9204_ExpCompensationAsString() const
{
    // Stays 0 when either number is 0, so a missing value and a zero denominator both read "0.0";
    // 2/3 reads "0.7".
    double value = 0;
    if (mExifExposureCompensationNum != 0 && mExifExposureCompensationDen != 0)
        value = double(mExifExposureCompensationNum) / double(mExifExposureCompensationDen);
    return fixedPointText(value, 1);
}

QString VexamoRecord::exif_0x9207_MeteringModeAsString() const
{
    switch (mExifMeteringMode) {
    case 1: return QStringLiteral("Average");
    case 2: return QStringLiteral("Center-weighted average");
    case 3: return QStringLiteral("Spot");
    case 4: return QStringLiteral("Multi-Spot");
    case 5: return QStringLiteral("Matrix");
    case 6: return QStringLiteral("Partiell");
    case 255: return QStringLiteral("Other");
    default: return FallbackText::kNotNamed;
    }
}

QString VexamoRecord::exif_0x920A_FocalLengthAsString() const
{
    // Guards the integer division below. A numerator of 0 is let through and gives "0".
    if (mExifFocalLengthDen == 0)
        return FallbackText::kNotNamed;
    // Whole millimetres, cut and not rounded: 355/10 gives "35". The unit is added by PanelTexts.
    return QString::number(mExifFocalLengthNum / mExifFocalLengthDen);
}

// mLeicaLensType carries the frame code in bits 0-1 and the lens code in bits 2-9.
QString VexamoRecord::leicaFrameSelectorAsString() const
{
    // The mask limits the index to 0 to 3, whatever the other bits hold.
    return QString::fromLatin1(kFrameSelectors[quint32(mLeicaLensType) & 0x3]);
}

QString VexamoRecord::leicaLensTypeAsString() const
{
    // Unsigned, so the shift brings in zeros. For 170 the lens code is 170 >> 2 = 42 and the frame
    // code 170 & 3 = 2, which the catalogue names as the Tri-Elmar-M at 35mm. Bits above 9 are
    // ignored.
    const quint32 pattern = quint32(mLeicaLensType);
    return leicaLensName(int((pattern >> 2) & 0xFF), int(pattern & 0x3));
}

std::optional<qint32> VexamoRecord::leicaImageUniqueID() const
{
    bool ok = false;
    // The text is read as hexadecimal: "1F" gives 31. Text that is not a number, such as the mark
    // "n.a.", or a number beyond the range of int clears ok, and the result is then empty instead
    // of 0.
    const int number = mExifImageUniqueID.toInt(&ok, 16);
    return ok ? std::optional<qint32>(number) : std::nullopt;
}

QString VexamoRecord::leicaImageUniqueIDAsString() const
{
    // An ID that cannot be read is written "0", just like a stored 0; a caller that must tell them
    // apart needs leicaImageUniqueID().
    return QString::number(leicaImageUniqueID().value_or(0));
}
