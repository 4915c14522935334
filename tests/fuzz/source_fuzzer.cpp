// Runs arbitrary bytes through one of our source readers (chosen when built:
// SOURCE_FORMAT is Obj, Stl, Ply or Off) and checks what it reads, not only
// that it survives:
// - differential: read in one block, and again in small blocks so block ends
//   fall everywhere, the two give the same mesh or the same fault;
// - a mesh is sound: every corner among the points, every point finite, the
//   objects' runs in order and within the triangles;
// - a fault in a text file names a line the file has.
// The block size comes from the input's last byte, so a plain source file is
// a good seed as it stands.

#include "convert/own_readers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void check(bool holds, const char* what, const std::string& detail = {})
{
    if (!holds) {
        std::fprintf(stderr, "%s %s\n", what, detail.c_str());
        std::abort();
    }
}

convert::ImportResult readAll(std::string_view bytes, std::size_t block)
{
    mesh::MemorySource source(bytes);
    return convert::readOwnFrom(source, bytes.size(), convert::Format::SOURCE_FORMAT, {}, block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t{1} << 20))
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t small = size ? 1 + data[size - 1] % 97 : 1;
    const convert::ImportResult whole = readAll(bytes, std::size_t{1} << 20);
    const convert::ImportResult pieces = readAll(bytes, small);

    check(whole.mesh.has_value() == pieces.mesh.has_value(), "one read made a mesh, the other did not:",
          whole.error + " | " + pieces.error);
    check(whole.error == pieces.error, "the faults differ:", whole.error + " | " + pieces.error);
    if (!whole.mesh) {
        check(!whole.error.empty(), "no mesh and no fault");
        if (whole.error.rfind("line ", 0) == 0) {
            const long line = std::strtol(whole.error.c_str() + 5, nullptr, 10);
            const long lines = 1 + static_cast<long>(std::count(bytes.begin(), bytes.end(), '\n') +
                                                     std::count(bytes.begin(), bytes.end(), '\r'));
            check(line >= 1 && line <= lines, "a fault names a line the file does not have:", whole.error);
        }
        return 0;
    }
    const convert::SourceMesh& a = *whole.mesh;
    const convert::SourceMesh& b = *pieces.mesh;
    check(a.points.size() == b.points.size() && a.triangles == b.triangles && a.objects.size() == b.objects.size(),
          "the two reads differ");
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        const convert::Point& p = a.points[i];
        const convert::Point& q = b.points[i];
        check(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z), "a point is not finite");
        check(std::memcmp(&p, &q, sizeof p) == 0, "a point reads differently");
    }
    for (const auto& t : a.triangles)
        for (const std::uint32_t v : t)
            check(v < a.points.size(), "a corner past the points");
    for (std::size_t o = 0; o < a.objects.size(); ++o) {
        check(a.objects[o].name == b.objects[o].name, "a name differs");
        check(a.objects[o].firstTriangle < a.triangles.size(), "a run begins past the triangles");
        check(o == 0 ? a.objects[o].firstTriangle == 0 : a.objects[o].firstTriangle > a.objects[o - 1].firstTriangle,
              "runs out of order or empty");
    }
    return 0;
}
