#include "view3d/drag_steps.h"

#include <algorithm>
#include <cmath>

namespace view3d {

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

} // namespace view3d
