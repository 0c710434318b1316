#pragma once

#include "reader/paneltexts.h"
#include "sidecar/verdict.h"

#include <QString>

// The verdict's texts, for the window and vexamo-info alike.

// "3 stars, Red", "1 star", "rejected", "Blue" (a label alone), "none".
QString verdictText(const Verdict &verdict);

// The verdict as a short text for a title: "★★★", "✕" for a reject, the label's name after
// them; empty for none.
QString verdictSymbols(const Verdict &verdict);

// The verdict's line beside the panel's: caption "Verdict:", object name "lblVerdict"; its
// text says why where the sidecar could not be read.
PanelLine verdictPanelLine(const VerdictRead &read);
