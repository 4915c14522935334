// Checks of a source file made before the import library reads a byte of it:
// files the library would loop on, read past their end or silently get
// wrong, refused with a reason a user can act on.
#pragma once

#include "convert/formats.h"

#include <cstdint>
#include <optional>
#include <string>

namespace convert {

// What the checks learnt of a file they found no fault in.
struct SourceCounts {
    // The triangles its faces make, where the check reads every face (OFF):
    // what the import library gives must come to as many.
    std::optional<std::uint64_t> triangles;
};

// What is wrong with the file, as a sentence without its full stop; nothing
// when the checks find no fault (the library may still find one).
std::optional<std::string> checkSource(const std::string& path, Format format, std::uint64_t size,
                                       SourceCounts& counts);

} // namespace convert
