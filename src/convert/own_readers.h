// Our own readers of OBJ, STL (text and binary), PLY (text and binary, either
// byte order) and OFF: one pass through the file, every number read as the
// .msh reader reads it (the float nearest what the file spells), every fault
// said with its line. Materials, normals, texture coordinates and colours are
// read past.
#pragma once

#include "convert/formats.h"
#include "convert/import_mesh.h"
#include "mesh/line_reader.h"

#include <cstdint>
#include <string>

namespace convert {

// Whether a format is read here rather than by the import library.
bool readByUs(Format format);

ImportResult readOwn(const std::string& path, Format format, const ImportProgress& progress = {});

// The same from any bytes; `block` is how much each read asks for.
ImportResult readOwnFrom(mesh::ByteSource& source, std::uint64_t size, Format format,
                         const ImportProgress& progress = {}, std::size_t block = std::size_t{1} << 20);

} // namespace convert
