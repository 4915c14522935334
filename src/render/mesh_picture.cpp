/*
 * Draws a mesh file into an image in up to three reads: an optional pass that measures the mesh
 * for the fit, the drawing pass and, for projections, one that lays a single group over the rest.
 * render() checks the size and allocates the image, then passes one Outcome down, where the
 * helpers record the zoom and pan used and any fault. Projections go into three separate panels
 * that get axes and captions before being composed; the oblique view is drawn straight into the
 * image.
 */
#include "render/mesh_picture.h"

#include "render/constants.h"
#include "render/fit.h"
#include "layout/main_layout.h"
#include "render/oblique_painter.h"
#include "render/panel_overlay.h"
#include "render/panel_painter.h"
#include "render/picture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace picture {

namespace {

// The light grey the toolkit's default style gives a window.
constexpr QRgb kWindowBackground = qRgb(239, 239, 239);

const int kSurface3d = raster::pixelExtent(2 * oblique::kCentre);

// The fit's extra pass; nothing when a fault stopped it (the fault is in `out`).
std::optional<fit::Bounds> readBounds(const std::string& path, Outcome& out)
{
    fit::BoundsSink bounds;
    mesh::MeshGroupReader reader;
    out.fault = reader.read(path, bounds);
    if (out.fault)
        return std::nullopt;
    return bounds.bounds;
}

// Names the whole picture's size even when it was one panel that could not be allocated.
void noMemoryFor(Outcome& out, QSize size)
{
    out.fault = mesh::ReadFault{0, "Not enough memory for a picture of " + std::to_string(size.width()) + " x " +
                                       std::to_string(size.height()) + " pixels."};
}

void renderProjections(const std::string& path, const Request& request, Outcome& out)
{
    const QSize size = out.image.size();
    const MainLayout layout = computeMainLayout(size.width() * raster::kTwipsPerPixel,
                                                size.height() * raster::kTwipsPerPixel);
    out.zoom = request.zoom;
    out.up = request.up;
    out.right = request.right;
    if (request.fit) {
        const std::optional<fit::Bounds> bounds = readBounds(path, out);
        if (!bounds)
            return;
        const fit::PanelView view = fit::fitPanels(*bounds, layout.b, layout.a, layout.centreX, layout.centreY);
        out.zoom = view.zoom;
        out.right = view.moveLeftRight;
        out.up = view.moveUpDown;
        out.fits = view.fits;
    }

    const std::array<QRect, 3> rects = panelRects(size);
    std::array<QImage, 3> panels;
    for (int i = 0; i < 3; ++i) {
        panels[i] = QImage(rects[i].size(), QImage::Format_RGB32);
        if (panels[i].isNull())
            return noMemoryFor(out, size);
        // A new QImage holds uninitialised pixels, and the sinks touch only those the mesh covers.
        panels[i].fill(kSurfaceBackground);
    }
    const PanelMapping mapping{layout.centreX, layout.centreY, out.right, out.up, out.zoom};
    const PanelPictures pictures{pixelsOf(panels[0]), pixelsOf(panels[1]), pixelsOf(panels[2])};
    {
        // The block frees this table before the group pass makes its own.
        mesh::VertexTable table(kPanelTableSize);
        mesh::MeshGroupReader reader(&table);
        if (request.view == View::Points) {
            PointsSink points(pictures, mapping, kPointColour);
            out.fault = reader.read(path, points);
            // Drawing threads may still be at work when read() returns, with or without a fault,
            // so the panels must settle before anything else touches them.
            points.settle();
        } else {
            EdgesSink edges(pictures, mapping, kEdgeColour);
            out.fault = reader.read(path, edges);
            edges.settle();
        }
    }
    // A second read, after the first has settled, puts the group's colour on top. A negative
    // number means no group.
    if (request.group >= 0 && !out.fault) {
        mesh::VertexTable table(kPanelTableSize);
        mesh::MeshGroupReader reader(&table);
        EdgesSink group(pictures, mapping, kGroupColour, request.group);
        out.fault = reader.read(path, group);
        group.settle();
        if (!out.fault && !group.sawGroup())
            out.fault = mesh::ReadFault{0, "The file has no group " + std::to_string(request.group) + "."};
    }

    // A fault while drawing still leads here, so the image shows what was drawn before it; a fault
    // in the fit pass has already returned.
    out.image.fill(kWindowBackground);
    // A painter that could not get its memory paints nothing and says so
    // only on the terminal: a picture without it is no picture.
    QPainter composed(&out.image);
    if (!composed.isActive())
        return noMemoryFor(out, size);
    // The axes cross where the mapping puts model coordinate 0, so they follow the pan: right = 3
    // moves the vertical axis 30 twips left, and up = 2 moves the horizontal one 20 twips down.
    const double axisX = layout.centreX - out.right * 10;
    const double axisY = layout.centreY + out.up * 10;
    for (int i = 0; i < 3; ++i) {
        {
            // This painter must end before its panel is copied into the image, hence the inner
            // block.
            QPainter over(&panels[i]);
            if (!over.isActive())
                return noMemoryFor(out, size);
            paintOverlayLine(over, Qt::black, axisX, 0, axisX, layout.a);
            paintOverlayLine(over, Qt::black, 0, axisY, layout.b, axisY);
            paintPanelCaption(over, kPanelCaptions[i]);
        }
        composed.drawImage(rects[i].topLeft(), panels[i]);
    }
}

void renderOblique(const std::string& path, const Request& request, Outcome& out)
{
    const QSize size = out.image.size();
    // Whole pixels, so the view's own size draws exactly as the window does.
    const double dx = std::floor((size.width() - kSurface3d) / 2.0) * raster::kTwipsPerPixel;
    // An image smaller than the surface gives a negative shift, and floor rounds it away from
    // zero: 5 pixels short gives -3.
    const double dy = std::floor((size.height() - kSurface3d) / 2.0) * raster::kTwipsPerPixel;
    const float pitch = oblique::factorFor(request.pitch);
    const float yaw = oblique::factorFor(request.yaw);
    out.zoom = request.zoom;
    if (request.fit) {
        const std::optional<fit::Bounds> bounds = readBounds(path, out);
        if (!bounds)
            return;
        const double cx = oblique::kCentre + dx, cy = oblique::kCentre + dy;
        // The distance from the centre to the nearest edge, since whole-pixel shifts can leave the
        // centre slightly nearer one side.
        const double half = std::min({cx, cy, size.width() * raster::kTwipsPerPixel - cx,
                                      size.height() * raster::kTwipsPerPixel - cy});
        const fit::ObliqueView view = fit::fitOblique(*bounds, pitch, yaw, half);
        out.zoom = view.zoom;
        out.fits = view.fits;
    }
    out.image.fill(kSurfaceBackground);
    mesh::VertexTable table(kObliqueTableSize);
    mesh::MeshGroupReader reader(&table);
    ObliqueSink sink(pixelsOf(out.image), oblique::Projection{out.zoom, pitch, yaw}, kEdgeColour, dx, dy);
    out.fault = reader.read(path, sink);
    sink.settle();
}

} // namespace

