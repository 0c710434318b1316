#pragma once

#include <QList>
#include <QString>

class VexamoRecord;

// One value label of the information panel or the header strip.
struct PanelLine
{
    QString objectName; // the label's object name in the main window form, e.g. "lblISO"
    QString caption; // the caption shown beside it, e.g. "ISO:"
    QString text; // the text the label shows for the record
};

// Composes every text that the window's information panel and header strip show for an
// accepted record. The window, the printed report and vexamo-info all take their texts from
// here, so units, decimals and fallback texts are decided in this one place.
class PanelTexts
{
public:
    explicit PanelTexts(const VexamoRecord &record);

    // In the order in which the window fills its labels.
    const QList<PanelLine> &lines() const { return mLines; }

    // The text of one label by object name; empty for an unknown name.
    QString text(const QString &objectName) const;

private:
    QList<PanelLine> mLines;
};

// The lines as plain text, one "caption value" line each, every line begun with indent and
// ended by a line break; the captions are padded to the widest of them, so the values form a
// column, and the values' control characters are made visible (visibleControls). What
// vexamo-info prints for a file and what the window copies to the clipboard.
QString panelTextBlock(const QList<PanelLine> &lines, const QString &indent = QString());

// Why the window refuses a record that processFile() did not accept, in a few words: the
// system's reason where the file could not be opened, else what the file is not.
QString rejectionReason(const VexamoRecord &record);

// A text of the file as the window, the report and vexamo-info's panel show it: the record
// keeps every text whole, however long, but laying out megabytes of one would stall the
// window and the report, so a text longer than kMaxShownTextLength characters is shown cut
// there, with "…" at its end.
constexpr int kMaxShownTextLength = 1024;
QString shownText(const QString &text);

// A text with its control characters drawn as visible symbols, for plain-text output, where
// a damaged file's line break would split its line and an escape sequence would reach the
// terminal: C0 controls and DEL as the symbols of Unicode's Control Pictures block (U+2400 to
// U+2421: "␍", "␊", "␛" …), C1 controls, which have no symbols there, as "␛" and the letter
// of their 7-bit form (U+0085 as "␛E").
QString visibleControls(const QString &text);
