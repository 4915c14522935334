// .msh out to OBJ, PLY and STL, streamed: the file is read group by group
// (PLY, whose header counts come first, reads it three times) and nothing of
// the mesh is held but the 100,001 vertex table entries every command keeps.
#pragma once

#include "convert/formats.h"
#include "mesh/mesh_reader.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace convert {

struct ExportStats {
    std::size_t vertices = 0, triangles = 0, groups = 0;
    int writeError = 0; // the system's reason when the output could not be written
};

// Writes `format` to `out` (opened for writing and seeking). A fault of the
// input is returned as the reader words it; `progress` gets the share done.
std::optional<mesh::ReadFault> exportMsh(const std::string& input, Format format, bool ascii, std::FILE* out,
                                         ExportStats& stats, const std::function<void(double)>& progress);

} // namespace convert
