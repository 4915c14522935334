// A mesh file drawn into an image, with no window: the three projection
// panels laid out as the main window lays them out at the image's size, or
// the 3D view's surface. The pixels are those the windows show for the same
// view, drawn by the same painters.
#pragma once

#include "mesh/mesh_reader.h"

#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace picture {

enum class View { Points, Wireframe, Oblique };

struct Request {
    View view = View::Wireframe;
    int zoom = 1;
    double up = 0, right = 0; // pan steps; negative for down and left
    int pitch = 0, yaw = 0;   // the 3D view's slider values
    std::int64_t group = -1;  // a group drawn in green over the rest, by its number in the group list
    int width = 0, height = 0;
    bool fit = false;              // choose zoom and pan so the whole mesh shows
};

struct Outcome {
    QImage image;
    std::optional<mesh::ReadFault> fault;
    int zoom = 1;     // as drawn, after any fit
    double up = 0, right = 0;
    bool fits = true; // false when --fit found the mesh too large even at zoom 1
};

// The image size the windows give each view by default, and the smallest.
QSize defaultSize(View view);
QSize minimumSize(View view);

// Where the three panels (XY, YZ, XZ) lie in a projections image of this size.
std::array<QRect, 3> panelRects(QSize size);

// The image is null only when the request's size is below the minimum; a
// picture too large to hold gives a fault.
// Needs a QGuiApplication (for the captions' font).
Outcome render(const std::string& path, const Request& request);

} // namespace picture
