// Draws mesh points and edges into the three projection panels through the
// panel mapping, writing the panels' pixels directly.
#pragma once

#include "main_window/panel_mapping.h"
#include "main_window/raster.h"
#include "mesh/mesh_reader.h"

#include <QRgb>
#include <array>

class DrawingSurface;

using Panels = std::array<DrawingSurface*, 3>; // pic12 (XY), pic23 (YZ), pic13 (XZ)

class PanelPainter {
public:
    PanelPainter(const Panels& panels, const PanelMapping& mapping);
    // Schedules the panels' repaint: whatever was drawn shows when the command ends.
    ~PanelPainter();
    PanelPainter(const PanelPainter&) = delete;
    PanelPainter& operator=(const PanelPainter&) = delete;

    void point(const mesh::Vertex& v, QRgb colour);
    void edge(const mesh::Vertex& a, const mesh::Vertex& b, QRgb colour);

private:
    Panels panels_;
    std::array<raster::PixelBuffer, 3> pictures_;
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
