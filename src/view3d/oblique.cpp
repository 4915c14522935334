#include "view3d/oblique.h"

#include <algorithm>
#include <cmath>

namespace oblique {

float factorFor(int sliderValue) { return static_cast<float>(sliderValue * 0.1); }

int dragSteps(double deltaTwips, double stepTwips)
{
    const double steps = std::floor(deltaTwips / stepTwips);
    // A drag across the whole screen is a few hundred steps; anything beyond is noise.
    return static_cast<int>(std::clamp(steps, -1.0e6, 1.0e6));
}

int draggedValue(int value, int steps, int minimum, int maximum)
{
    return static_cast<int>(std::clamp(static_cast<long long>(value) + steps, static_cast<long long>(minimum),
                                       static_cast<long long>(maximum)));
}

} // namespace oblique
