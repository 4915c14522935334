/*
 * Projects each vertex onto three planes by dropping one coordinate per panel, and plots straight
 * into pixel buffers fetched once at construction.
 */
#include "main_window/panel_painter.h"

#include "main_window/drawing_surface.h"

PanelPainter::PanelPainter(const Panels& panels, const PanelMapping& mapping) : panels_(panels), mapping_(mapping)
{
    for (std::size_t i = 0; i < panels_.size(); ++i)
        pictures_[i] = panels_[i]->pixels();
}

PanelPainter::~PanelPainter()
{
    // Runs through the stored panel pointers, so the panels must outlive the painter.
    for (DrawingSurface* panel : panels_)
        panel->update();
}

void PanelPainter::point(const mesh::Vertex& v, QRgb colour)
{
    const PanelMapping& m = mapping_;
    raster::plotPoint(pictures_[0], m.x(v.x), m.y(v.y), colour);
    // y runs across this panel, so it goes through the horizontal mapping here but through the
    // vertical one in the XY panel.
    raster::plotPoint(pictures_[1], m.x(v.y), m.y(v.z), colour);
    raster::plotPoint(pictures_[2], m.x(v.x), m.y(v.z), colour);
}

void PanelPainter::edge(const mesh::Vertex& a, const mesh::Vertex& b, QRgb colour)
{
    const PanelMapping& m = mapping_;
    raster::drawSegment(pictures_[0], m.x(a.x), m.y(a.y), m.x(b.x), m.y(b.y), colour);
    raster::drawSegment(pictures_[1], m.x(a.y), m.y(a.z), m.x(b.y), m.y(b.z), colour);
    raster::drawSegment(pictures_[2], m.x(a.x), m.y(a.z), m.x(b.x), m.y(b.z), colour);
}
