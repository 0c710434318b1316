/*
 * Picks files by the rating and label of their verdict, and gives the same two values as CSV
 * fields, both empty for a file without a verdict.
 */
#include "cli/verdictoutput.h"

#include "sidecar/verdict.h"

namespace VerdictOutput {

bool Selection::selects(const FileResult &result) const
{
    if (!isSet())
        return true;
    if (!result.verdict)
        return false;
    const Verdict &verdict = result.verdict->verdict;
    // An unrated file fails even a minimum of 0, and so does a rejected one, whose rating is -1.
    if (ratingMin && (!verdict.rating || *verdict.rating < *ratingMin))
        return false;
    if (rejected && verdict.rating != kRejectedRating)
        return false;
    // The match is exact, which is why labelNamed() returns the constant's spelling and not the
    // user's.
    return label.isEmpty() || verdict.label == label;
}

QString labelNamed(const QByteArray &name)
{
    const QString text = QString::fromUtf8(name);
    for (const QString *label : {&kLabelRed, &kLabelYellow, &kLabelGreen, &kLabelBlue}) {
        if (text.compare(*label, Qt::CaseInsensitive) == 0)
            return *label;
    }
    return QString();
}

QStringList csvHeader()
{
    return {QStringLiteral("Rating"), QStringLiteral("Label")};
}

QStringList csvFields(const FileResult &result)
{
    if (!result.verdict)
        return {QString(), QString()};
    const Verdict &verdict = result.verdict->verdict;
    return {verdict.rating ? QString::number(*verdict.rating) : QString(), verdict.label};
}

} // namespace VerdictOutput
