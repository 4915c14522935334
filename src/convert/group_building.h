// From welded triangles to .msh groups: ordered so that each group covers a
// compact piece of the surface, cut into groups the viewer's every command
// can read, and each triangle turned so that the edge the viewer draws for
// it is, as far as possible, one no other triangle draws.
#pragma once

#include "convert/source_mesh.h"
#include "convert/work_parts.h"

namespace convert {

// The most triangles it takes: each side of each is numbered in 32 bits.
constexpr std::size_t kMostTriangles = 0xFFFFFFFFu / 3;

// Orders, cuts and turns: the whole way from a source mesh to groups. The
// mesh is taken (its points become the groups'), so a caller done with it
// moves it in. The work is cut into `parts`; the outcome is the same for any
// number.
BuiltMesh buildGroups(SourceMesh mesh, const StepProgress& progress = {}, unsigned parts = workParts());

} // namespace convert
