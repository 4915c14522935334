// The 3D view's wireframe: one segment a to b per triangle of every group,
// through the oblique projection into one picture.
#pragma once

#include "mesh/mesh_reader.h"
#include "render/oblique.h"
#include "render/raster.h"

#include <QRgb>

class ObliqueSink : public mesh::MeshSink {
public:
    ObliqueSink(const raster::PixelBuffer& picture, const oblique::Projection& projection, QRgb colour)
        : picture_(picture), projection_(projection), colour_(colour)
    {
    }
    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mesh::ReadMode::Wireframe; }
    void triangle(const mesh::Vertex& a, const mesh::Vertex& b) override
    {
        const oblique::Projection& p = projection_;
        raster::drawSegment(picture_, p.x(a.x, a.z), p.y(a.y, a.z), p.x(b.x, b.z), p.y(b.y, b.z), colour_);
    }

private:
    raster::PixelBuffer picture_;
    oblique::Projection projection_;
    QRgb colour_;
};
