#include "render/thumbnail_frame.h"

#include <algorithm>
#include <cmath>

namespace thumbnail {

std::array<int, 2> axesOf(Plane plane)
{
    switch (plane) {
    case Plane::YZ:
        return {1, 2};
    case Plane::XZ:
        return {0, 2};
    case Plane::XY:
        break;
    }
    return {0, 1};
}

Frame frameFor(const std::array<double, 3>& min, const std::array<double, 3>& max, int size)
{
    Frame f;
    f.width = f.height = size;
    if (min[0] > max[0])
        return f;
    const double extent[3] = {max[0] - min[0], max[1] - min[1], max[2] - min[2]};
    // The most area; a box flat in every plane (a line, a point) by its longer side.
    const auto measure = [&](Plane p) {
        const std::array<int, 2> a = axesOf(p);
        return std::array<double, 2>{extent[a[0]] * extent[a[1]], std::max(extent[a[0]], extent[a[1]])};
    };
    for (Plane p : {Plane::YZ, Plane::XZ})
        if (measure(p) > measure(f.plane))
            f.plane = p;

    const std::array<int, 2> axes = axesOf(f.plane);
    const double across = extent[axes[0]], up = extent[axes[1]];
    const int margin = size / 32;
    // The far end of the larger side lands inside the last pixel before the margin.
    const double room = std::max(size - 2 * margin - 1, 0);
    const double larger = std::max(across, up);
    f.scale = larger > 0 ? room / larger : 1.0;
    const auto side = [&](double extent) {
        if (larger == 0) // one point: in the middle of a square
            return size;
        const double wanted = std::ceil(extent * f.scale) + 1 + 2 * margin;
        return static_cast<int>(std::clamp(wanted, std::max(1.0, double(size / 4)), double(size)));
    };
    f.width = side(across);
    f.height = side(up);
    f.hMax = max[axes[0]];
    f.vMax = max[axes[1]];
    // Centred: the box's pixels span (extent scale), the rest is shared out evenly.
    f.left = (f.width - across * f.scale) / 2;
    f.top = (f.height - up * f.scale) / 2;
    return f;
}

} // namespace thumbnail
