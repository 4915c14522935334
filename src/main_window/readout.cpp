/*
 * Turns panel coordinates into the assistant's status texts: the plane picks the two axis letters,
 * and distances are computed first, then formatted by a separate call.
 */
#include "main_window/readout.h"

#include "main_window/number_text.h"

#include <cmath>

const char* const kIdlePrompt = "Point Assistant: Move mouse to see the coordinates";

namespace {

struct AxisNames {
    const char* h;
    const char* v;
};

AxisNames axisNames(PanelPlane plane)
{
    switch (plane) {
    case PanelPlane::XY:
        return {"X", "Y"};
    case PanelPlane::YZ:
        return {"Y", "Z"};
    case PanelPlane::XZ:
        // XZ shares the return after the switch, so every path yields a pair of names.
        break;
    }
    return {"X", "Z"};
}

// Subtracts the smaller from the larger, so direction doesn't matter: 2 to 5 and 5 to 2 both give
// 3.
double difference(double start, double now) { return start > now ? start - now : now - start; }

} // namespace

std::string readoutText(PanelPlane plane, double h, double v)
{
    const AxisNames n = axisNames(plane);
    return std::string("Point Assistant: ") + n.h + "=" + numberText(h) + ", " + n.v + "=" + numberText(v);
}

Distances distancesBetween(double startH, double startV, double h, double v)
{
    Distances d;
    d.horizontal = difference(startH, h);
    d.vertical = difference(startV, v);
    // Length within the panel's plane only, so 3 across and 4 up give 5; the third axis doesn't
    // count.
    d.total = std::sqrt(d.horizontal * d.horizontal + d.vertical * d.vertical);
    return d;
}

std::string measureText(PanelPlane plane, const Distances& d)
{
    const AxisNames n = axisNames(plane);
    return std::string("Measure Distance: ") + n.h + "=" + numberText(d.horizontal) + " " + n.v + "=" +
           numberText(d.vertical) + " Total distance=" + numberText(d.total);
}
