#include "convert/weld.h"

#include "convert/work_parts.h"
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

void weld(SourceMesh& mesh, const StepProgress& progress, unsigned parts)
{
    parts = partsFor(mesh.points.size(), 4096, parts);
    const auto tell = [&](double share) {
        if (progress)
            progress(share);
    };
    const std::size_t count = mesh.points.size();
    // A soup of corners, as STL gives, holds each position about six times.
    const bool soup = count == 3 * mesh.triangles.size();
    // Each part owns the positions whose hash's top byte falls to it, and
    // each range of points (whole words of `kept`, so that no two parts
    // write one) is a part's too.
    const auto owner = [parts](std::size_t hash) {
        return static_cast<unsigned>((hash >> (8 * sizeof hash - 8)) * parts >> 8);
    };
    std::vector<std::size_t> begins(parts + 1, count);
    for (unsigned range = 0; range < parts; ++range)
        begins[range] = partBegin(count, range, parts) & ~std::size_t{63};
    const auto rangeBegin = [&](unsigned range) { return begins[range]; };
    // Each range's points by owner, each list in order: `listed[range *
    // parts + owner]`. Then each owner puts in place of each of its points
    // the first point of the same position, from slots of the points' own
    // numbers (no copy of the positions is made).
    std::vector<std::vector<std::uint32_t>> listed(std::size_t{parts} * parts);
    std::vector<std::uint8_t> ownerOf = filledInParts(count, std::uint8_t{0}, parts);
    onParts(parts, [&](unsigned range) {
        std::vector<std::vector<std::uint32_t>> lists(parts); // its own, not beside the others'
        const std::size_t begin = rangeBegin(range), end = rangeBegin(range + 1);
        for (auto& list : lists)
            list.reserve((end - begin) / parts + (end - begin) / (4 * parts) + 16);
        for (std::size_t i = begin; i < end; ++i) {
            const unsigned o = owner(positionHash(keyOf(mesh.points[i])));
            ownerOf[i] = static_cast<std::uint8_t>(o);
            lists[o].push_back(static_cast<std::uint32_t>(i));
        }
        for (unsigned o = 0; o < parts; ++o)
            listed[std::size_t{range} * parts + o] = std::move(lists[o]);
    });
    tell(0.2);
    onParts(parts, [&](unsigned part) {
        std::size_t mine = 0;
        for (unsigned range = 0; range < parts; ++range)
            mine += listed[std::size_t{range} * parts + part].size();
        NumberSlots firsts(soup ? mine / 4 : mine);
        const auto keyAt = [&](std::uint32_t i) { return keyOf(mesh.points[i]); };
        // Past a few million positions the slots are beyond the caches: each
        // is asked for some points ahead, so that the waits overlap, and
        // each point's hash is kept from then until its turn.
        constexpr std::size_t kAhead = 16;
        std::size_t hashes[kAhead];
        std::size_t done = 0;
        for (unsigned range = 0; range < parts; ++range) {
            std::vector<std::uint32_t>& list = listed[std::size_t{range} * parts + part];
            const std::size_t n = list.size();
            const auto lookAhead = [&](std::size_t j) {
                hashes[j % kAhead] = positionHash(keyOf(mesh.points[list[j]]));
                firsts.prefetch(hashes[j % kAhead]);
            };
            for (std::size_t j = 0; j < std::min(n, kAhead); ++j)
                lookAhead(j);
            for (std::size_t j = 0; j < n; ++j) {
                const std::uint32_t i = list[j];
                const PositionKey key = keyOf(mesh.points[i]);
                const std::size_t hash = hashes[j % kAhead];
                if (j + kAhead < n)
                    lookAhead(j + kAhead);
                std::uint32_t first = firsts.find(key, hash, keyAt);
                if (first == NumberSlots::kEmpty) {
                    first = i;
                    firsts.put(first, key, hash, keyAt);
                }
                list[j] = first;
            }
            done += n;
            if (part == parts - 1) // this thread's
                tell(0.2 + 0.5 * double(done) / double(std::max<std::size_t>(mine, 1)));
        }
    });
    tell(0.7);
    // Each range's points take their answers back in order; a point that is
    // its position's first is kept.
    std::vector<std::uint32_t> number = filledInParts(count, std::uint32_t{0}, parts);
    std::vector<std::uint64_t> kept((count + 63) / 64);
    std::vector<std::size_t> keptBefore(parts + 1, 0);
    onParts(parts, [&](unsigned range) {
        std::vector<std::size_t> next(parts, 0);
        std::vector<const std::uint32_t*> answers(parts);
        for (unsigned o = 0; o < parts; ++o)
            answers[o] = listed[std::size_t{range} * parts + o].data();
        std::size_t keeps = 0;
        const std::size_t begin = rangeBegin(range), end = rangeBegin(range + 1);
        for (std::size_t i = begin; i < end; ++i) {
            const unsigned o = ownerOf[i];
            const std::uint32_t first = answers[o][next[o]++];
            number[i] = first;
            if (first == i) {
                kept[i / 64] |= std::uint64_t{1} << (i % 64);
                ++keeps;
            }
        }
        keptBefore[range + 1] = keeps;
    });
    std::vector<std::vector<std::uint32_t>>().swap(listed);
    std::vector<std::uint8_t>().swap(ownerOf);
    for (unsigned range = 0; range < parts; ++range)
        keptBefore[range + 1] += keptBefore[range];
    // The kept points in order, numbered anew; then the others take the new
    // number of their first, which an earlier pass has set.
    std::vector<Point> points = filledInParts(keptBefore[parts], Point{}, parts);
    const auto isKept = [&](std::size_t i) { return (kept[i / 64] >> (i % 64) & 1) != 0; };
    onParts(parts, [&](unsigned range) {
        std::size_t at = keptBefore[range];
        const std::size_t end = rangeBegin(range + 1);
        for (std::size_t i = rangeBegin(range); i < end; ++i)
            if (isKept(i)) {
                points[at] = mesh.points[i];
                number[i] = static_cast<std::uint32_t>(at++);
            }
    });
    onParts(parts, [&](unsigned range) {
        const std::size_t end = rangeBegin(range + 1);
        for (std::size_t i = rangeBegin(range); i < end; ++i)
            if (!isKept(i))
                number[i] = number[number[i]];
    });
    mesh.points.swap(points);
    std::vector<Point>().swap(points);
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
