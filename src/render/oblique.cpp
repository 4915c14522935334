/*
 * Multiplies in double, then rounds once to float: 15 gives 1.5.
 */
#include "render/oblique.h"

namespace oblique {

float factorFor(int sliderValue) { return static_cast<float>(sliderValue * 0.1); }

} // namespace oblique
