// Deterministic meshes for benchmarks and tests: a wavy surface tessellated
// in groups, every coordinate written with at most 5 significant digits.
#pragma once

#include <cstdint>
#include <string>

namespace meshgen {

struct GeneratedMesh {
    std::int64_t groups = 0;
    std::int64_t vertices = 0;
    std::int64_t triangles = 0;
    std::int64_t bytes = 0;
};

struct SurfaceShape {
    int columns = 99;         // quads across a group
    int rows = 89;            // quads along a group; (columns+1) x (rows+1) vertices
    std::int64_t triangles = 1000000; // groups are added until at least this many
};

// Writes the mesh as a .msh file; each triangle's a-b edge runs along or
// across the grid in turn, so a wireframe shows the whole grid.
GeneratedMesh writeMesh(const std::string& path, const SurfaceShape& shape);

// The same geometry as a Wavefront OBJ file (global 1-based indices).
GeneratedMesh writeObj(const std::string& path, const SurfaceShape& shape);

} // namespace meshgen
