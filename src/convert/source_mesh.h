// A triangle mesh on its way into .msh: as a source gives it, and as it
// leaves, cut into groups the viewer's every command can read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace convert {

struct Point {
    float x = 0, y = 0, z = 0;
};

// Triangles by vertex index; objects name consecutive runs of triangles.
struct SourceMesh {
    std::vector<Point> points;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    struct Object {
        std::string name;
        std::size_t firstTriangle = 0; // up to the next object's first
    };
    std::vector<Object> objects;
};

// Both fit every command: the 3D view's table holds vertex numbers 0 to 9000,
// a header's counts are 16-bit.
constexpr std::size_t kMaxGroupVertices = 9001;
constexpr std::size_t kMaxGroupTriangles = 32767;

// A group's contents, within the arrays of the mesh it belongs to.
struct Group {
    std::string name;
    std::span<const std::uint32_t> vertices;                  // indices into the welded points
    std::span<const std::array<std::uint16_t, 3>> triangles;  // numbers within the group
};

// Moved, never copied: the groups point into its arrays.
struct BuiltMesh {
    BuiltMesh() = default;
    BuiltMesh(BuiltMesh&&) = default;
    BuiltMesh& operator=(BuiltMesh&&) = default;
    BuiltMesh(const BuiltMesh&) = delete;
    BuiltMesh& operator=(const BuiltMesh&) = delete;

    std::vector<Point> points; // welded
    std::vector<Group> groups;
    std::vector<std::uint32_t> groupVertices;                  // every group's, one group after another
    std::vector<std::array<std::uint16_t, 3>> groupTriangles;  // the same
    std::size_t triangles = 0;
    std::size_t edges = 0;      // distinct edges of the mesh
    std::size_t drawnEdges = 0; // distinct edges the viewer draws, one per triangle
};

// The share of a long step done, 0 to 1, told several times a second.
using StepProgress = std::function<void(double)>;

} // namespace convert
