// The one view a thumbnail shows, as arithmetic on the mesh's box.
//
// The projection plane is the panel (XY, YZ or XZ, with the panels' axes: the
// horizontal one grows to the left, the vertical one upwards) in which the box
// covers the most area, so a flat part shows its face and not its edge. The
// box's larger side in that plane spans the asked size less a small margin;
// the other side keeps the mesh's proportions, with at least a quarter of the
// size so a flat strip does not become a sliver of an icon.
#pragma once

#include <array>

namespace thumbnail {

enum class Plane { XY, YZ, XZ };

struct Frame {
    Plane plane = Plane::XY;
    int width = 0, height = 0; // pixels
    // Pixel position (left edge of pixel 0 is 0) of a model point (h, v) in the plane:
    // x = left + (hMax - h) scale, y = top + (vMax - v) scale.
    double hMax = 0, vMax = 0;
    double scale = 1;
    double left = 0, top = 0;

    double x(double h) const { return left + (hMax - h) * scale; }
    double y(double v) const { return top + (vMax - v) * scale; }
};

// The model axes (0 X, 1 Y, 2 Z) across and up in a plane.
std::array<int, 2> axesOf(Plane plane);

// `min` and `max` are the box's corners; an empty box (min above max) gives a
// blank square. `size` is the icon's larger side, at least 1.
Frame frameFor(const std::array<double, 3>& min, const std::array<double, 3>& max, int size);

} // namespace thumbnail
