// Where the main window's controls go for a given outer window size.
//
// All values are twips. The window keeps an outer size of at least
// 6315 x 7335; the panels take half the outer width and about half the height.
// Rounding is to the nearest integer with halves to the even neighbour. The
// sums are done in 32-bit integers, which give the same places as 16-bit ones
// wherever those do not wrap (outer sizes up to about 61,000 x 63,000 twips)
// and keep growing past that instead of wrapping.
#pragma once

#include "layout/rounding.h"

#include <cstdint>

constexpr double kMinOuterWidth = 6315;
constexpr double kMinOuterHeight = 7335;
// The size the main window opens at.
constexpr double kDesignWidth = 6615;
constexpr double kDesignHeight = 8655;

struct Place {
    double left = 0, top = 0, width = 0, height = 0;
};

struct MainLayout {
    std::int32_t a = 0;  // panel height
    std::int32_t b = 0;  // panel width
    std::int32_t t = 0;  // top of the lower row
    std::int32_t c1 = 0; // first button column
    std::int32_t c2 = 0; // second button column
    std::int32_t centreX = 0, centreY = 0;
    double loadLeft = 0; // cmdLoad keeps its top and size
    Place pic12, pic23, pic13;
    Place picOrbit; // left and top; the picture sizes it
    Place lblOrbit, lblZoom, sldZoom;
    Place cmdClear, cmdShow, cmd3d, cmdQuick, cmdGroup, chkDistanceMode;
    Place cmdUp, cmdDown, cmdLeft, cmdRight, cmdCenter;
};

// For an outer size already at least the minimum.
MainLayout computeMainLayout(double outerWidth, double outerHeight);
