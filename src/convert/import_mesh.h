// glTF, 3MF, COLLADA and the library's other triangle formats in, through
// the Open Asset Import Library: polygons triangulated, points and lines
// dropped, every node's transformation applied.
#pragma once

#include "convert/formats.h"
#include "convert/source_mesh.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace convert {

struct ImportResult {
    std::optional<SourceMesh> mesh;
    std::string error;             // the library's message when there is no mesh
    std::size_t droppedPoints = 0; // faces of one corner
    std::size_t droppedLines = 0;  // faces of two corners
    // Files the source names that were not opened: outside its folder, or no
    // plain file.
    std::vector<std::string> refusedFiles;
};

// The steps of an import, each with its share done (0 to 1).
enum class ImportStep : char { Reading, Collecting, Receiving };
const char* stepName(ImportStep step); // as the progress bar says it
using ImportProgress = std::function<void(ImportStep, double)>;

ImportResult importMesh(const std::string& path, Format format, const ImportProgress& progress);

} // namespace convert
