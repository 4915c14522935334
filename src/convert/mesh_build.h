// A triangle mesh held in memory on its way into .msh: its vertices welded by
// position, its triangles ordered so that each group covers a compact piece
// of the surface, cut into groups the viewer's every command can read, and
// each triangle turned so that the edge the viewer draws for it is, as far as
// possible, one no other triangle draws.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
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

struct Group {
    std::string name;
    std::vector<std::uint32_t> vertices;                  // indices into the welded points
    std::vector<std::array<std::uint16_t, 3>> triangles;  // numbers within the group
};

struct BuiltMesh {
    std::vector<Point> points; // welded
    std::vector<Group> groups;
    std::size_t triangles = 0;
    std::size_t edges = 0;      // distinct edges of the mesh
    std::size_t drawnEdges = 0; // distinct edges the viewer draws, one per triangle
};

// The share of a long step done, 0 to 1, told several times a second.
using StepProgress = std::function<void(double)>;

// A hash of three words, a position's bits: values a step apart land far apart.
inline std::size_t hashOfWords(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    std::uint64_t h = a * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) ^ (b * 0xBF58476D1CE4E5B9ull);
    h ^= (h >> 31) ^ (c * 0x94D049BB133111EBull);
    return static_cast<std::size_t>(h ^ (h >> 32));
}

// Same positions become one vertex; triangles that lose a corner so go.
void weld(SourceMesh& mesh, const StepProgress& progress = {});

// Orders, cuts and turns: the whole way from a source mesh to groups.
BuiltMesh buildGroups(const SourceMesh& mesh, const StepProgress& progress = {});

// Multiplies every coordinate; false when one is then no finite float.
bool scalePoints(std::vector<Point>& points, double factor);
// Scales and centres so the mesh fills the panels (panel width and height,
// axes crossing at their middle) at zoom 1; false for a mesh with no extent.
bool fitPoints(std::vector<Point>& points, double panelWidth, double panelHeight);

// The largest extent along any axis.
double extent(const std::vector<Point>& points);

} // namespace convert
