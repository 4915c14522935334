/*
 * Measures points by the box around them and resizes them in place. extent and fitPoints both
 * start from boxOf; sums run in double and return to float only when a coordinate is stored.
 */
#include "convert/scaling.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace convert {

Box boxOf(const std::vector<Point>& points)
{
    Box box;
    if (points.empty())
        return box;
    // Starting at the first point, not at zero, keeps the origin out of a box that lies away from
    // it.
    for (int k = 0; k < 3; ++k)
        box.low[k] = box.high[k] = k == 0 ? points[0].x : k == 1 ? points[0].y : points[0].z;
    for (const Point& p : points) {
        const double v[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            box.low[k] = std::min(box.low[k], v[k]);
            box.high[k] = std::max(box.high[k], v[k]);
        }
    }
    return box;
}

bool scalePoints(std::vector<Point>& points, double factor)
{
    for (Point& p : points) {
        for (float* v : {&p.x, &p.y, &p.z}) {
            const double scaled = double(*v) * factor;
            // Tested in double, before narrowing can overflow. On false, the coordinates before
            // this one are already scaled.
            if (!std::isfinite(scaled) || std::abs(scaled) > std::numeric_limits<float>::max())
                return false;
            *v = static_cast<float>(scaled);
        }
    }
    return true;
}

double extent(const std::vector<Point>& points)
{
    if (points.empty())
        return 0;
    const Box box = boxOf(points);
    return std::max({box.high[0] - box.low[0], box.high[1] - box.low[1], box.high[2] - box.low[2]});
}

bool fitPoints(std::vector<Point>& points, double panelWidth, double panelHeight)
{
    if (points.empty())
        return false;
    const Box box = boxOf(points);
    const double(&low)[3] = box.low;
    const double(&high)[3] = box.high;
    const double span[3] = {high[0] - low[0], high[1] - low[1], high[2] - low[2]};
    // X and Y run across the panels, Y and Z up them; each axis is centred on its own.
    const double across = std::max(span[0], span[1]), up = std::max(span[1], span[2]);
    // Points all in one spot have no size to fit, and both quotients below would be infinite.
    if (across <= 0 && up <= 0)
        return false;
    // The tighter direction decides, with 8 percent left free. Spans of 10, 4 and 2 on a panel of
    // 100 by 50 give min(100 / 10, 50 / 4) = 10, so the factor is 9.2.
    const double factor = 0.92 * std::min(across > 0 ? panelWidth / across : INFINITY,
                                          up > 0 ? panelHeight / up : INFINITY);
    for (Point& p : points) {
        p.x = static_cast<float>((double(p.x) - (low[0] / 2 + high[0] / 2)) * factor);
        p.y = static_cast<float>((double(p.y) - (low[1] / 2 + high[1] / 2)) * factor);
        p.z = static_cast<float>((double(p.z) - (low[2] / 2 + high[2] / 2)) * factor);
    }
    return true;
}

} // namespace convert
