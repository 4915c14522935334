// The extent of a mesh, and the scaling that makes it fit the viewer.
#pragma once

#include "convert/source_mesh.h"

#include <vector>

namespace convert {

struct Box {
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
};

// The box around the points; all zero for none.
Box boxOf(const std::vector<Point>& points);

// Multiplies every coordinate; false when one is then no finite float.
bool scalePoints(std::vector<Point>& points, double factor);
// Scales and centres so the mesh fills the panels (panel width and height,
// axes crossing at their middle) at zoom 1; false for a mesh with no extent.
bool fitPoints(std::vector<Point>& points, double panelWidth, double panelHeight);

// The largest extent along any axis.
double extent(const std::vector<Point>& points);

} // namespace convert