QSize defaultSize(View view)
{
    if (view == View::Oblique)
        return {kSurface3d, kSurface3d};
    return {raster::pixelExtent(kDesignWidth), raster::pixelExtent(kDesignHeight)};
}

QSize minimumSize(View view)
{
    if (view == View::Oblique)
        return {16, 16};
    return {raster::pixelExtent(kMinOuterWidth), raster::pixelExtent(kMinOuterHeight)};
}

// The order must match kPanelCaptions and the panel pictures, which share these indices.
std::array<QRect, 3> panelRects(QSize size)
{
    const MainLayout L = computeMainLayout(size.width() * raster::kTwipsPerPixel,
                                           size.height() * raster::kTwipsPerPixel);
    const auto rect = [](const Place& p) { return pixelRect(p.left, p.top, p.width, p.height); };
    return {rect(L.pic12), rect(L.pic23), rect(L.pic13)};
}

Outcome render(const std::string& path, const Request& request)
{
    Outcome out;
    // The width alone decides: at zero or below, the default size is used and the requested height
    // ignored.
    QSize size = request.width > 0 ? QSize(request.width, request.height) : defaultSize(request.view);
    const QSize least = minimumSize(request.view);
    if (size.width() < least.width() || size.height() < least.height())
        return out;
    out.image = QImage(size, QImage::Format_RGB32);
    if (out.image.isNull()) {
        noMemoryFor(out, size);
        out.image = QImage(1, 1, QImage::Format_RGB32);
        return out;
    }
    if (request.view == View::Oblique)
        renderOblique(path, request, out);
    else
        renderProjections(path, request, out);
    return out;
}

} // namespace picture
