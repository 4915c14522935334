// Polygons of a source cut into triangles: convex and concave ones alike, by
// ear clipping in the plane the polygon most nearly lies in.
#pragma once

#include "convert/source_mesh.h"

#include <array>
#include <cstdint>
#include <vector>

namespace convert {

// Cuts the polygon whose corners lie at `at` (in order, at least three) into
// at.size() - 2 triangles of corner numbers (0 is at[0]), appended to `out`,
// each turned as the polygon is. A polygon that crosses itself or lies on a
// line is still cut into that many; false when it is so large and so
// intricate that the cut would take longer than any mesh should: more than
// `mostTests` tests of a corner against a triangle (a few seconds' worth).
bool cutPolygon(const std::vector<Point>& at, std::vector<std::array<std::uint32_t, 3>>& out,
                std::uint64_t mostTests = 400'000'000);

} // namespace convert
