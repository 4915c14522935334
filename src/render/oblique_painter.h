// The 3D view's wireframe: one segment a to b per triangle of every group,
// through the oblique projection into one picture, each vertex projected once
// as it is read. Large files are drawn on a drawing thread (see
// MappedDrawing), so the picture may be read only after settle().
#pragma once

#include "mesh/mesh_reader.h"
#include "render/mapped_drawing.h"
#include "render/oblique.h"
#include "render/raster.h"

#include <QRgb>
#include <vector>

class ObliqueSink : public mesh::MeshSink {
public:
    // `tableSize` as the reader's vertex table; `dx`, `dy` move the picture by
    // whole pixels (in twips) on a surface of another size.
    ObliqueSink(const raster::PixelBuffer& picture, const oblique::Projection& projection, std::size_t tableSize,
                QRgb colour, double dx = 0, double dy = 0, Threading threading = defaultThreading(1))
        : projection_(projection),
          dx_(dx),
          dy_(dy),
          mapped_(tableSize, project(mesh::Vertex{})),
          drawing_({{picture, 0, 1}}, MappedDrawing::Shape::Segments, colour, threading)
    {
    }
    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mesh::ReadMode::Indexed; }
    void tableVertex(std::size_t entry, const mesh::Vertex& v) override { mapped_[entry] = project(v); }
    void edge(std::size_t a, std::size_t b) override { drawing_.segment(mapped_[a], mapped_[b]); }
    void settle() override { drawing_.settle(); }

private:
    MappedVertex project(const mesh::Vertex& v) const
    {
        return {{projection_.x(v.x, v.z) + dx_, projection_.y(v.y, v.z) + dy_}};
    }

    oblique::Projection projection_;
    double dx_, dy_;
    std::vector<MappedVertex> mapped_;
    MappedDrawing drawing_;
};
