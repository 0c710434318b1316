#pragma once

#include <QString>

// Fixed-point notation with a point as decimal separator whatever the locale,
// no field width, "-" for negative values.
QString fixedPointText(double value, int decimals);
