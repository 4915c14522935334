/*
 * Stretches a panel's line in panel coordinates while the distances come from mapped ones; move()
 * reports nothing until press() has set the start.
 */
#include "main_window/measuring.h"

#include "widgets/drawing_surface.h"

void DistanceMeasure::press(PanelPlane plane, float x, float y, const PanelMapping& m)
{
    blnDistanceMode = true;
    LineShape* shape = line(plane);
    shape->setX1(x);
    shape->setX2(x);
    // The start is kept mapped, so move() can subtract like from like. In YZ the horizontal start
    // is DstStY and the vertical one DstStZ.
    horizontalStart(plane) = m.h(x);
    shape->setY1(y);
    shape->setY2(y);
    verticalStart(plane) = m.v(y);
    shape->setVisible(true);
}

std::optional<std::string> DistanceMeasure::move(PanelPlane plane, float x, float y, const PanelMapping& m)
{
    if (!blnDistanceMode)
        return std::nullopt;
    LineShape* shape = line(plane);
    shape->setX2(x);
    shape->setY2(y);
    return measureText(plane, distancesBetween(horizontalStart(plane), verticalStart(plane), m.h(x), m.v(y)));
}

void DistanceMeasure::release(PanelPlane plane)
{
    blnDistanceMode = false;
    line(plane)->setVisible(false);
}
