// The 3D view's wireframe: one segment a to b per triangle of every group,
// through the oblique projection into one picture.
#pragma once

#include "mesh/mesh_reader.h"
#include "render/oblique.h"
#include "render/raster.h"

#include <QRgb>

class ObliqueSink : public mesh::MeshSink {
public:
    // `dx`, `dy` move the picture by whole pixels (in twips) on a surface of another size.
    ObliqueSink(const raster::PixelBuffer& picture, const oblique::Projection& projection, QRgb colour,
                double dx = 0, double dy = 0)
        : picture_(picture), projection_(projection), colour_(colour), dx_(dx), dy_(dy)
    {
    }
    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mesh::ReadMode::Wireframe; }
    void triangle(const mesh::Vertex& a, const mesh::Vertex& b) override
    {
        const oblique::Projection& p = projection_;
        raster::drawSegment(picture_, p.x(a.x, a.z) + dx_, p.y(a.y, a.z) + dy_, p.x(b.x, b.z) + dx_,
                            p.y(b.y, b.z) + dy_, colour_);
    }

private:
    raster::PixelBuffer picture_;
    oblique::Projection projection_;
    QRgb colour_;
    double dx_, dy_;
};
