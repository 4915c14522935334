// A thumbnail: the mesh in its one fitted view (see thumbnail_frame.h),
// drawn at the icon's size in the panels' colours, with nothing of the
// window around it. Bounded for any file: it reads no further than a byte
// limit, and when its time runs out it shows what it has drawn so far.
#pragma once

#include "mesh/mesh_reader.h"

#include <QImage>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace thumbnail {

struct Limits {
    std::uint64_t bytes = 0; // 0 reads the whole file
    std::chrono::milliseconds time{0}; // 0: no limit
};

struct Outcome {
    QImage image; // null only with a fault
    std::optional<mesh::ReadFault> fault;
    bool cut = false;       // the byte limit ended the read
    bool outOfTime = false; // the time limit did
};

// Needs no application object: nothing is drawn with fonts.
Outcome render(const std::string& path, int size, const Limits& limits);

} // namespace thumbnail
