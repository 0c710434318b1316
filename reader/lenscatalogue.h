#pragma once

#include <QString>

// The Leica M lenses the two cameras name by code: the lens code (0 to 255) and, for the few
// lenses whose name depends on it, the frame-selector code (0 to 3).
QString leicaLensName(int lensCode, int frameCode);
