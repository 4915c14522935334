// The 3D view's wireframe: one segment a to b per triangle of every group,
// through the oblique projection into one picture, each vertex projected
// once. Large files are drawn on a drawing thread (see MappedDrawing), so the
// picture may be read only after settle().
#pragma once

#include "mesh/mesh_reader.h"
#include "render/mapped_drawing.h"
#include "render/oblique.h"
#include "render/raster.h"

#include <QRgb>

class ObliqueSink : public mesh::MeshSink {
public:
    // `dx`, `dy` move the picture by whole pixels (in twips) on a surface of another size.
    ObliqueSink(const raster::PixelBuffer& picture, const oblique::Projection& projection, QRgb colour, double dx = 0,
                double dy = 0, Threading threading = defaultThreading(1))
        : drawing_({{picture, 0, 1}}, mappingOf(projection, dx, dy), colour, threading)
    {
    }
    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mesh::ReadMode::Indexed; }
    std::optional<mesh::ReadMode> everyGroup() const override { return mesh::ReadMode::Indexed; }
    void tableVertex(std::size_t entry, const mesh::Vertex& v) override { drawing_.tableVertex(entry, v); }
    void edge(std::size_t a, std::size_t b) override { drawing_.edge(a, b); }
    void settle() override { drawing_.settle(); }
    std::unique_ptr<mesh::MeshSink> laterPart() override { return drawing_.laterSink(mesh::ReadMode::Indexed); }
    void joinLater(mesh::MeshSink& later) override { drawing_.join(later); }

private:
    static VertexMapping mappingOf(const oblique::Projection& projection, double dx, double dy)
    {
        VertexMapping m;
        m.kind = VertexMapping::Kind::Oblique;
        m.projection = projection;
        m.dx = dx;
        m.dy = dy;
        return m;
    }

    MappedDrawing drawing_;
};
