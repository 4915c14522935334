#include "convert/weld.h"

#include "convert/position_table.h"

#include <utility>

namespace convert {

void weld(SourceMesh& mesh, const StepProgress& progress)
{
    const auto tell = [&](double share) {
        if (progress)
            progress(share);
    };
    PositionTable table(mesh.points.size());
    std::vector<Point> points;
    std::vector<std::uint32_t> remap(mesh.points.size());
    for (std::size_t i = 0; i < mesh.points.size(); ++i) {
        const Point& p = mesh.points[i];
        const auto same = [](float v) { return v == 0.0f ? 0.0f : v; };
        const auto [number, added] = table.insert(PositionTable::keyOf(same(p.x), same(p.y), same(p.z)));
        if (added)
            points.push_back(p);
        remap[i] = number;
        if ((i & 0xFFFFF) == 0xFFFFF)
            tell(0.8 * double(i) / double(mesh.points.size()));
    }
    table.release();
    tell(0.8);
    // Drop triangles that collapsed, keeping the objects' runs right; in
    // place, as no triangle moves up.
    std::size_t kept = 0;
    std::size_t object = 0;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        while (object < mesh.objects.size() && mesh.objects[object].firstTriangle == t)
            mesh.objects[object++].firstTriangle = kept;
        std::array<std::uint32_t, 3> tri = mesh.triangles[t];
        for (auto& v : tri)
            v = remap[v];
        if (tri[0] != tri[1] && tri[1] != tri[2] && tri[2] != tri[0])
            mesh.triangles[kept++] = tri;
    }
    for (; object < mesh.objects.size(); ++object)
        mesh.objects[object].firstTriangle = kept;
    mesh.triangles.resize(kept);
    mesh.points = std::move(points);
    tell(1.0);
}

} // namespace convert
