/*
 * Names a lens from its lens code and frame code by looking them up in a constant table. The lens
 * code picks the row by position and the frame code the column, so the numbers in the row comments
 * are only a reading aid, and a row inserted or removed renames every lens after it. A column left
 * out falls back to the first one, and codes outside the table give the same text as rows without
 * a known lens.
 */
#include "reader/lenscatalogue.h"

#include <iterator>

namespace {

// Shared by the rows without a name and the range check, so a caller cannot tell a listed code
// without a name from one past the end.
const char kUnknown[] = "Unknown";

// One row per lens code, one column per frame code; nullptr: the name of frame code 0.
// The leading apostrophe of code 16 at frame code 3 and the leading blank of code 31 at frame
// codes 1 to 3 are part of the names the cameras' catalogue gives.
const char *const kLensNames[][4] = {
    /*  0 */ {"uncoded lens", "Elmarit-M 21mm f/2.8", "Elmarit-M 21mm f/2.8", "Elmarit-M 21mm f/2.8"},
    /*  1 */ {"Elmarit-M 21mm f/2.8"},
    /*  2 */ {kUnknown},
    /*  3 */ {"Elmarit-M 28mm f/2.8 (III)"},
    /*  4 */ {"Tele-Elmarit-M 90mm f/2.8 (II)"},
    /*  5 */ {"Summilux-M 50mm f/1.4 (II)"},
    /*  6 */
    {"Summilux-M 35mm f/1.4", "Summicron-M 35mm f/2 (IV)", "Summicron-M 35mm f/2 (IV)", "Summicron-M 35mm f/2 (IV)"},
    /*  7 */ {"Summicron-M 90mm f/2 (II)"},
    /*  8 */ {kUnknown},
    /*  9 */
    {"Apo-Telyt-M 135mm f/3.4", "Elmarit-M 135mm f/2.8 (I/II)", "Elmarit-M 135mm f/2.8 (I/II)",
     "Elmarit-M 135mm f/2.8 (I/II)"},
    /* 10 */ {kUnknown},
    /* 11 */ {kUnknown},
    /* 12 */ {kUnknown},
    /* 13 */ {kUnknown},
    /* 14 */ {kUnknown},
    /* 15 */ {kUnknown},
    /* 16 */
    {"Summicron-M 50mm f/2 (III)", "Tri-Elmar-M 16-18-21mm f/4 ASPH. (at 16mm)",
     "Tri-Elmar-M 16-18-21mm f/4 ASPH. (at 18mm)", "'Tri-Elmar-M 16-18-21mm f/4 ASPH. (at 21mm)"},
    /* 17 */ {kUnknown},
    /* 18 */ {kUnknown},
    /* 19 */ {kUnknown},
    /* 20 */ {kUnknown},
    /* 21 */ {kUnknown},
    /* 22 */ {kUnknown},
    /* 23 */ {"Summicron-M 50mm f/2 (III)"},
    /* 24 */ {"Elmarit-M 21mm f/2.8 ASPH."},
    /* 25 */ {"Elmarit-M 24mm f/2.8 ASPH."},
    /* 26 */ {"Summicron-M 28mm f/2 ASPH."},
    /* 27 */ {"Elmarit-M 28mm f/2.8 (IV)"},
    /* 28 */ {"Elmarit-M 28mm f/2.8 ASPH."},
    /* 29 */ {"Summilux-M 35mm f/1.4 ASPH."},
    /* 30 */ {"Summicron-M 35mm f/2 ASPH."},
    /* 31 */ {"Noctilux-M 50mm f/1.2", " Noctilux-M 50mm f/1", " Noctilux-M 50mm f/1", " Noctilux-M 50mm f/1"},
    /* 32 */ {"Summilux-M 50mm f/1.4 ASPH."},
    /* 33 */ {"Summicron-M 50mm f/2 (IV, V)"},
    /* 34 */ {"Elmar-M 50mm f/2.8"},
    /* 35 */ {"Summilux-M 75mm f/1.4"},
    /* 36 */ {"Apo-Summicron-M 75mm f/2 ASPH."},
    /* 37 */ {"Apo-Summicron-M 90mm f/2 ASPH."},
    /* 38 */ {"Elmarit-M 90mm f/2.8"},
    /* 39 */
    {"Tele-Elmar-M 135mm f/4 (II)", "Macro-Elmar-M 90mm f/4", "Macro-Elmar-M 90mm f/4", "Macro-Elmar-M 90mm f/4"},
    /* 40 */ {"Macro-Adapter M"},
    /* 41 */ {kUnknown},
    /* 42 */
    {"Summarit-M 35mm f/2.5", "Tri-Elmar-M 28-35-50mm f/4 ASPH. (at 28mm)",
     "Tri-Elmar-M 28-35-50mm f/4 ASPH. (at 35mm)", "Tri-Elmar-M 28-35-50mm f/4 ASPH. (at 50mm)"},
    /* 43 */ {"Summarit-M 35mm f/2.5"},
    /* 44 */ {"Summarit-M 50mm f/2.5"},
    /* 45 */ {"Summarit-M 75mm f/2.5"},
    /* 46 */ {"Summarit-M 90mm f/2.5"},
    /* 47 */ {"Summilux-M 21mm f/1.4 ASPH."},
    /* 48 */ {"Summilux-M 24mm f/1.4 ASPH."},
    /* 49 */ {"Noctilux-M 50mm f/0.95 ASPH."},
    /* 50 */ {"Elmar-M 24mm f/3.8 ASPH."},
    /* 51 */ {kUnknown},
    /* 52 */ {"Super-Elmar-M 18mm f/3.8 ASPH."},
};

} // namespace

QString leicaLensName(int lensCode, int frameCode)
{
    // The bounds must be tested before the table is touched. The lens code taken from a record has
    // eight bits and can reach 255, while the last row is 52, so 53 to 255 end here.
    if (lensCode < 0 || lensCode >= int(std::size(kLensNames)) || frameCode < 0 || frameCode > 3)
        return QString::fromLatin1(kUnknown);
    // Columns a row does not list are set to nullptr by the language, so every row needs a text in
    // its first column for the fallback to work. Code 24 at frame code 2 has none of its own and
    // gives "Elmarit-M 21mm f/2.8 ASPH."; code 42 at 2 has one.
    const char *const *names = kLensNames[lensCode];
    return QString::fromLatin1(names[frameCode] ? names[frameCode] : names[0]);
}
