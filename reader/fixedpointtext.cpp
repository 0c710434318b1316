#include "fixedpointtext.h"

QString fixedPointText(double value, int decimals)
{
    // QString::number always writes the C locale's point.
    return QString::number(value, 'f', decimals);
}
