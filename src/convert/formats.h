// What tessaro-convert reads and writes, told by extension or by name.
#pragma once

#include <optional>
#include <string>

namespace convert {

enum class Format { Msh, Obj, Stl, Ply, Off };

// "obj", "STL", ... or a path's extension.
std::optional<Format> formatNamed(std::string name);
std::optional<Format> formatOfPath(const std::string& path);
const char* formatName(Format format);

} // namespace convert
