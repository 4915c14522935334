#include "render/panel_painter.h"

void PanelPainter::point(const mesh::Vertex& v, QRgb colour)
{
    const PanelMapping& m = mapping_;
    raster::plotPoint(pictures_[0], m.x(v.x), m.y(v.y), colour);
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
