// The view that shows a whole mesh: the zoom and pan steps at which the box
// around its vertices fills the projection panels, or the zoom that fits it
// into the 3D view.
#pragma once

#include "mesh/mesh_reader.h"

#include <array>
#include <cstdint>
#include <limits>

namespace fit {

struct Bounds {
    std::array<double, 3> min{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::infinity()};
    std::array<double, 3> max{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};

    void include(float x, float y, float z);
    bool empty() const { return min[0] > max[0]; }
};

// Every vertex of every group into a box, the groups counted.
class BoundsSink : public mesh::MeshSink {
public:
    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override
    {
        ++groups;
        return mesh::ReadMode::Points;
    }
    std::optional<mesh::ReadMode> everyGroup() const override { return mesh::ReadMode::Points; }
    void vertex(const mesh::Vertex& v) override { bounds.include(v.x, v.y, v.z); }
    Bounds bounds;
    std::int64_t groups = 0;
};

constexpr int kMinZoom = 1;
constexpr int kMaxZoom = 500;
// Share of the panel the mesh may fill, so its outline stays clear of the edges.
constexpr double kFill = 0.92;

struct PanelView {
    int zoom = 1;
    double moveLeftRight = 0, moveUpDown = 0; // whole pan steps
    bool fits = true;                         // false when even zoom 1 is too large
};

// Panels of `panelWidth` x `panelHeight` twips whose axes cross at (centreX,
// centreY). The three panels share one zoom and one pan, so X and Y share the
// horizontal direction and Y and Z the vertical one.
PanelView fitPanels(const Bounds& bounds, double panelWidth, double panelHeight, int centreX, int centreY);

struct ObliqueView {
    int zoom = 1;
    bool fits = true;
};

// The 3D view has no pan: the zoom at which every corner of the box projects
// within `halfExtent` twips of the centre.
ObliqueView fitOblique(const Bounds& bounds, float pitch, float yaw, double halfExtent);

} // namespace fit
