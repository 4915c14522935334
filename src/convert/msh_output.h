// Groups built for .msh written out, through the programs' safe output: OUT
// is replaced only once the whole file is on disk, a device, pipe or folder
// is refused, a link is written through and a replaced file keeps its mode.
#pragma once

#include "convert/source_mesh.h"
#include "convert/work_parts.h"

#include <optional>
#include <string>

namespace convert {

// Nothing when written, else the system's reason why not. The text is made
// in `parts` at once.
std::optional<std::string> writeBuiltMesh(const BuiltMesh& built, const std::string& out,
                                          const StepProgress& progress = {}, unsigned parts = workParts());

} // namespace convert
