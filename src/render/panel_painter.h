// Draws mesh points and edges into the pictures of the three projection
// panels through the panel mapping, and the sinks that feed it from the reader.
#pragma once

#include "mesh/mesh_reader.h"
#include "render/panel_mapping.h"
#include "render/raster.h"

#include <QRgb>
#include <array>

using PanelPictures = std::array<raster::PixelBuffer, 3>; // XY, YZ, XZ

class PanelPainter {
public:
    PanelPainter(const PanelPictures& pictures, const PanelMapping& mapping) : pictures_(pictures), mapping_(mapping) {}

    void point(const mesh::Vertex& v, QRgb colour);
    void edge(const mesh::Vertex& a, const mesh::Vertex& b, QRgb colour);

private:
    PanelPictures pictures_;
    PanelMapping mapping_;
};

// Show: every vertex of every group as a point.
class PointsSink : public mesh::MeshSink {
public:
    PointsSink(PanelPainter& painter, QRgb colour) : painter_(painter), colour_(colour) {}
    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mesh::ReadMode::Points; }
    void vertex(const mesh::Vertex& v) override { painter_.point(v, colour_); }

private:
    PanelPainter& painter_;
    QRgb colour_;
};

// Quick draw and the group display: one segment a to b per triangle, of every
// group or only of the group with the given ordinal.
class EdgesSink : public mesh::MeshSink {
public:
    static constexpr std::int64_t kEveryGroup = -1;

    EdgesSink(PanelPainter& painter, QRgb colour, std::int64_t onlyGroup = kEveryGroup)
        : painter_(painter), colour_(colour), onlyGroup_(onlyGroup)
    {
    }
    mesh::ReadMode chooseMode(const mesh::GroupHeader& header) override
    {
        return onlyGroup_ == kEveryGroup || header.ordinal == onlyGroup_ ? mesh::ReadMode::Wireframe
                                                                         : mesh::ReadMode::Pass;
    }
    void triangle(const mesh::Vertex& a, const mesh::Vertex& b) override { painter_.edge(a, b, colour_); }

private:
    PanelPainter& painter_;
    QRgb colour_;
    std::int64_t onlyGroup_;
};
