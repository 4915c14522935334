// Where a real number becomes an integer of the layout or a stored position:
// to the nearest, halves to the even neighbour.
#pragma once

#include <cstdint>

std::int32_t roundHalfEven(double value);
