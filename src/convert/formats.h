// What tessaro-convert reads and writes, told by extension or by name.
#pragma once

#include <optional>
#include <string>

namespace convert {

enum class Format { Msh, Obj, Stl, Ply, Off, Gltf, Glb, ThreeMf, Dae };

// "obj", "STL", ... or a path's extension.
std::optional<Format> formatNamed(std::string name);
std::optional<Format> formatOfPath(const std::string& path);
const char* formatName(Format format);
// Whether .msh files are converted into it; the others are read only.
bool writable(Format format);
// As users know it: "OBJ", "glTF", "3MF", ...
const char* formatLabel(Format format);

} // namespace convert
