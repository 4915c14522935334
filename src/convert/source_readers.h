// The readers behind readOwn, one a format; each throws SourceFault.
#pragma once

#include "convert/mesh_builder.h"
#include "convert/source_file.h"

#include <functional>

namespace convert {

// Told now and then while a reader reads, so the bar can move.
using ReadTick = std::function<void()>;

void readObj(SourceFile& file, MeshBuilder& mesh, const ReadTick& tick);
void readStl(SourceFile& file, std::uint64_t size, MeshBuilder& mesh, const ReadTick& tick);
void readPly(SourceFile& file, MeshBuilder& mesh, const ReadTick& tick);
void readOff(SourceFile& file, MeshBuilder& mesh, const ReadTick& tick);

// A binary STL of many facets read in `parts` at once, each a run of facets
// from its own place in the file, faults as readStl says them; `share` hears
// the share read. False, with nothing read, where the file is no binary STL
// or too small to be worth cutting.
bool readBinaryStlInParts(const mesh::FileSource& file, MeshBuilder& mesh, unsigned parts,
                          const std::function<void(double)>& share);

// A corner's number as a face spells it: at most 10 digits after an optional
// minus, ended by the word's end or `stop`. Null when it is spelled otherwise.
inline const char* plainIndex(const char* p, const char* end, char stop, std::int64_t& value)
{
    const bool negative = p < end && *p == '-';
    p += negative;
    const char* first = p;
    std::int64_t v = 0;
    while (p < end && static_cast<unsigned char>(*p) - unsigned{'0'} <= 9 && p - first < 10)
        v = v * 10 + (*p++ - '0');
    if (p == first || (p < end && *p != stop))
        return nullptr;
    value = negative ? -v : v;
    return p;
}

} // namespace convert
