// What the command-line programs print about the files they are given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cli {

// The text as it may go to a terminal: control characters (C0, DEL and C1)
// and bytes that are no UTF-8 become "\xNN", so no byte of a file can move
// the cursor, recolour the screen or retitle the window. Other text is kept.
std::string printable(std::string_view text);

// Why a file named as a Tessaro mesh is another kind of mesh, said with its
// path ("\"part.msh\" is a Gmsh mesh ..."); nothing for any other file.
std::optional<std::string> foreignMesh(const std::string& path);

} // namespace cli
