/*
 * Rounds from the floor, so negative values follow the same rule: -2.5 has the odd floor -3 and
 * gives -2.
 */
#include "layout/rounding.h"

#include <cmath>

std::int32_t roundHalfEven(double value)
{
    const double below = std::floor(value);
    const double fraction = value - below;
    double rounded = below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0))
        rounded = below + 1.0;
    return static_cast<std::int32_t>(rounded);
}
