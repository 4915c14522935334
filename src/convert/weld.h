// Joining the vertices of a source mesh that stand at the same place.
#pragma once

#include "convert/source_mesh.h"
#include "convert/work_parts.h"

namespace convert {

// Same positions become one vertex (+0 and -0 are one); triangles that so
// lose a corner go, and the objects' runs of triangles follow. The work is
// cut into `parts`; the outcome is the same for any number.
void weld(SourceMesh& mesh, const StepProgress& progress = {}, unsigned parts = workParts());

} // namespace convert
