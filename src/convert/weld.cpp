#include "convert/weld.h"

#include "convert/both_cores.h"
#include "convert/position_table.h"

#include <algorithm>

namespace convert {

namespace {

// A point's bits with -0 as +0, so the two join.
PositionKey keyOf(const Point& p)
{
    const auto same = [](float v) { return v == 0.0f ? 0.0f : v; };
    return positionKey(same(p.x), same(p.y), same(p.z));
}

} // namespace

void weld(SourceMesh& mesh, const StepProgress& progress)
{
    const auto tell = [&](double share) {
        if (progress)
            progress(share);
    };
    const std::size_t count = mesh.points.size();
    // A soup of corners, as STL gives, holds each position about six times.
    const bool soup = count == 3 * mesh.triangles.size();
    // Each point's new number. A point's position is first met at the
    // point's own index or before it, so the points close up in place.
    std::vector<std::uint32_t> number(count);
    // Slots of the points' own numbers, each the first point of its
    // position: no copy of the positions beside them. Each core keeps the
    // positions whose hash has its top bit, in slots of its own; both read
    // every point.
    onBothCores([&](int half) {
        NumberSlots firsts((soup ? count / 4 : count) / 2);
        const auto keyAt = [&](std::uint32_t i) { return keyOf(mesh.points[i]); };
        // Past a few million positions the slots are beyond the caches: each
        // is asked for some points ahead, so that the waits overlap, and
        // each point's hash is kept from then until its turn.
        constexpr std::size_t kAhead = 16;
        std::size_t hashes[kAhead];
        const auto mine = [half](std::size_t hash) { return static_cast<int>(hash >> (8 * sizeof hash - 1)) == half; };
        const auto lookAhead = [&](std::size_t i) {
            const std::size_t hash = positionHash(keyOf(mesh.points[i]));
            hashes[i % kAhead] = hash;
            if (mine(hash))
                firsts.prefetch(hash);
        };
        for (std::size_t i = 0; i < std::min(count, kAhead); ++i)
            lookAhead(i);
        for (std::size_t i = 0; i < count; ++i) {
            const PositionKey key = keyOf(mesh.points[i]);
            const std::size_t hash = hashes[i % kAhead];
            if (i + kAhead < count)
                lookAhead(i + kAhead);
            if (mine(hash)) {
                number[i] = firsts.find(key, hash, keyAt);
                if (number[i] == NumberSlots::kEmpty) {
                    number[i] = static_cast<std::uint32_t>(i);
                    firsts.put(number[i], key, hash, keyAt);
                }
            }
            if (half == 1 && (i & 0xFFFFF) == 0xFFFFF) // this thread's
                tell(0.7 * double(i) / double(count));
        }
    });
    tell(0.7);
    std::uint32_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (number[i] == i) {
            mesh.points[kept] = mesh.points[i];
            number[i] = kept++;
        } else {
            number[i] = number[number[i]]; // an earlier point, already renumbered
        }
    }
    mesh.points.resize(kept);
    mesh.points.shrink_to_fit();
    tell(0.8);
    // Drop triangles that collapsed, keeping the objects' runs right; in
    // place, as no triangle moves up.
    std::size_t left = 0;
    std::size_t object = 0;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        while (object < mesh.objects.size() && mesh.objects[object].firstTriangle == t)
            mesh.objects[object++].firstTriangle = left;
        std::array<std::uint32_t, 3> tri = mesh.triangles[t];
        for (auto& v : tri)
            v = number[v];
        if (tri[0] != tri[1] && tri[1] != tri[2] && tri[2] != tri[0])
            mesh.triangles[left++] = tri;
    }
    for (; object < mesh.objects.size(); ++object)
        mesh.objects[object].firstTriangle = left;
    mesh.triangles.resize(left);
    tell(1.0);
}

} // namespace convert
