// The number text shown to the user (readout, distances, pan counts).
//
// General decimal form with at most 15 significant digits: no trailing zeros,
// no separator for whole values, a zero before the point below 1, a leading
// minus for negative values, never "-0". Always a point as the separator,
// whatever the locale; magnitudes that need an exponent read like "1e+20".
#pragma once

#include <string>

std::string numberText(double value);
