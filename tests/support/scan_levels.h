// Runs a test body once at each scan level this processor has, the portable
// one first, and leaves the level as it found it.
#pragma once

#include "mesh/scan_level.h"

#include <string>

template <typename Body> void forEachScanLevel(const Body& body)
{
    const mesh::ScanLevel before = mesh::scanLevel();
    for (const mesh::ScanLevel level : {mesh::ScanLevel::Portable, mesh::ScanLevel::Sse2, mesh::ScanLevel::Avx2}) {
        if (level > mesh::supportedScanLevel())
            break;
        mesh::setScanLevel(level);
        body(level);
    }
    mesh::setScanLevel(before);
}

inline std::string nameOf(mesh::ScanLevel level)
{
    switch (level) {
    case mesh::ScanLevel::Avx2:
        return "AVX2";
    case mesh::ScanLevel::Sse2:
        return "SSE2";
    case mesh::ScanLevel::Portable:
        break;
    }
    return "portable";
}
