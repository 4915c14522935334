/*
 * Gathers the box around a mesh's finite vertices and derives from it the zoom, and for the flat
 * panels also the shift, that shows it whole. Both fits return a default view for an empty box,
 * and otherwise take the zoom from one shared helper.
 */
#include "render/fit.h"

#include <algorithm>
#include <cmath>

namespace fit {

void Bounds::include(float x, float y, float z)
{
    const float v[3] = {x, y, z};
    // One NaN or infinite coordinate drops the whole vertex, so the box stays finite.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return;
    for (int i = 0; i < 3; ++i) {
        min[i] = std::min(min[i], double(v[i]));
        max[i] = std::max(max[i], double(v[i]));
    }
}

namespace {

// The largest whole zoom at which `span` fits in `room`, within the slider's range.
int zoomFor(double span, double room)
{
    // A flat span would divide by zero below.
    if (span <= 0)
        return kMaxZoom;
    const double zoom = std::floor(room / span);
    // Span 30 in room 400 gives 13; a span wider than the room gives 0, raised to kMinZoom, so
    // callers test the fit afterwards.
    return static_cast<int>(std::clamp(zoom, double(kMinZoom), double(kMaxZoom)));
}

} // namespace

PanelView fitPanels(const Bounds& b, double panelWidth, double panelHeight, int centreX, int centreY)
{
    PanelView view;
    if (b.empty())
        return view;
    const double hMin = std::min(b.min[0], b.min[1]), hMax = std::max(b.max[0], b.max[1]);
    const double vMin = std::min(b.min[1], b.min[2]), vMax = std::max(b.max[1], b.max[2]);
    const double hSpan = hMax - hMin, vSpan = vMax - vMin;
    view.zoom = std::min(zoomFor(hSpan, kFill * panelWidth), zoomFor(vSpan, kFill * panelHeight));
    view.fits = hSpan * view.zoom <= panelWidth && vSpan * view.zoom <= panelHeight;
    // x = centreX - 10 moveLeftRight - h zoom puts the middle at panelWidth / 2; y likewise.
    const double hMid = hMin / 2 + hMax / 2, vMid = vMin / 2 + vMax / 2;
    // Shifts count in tens of pixels, so rounding can leave the middle up to 5 pixels off.
    view.moveLeftRight = std::round((centreX - panelWidth / 2 - hMid * view.zoom) / 10);
    view.moveUpDown = std::round((panelHeight / 2 - centreY + vMid * view.zoom) / 10);
    return view;
}

ObliqueView fitOblique(const Bounds& b, float pitch, float yaw, double halfExtent)
{
    ObliqueView view;
    if (b.empty())
        return view;
    double reach = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const double X = corner & 1 ? b.max[0] : b.min[0];
        const double Y = corner & 2 ? b.max[1] : b.min[1];
        const double Z = corner & 4 ? b.max[2] : b.min[2];
        // Linear in X, Y and Z, so the extremes lie at corners. Measured from the origin, not the
        // box's middle.
        reach = std::max({reach, std::abs(X + Z * double(yaw)), std::abs(Y + Z * double(pitch))});
    }
    view.zoom = zoomFor(reach, kFill * halfExtent);
    view.fits = reach * view.zoom <= halfExtent;
    return view;
}

} // namespace fit
