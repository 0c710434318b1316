/*
 * Turns a verdict that is already read into display text: words for the panel line and symbols for
 * a title. An unset rating and an empty label drop out of both; only the words fall back to
 * "none".
 */
#include "sidecar/verdicttexts.h"

QString verdictText(const Verdict &verdict)
{
    QString text;
    // An unset rating equals no number and adds nothing, while 0 gives "0 stars".
    if (verdict.rating == kRejectedRating)
        text = QStringLiteral("rejected");
    else if (verdict.rating == 1)
        text = QStringLiteral("1 star");
    else if (verdict.rating)
        text = QStringLiteral("%1 stars").arg(*verdict.rating);
    if (!verdict.label.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(", ")) + verdict.label;
    return text.isEmpty() ? QStringLiteral("none") : text;
}

QString verdictSymbols(const Verdict &verdict)
{
    QString text;
    // Here 0 stars and no rating look alike.
    if (verdict.rating.value_or(0) < 0)
        text = QStringLiteral("\u2715");
    else if (verdict.rating.value_or(0) > 0)
        text = QStringLiteral("\u2605").repeated(*verdict.rating);
    if (!verdict.label.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + verdict.label;
    return text;
}

PanelLine verdictPanelLine(const VerdictRead &read)
{
    return PanelLine{
        QStringLiteral("lblVerdict"), QStringLiteral("Verdict:"),
        shownText(read.error.isEmpty() ? verdictText(read.verdict) : QStringLiteral("not read: ") + read.error)};
}
