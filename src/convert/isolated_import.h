// The import library run in a child process of its own, within limits on
// time and memory. Whatever the library does with a hostile file (loops,
// fails an internal check and aborts, crashes, runs out of memory), the
// converter gets a result or a message saying what happened, and goes on.
#pragma once

#include "convert/import_mesh.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace convert {

struct ImportLimits {
    std::chrono::seconds time{0};
    std::uint64_t memoryBytes = 0; // address space; 0: no limit
};

// 10 s, and 1 s more for every 4 MB of the file; at most half of the
// machine's memory, and no more than this process may have.
ImportLimits defaultImportLimits(std::uint64_t fileSize);

// The address space this process may have (ulimit -v), where it is limited.
std::optional<std::uint64_t> addressSpaceLimit();
// The least memory limit the import can start within.
std::uint64_t leastMemoryLimit();

// As importMesh, in a child process. With no mesh, `error` is a sentence
// (its end without a full stop) saying why, the library's own words or what
// became of it.
ImportResult importIsolated(const std::string& path, Format format, const ImportLimits& limits,
                            const ImportProgress& progress);

} // namespace convert
