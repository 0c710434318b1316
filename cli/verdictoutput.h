#pragma once

#include "cli/fileresult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// vexamo-info's forms of a file's verdict, read from its XMP sidecar, and the selection of
// files by their verdicts.
namespace VerdictOutput {

// What --rating-min, --rejected and --label choose: files whose verdict meets every one
// given. Only accepted files have a verdict.
struct Selection
{
    std::optional<int> ratingMin;
    bool rejected = false;
    QString label; // one of the four labels the keys set; empty for any

    bool isSet() const { return ratingMin || rejected || !label.isEmpty(); }
    bool selects(const FileResult &result) const;
};

// The label named on the command line in any letter case ("green"), in xmp:Label's spelling
// ("Green"); empty for a name that is none of the four.
QString labelNamed(const QByteArray &name);

// The CSV columns "Rating" (-1 to 5) and "Label", empty where a file has none.
QStringList csvHeader();
QStringList csvFields(const FileResult &result);

} // namespace VerdictOutput
