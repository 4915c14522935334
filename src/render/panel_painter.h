// The sinks that draw mesh points and edges into the pictures of the three
// projection panels through the panel mapping. Each vertex is mapped once;
// large files are drawn on drawing threads (see MappedDrawing), so the
// pictures may be read only after settle().
#pragma once

#include "mesh/mesh_reader.h"
#include "render/mapped_drawing.h"
#include "render/panel_mapping.h"
#include "render/raster.h"

#include <QRgb>
#include <array>
#include <vector>

using PanelPictures = std::array<raster::PixelBuffer, 3>; // XY, YZ, XZ

// The three panels, each reading its across and up values of a mapped vertex.
std::vector<PictureTarget> panelTargets(const PanelPictures& pictures);

// Show: every vertex of every group as a point.
class PointsSink : public mesh::MeshSink {
public:
    PointsSink(const PanelPictures& pictures, const PanelMapping& mapping, QRgb colour,
               Threading threading = defaultThreading(3));
    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mesh::ReadMode::Points; }
    std::optional<mesh::ReadMode> everyGroup() const override { return mesh::ReadMode::Points; }
    void vertex(const mesh::Vertex& v) override { drawing_.point(v); }
    void settle() override { drawing_.settle(); }
    std::unique_ptr<mesh::MeshSink> laterPart() override { return drawing_.laterSink(mesh::ReadMode::Points); }
    void joinLater(mesh::MeshSink& later) override { drawing_.join(later); }

private:
    MappedDrawing drawing_;
};

// Quick draw and the group display: one segment a to b per triangle, of every
// group or only of the group with the given ordinal.
class EdgesSink : public mesh::MeshSink {
public:
    static constexpr std::int64_t kEveryGroup = -1;

    EdgesSink(const PanelPictures& pictures, const PanelMapping& mapping, QRgb colour,
              std::int64_t onlyGroup = kEveryGroup, Threading threading = defaultThreading(3));
    mesh::ReadMode chooseMode(const mesh::GroupHeader& header) override;
    std::optional<mesh::ReadMode> everyGroup() const override
    {
        return onlyGroup_ == kEveryGroup ? std::optional(mesh::ReadMode::Indexed) : std::nullopt;
    }
    void tableVertex(std::size_t entry, const mesh::Vertex& v) override { drawing_.tableVertex(entry, v); }
    void edge(std::size_t a, std::size_t b) override { drawing_.edge(a, b); }
    void settle() override { drawing_.settle(); }
    // Only for every group: the later part's headers are numbered afresh.
    std::unique_ptr<mesh::MeshSink> laterPart() override
    {
        return onlyGroup_ == kEveryGroup ? drawing_.laterSink(mesh::ReadMode::Indexed) : nullptr;
    }
    void joinLater(mesh::MeshSink& later) override { drawing_.join(later); }

    // Whether the file held the chosen group.
    bool sawGroup() const { return sawGroup_; }

private:
    std::int64_t onlyGroup_;
    bool sawGroup_ = false;
    MappedDrawing drawing_;
};
