// Checks of a source file made before the import library reads a byte of it:
// files the library would loop on, read past their end or silently get
// wrong, refused with a reason a user can act on.
#pragma once

#include "convert/formats.h"

#include <cstdint>
#include <optional>
#include <string>

namespace convert {

// What is wrong with the file, as a sentence without its full stop; nothing
// when the checks find no fault (the library may still find one).
std::optional<std::string> checkSource(const std::string& path, Format format, std::uint64_t size);

} // namespace convert
