#include "convert/weld.h"

#include "convert/work_parts.h"
#include "convert/position_table.h"

#include <algorithm>
#include <utility>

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
    // Each owner's points in order, one owner after another in one array,
    // each range's after the range before's: first each range counts its
    // points of each owner. Then each owner puts in place of each of its
    // points the first point of the same position, from slots of the points'
    // own numbers (no copy of the positions is made).
    std::vector<std::uint8_t> ownerOf = filledInParts(count, std::uint8_t{0}, parts);
    std::vector<std::size_t> listAt(std::size_t{parts} * parts, 0); // [range * parts + owner]
    onParts(parts, [&](unsigned range) {
        std::vector<std::size_t> counted(parts, 0); // its own, not beside the others'
        const std::size_t end = begins[range + 1];
        for (std::size_t i = begins[range]; i < end; ++i) {
            const unsigned o = owner(positionHash(keyOf(mesh.points[i])));
            ownerOf[i] = static_cast<std::uint8_t>(o);
            ++counted[o];
        }
        std::copy(counted.begin(), counted.end(), listAt.begin() + std::ptrdiff_t{range} * parts);
    });
    std::vector<std::size_t> ownerBegin(parts + 1, 0);
    std::size_t total = 0;
    for (unsigned o = 0; o < parts; ++o) {
        ownerBegin[o] = total;
        for (unsigned range = 0; range < parts; ++range)
            total += std::exchange(listAt[std::size_t{range} * parts + o], total);
    }
    ownerBegin[parts] = total;
    std::vector<std::uint32_t> listed = filledInParts(count, std::uint32_t{0}, parts);
    const auto eachOwn = [&](unsigned range, const auto& take) {
        std::vector<std::size_t> next(listAt.begin() + std::ptrdiff_t{range} * parts,
                                      listAt.begin() + std::ptrdiff_t{range + 1} * parts);
        const std::size_t end = begins[range + 1];
        for (std::size_t i = begins[range]; i < end; ++i)
            take(i, listed[next[ownerOf[i]]++]);
    };
    onParts(parts, [&](unsigned range) {
        eachOwn(range, [](std::size_t i, std::uint32_t& place) { place = static_cast<std::uint32_t>(i); });
    });
    tell(0.2);
    onParts(parts, [&](unsigned part) {
        const std::size_t begin = ownerBegin[part], n = ownerBegin[part + 1] - begin;
        std::uint32_t* const list = listed.data() + begin;
        NumberSlots firsts(soup ? n / 4 : n);
        const auto keyAt = [&](std::uint32_t i) { return keyOf(mesh.points[i]); };
        // Past a few million positions the slots are beyond the caches: each
        // is asked for some points ahead, so that the waits overlap, and
        // each point's hash is kept from then until its turn.
        constexpr std::size_t kAhead = 16;
        std::size_t hashes[kAhead];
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
            if (part == parts - 1 && (j & 0xFFFFF) == 0xFFFFF) // this thread's
                tell(0.2 + 0.5 * double(j) / double(n));
        }
    });
    tell(0.7);
    // Each range's points take their answers back in order; a point that is
    // its position's first is kept.
    std::vector<std::uint32_t> number = filledInParts(count, std::uint32_t{0}, parts);
    std::vector<std::uint64_t> kept((count + 63) / 64);
    std::vector<std::size_t> keptBefore(parts + 1, 0);
    onParts(parts, [&](unsigned range) {
        std::size_t keeps = 0;
        eachOwn(range, [&](std::size_t i, std::uint32_t first) {
            number[i] = first;
            if (first == i) {
                kept[i / 64] |= std::uint64_t{1} << (i % 64);
                ++keeps;
            }
        });
        keptBefore[range + 1] = keeps;
    });
    std::vector<std::uint32_t>().swap(listed);
    std::vector<std::uint8_t>().swap(ownerOf);
    for (unsigned range = 0; range < parts; ++range)
        keptBefore[range + 1] += keptBefore[range];
    // The kept points in order, numbered anew; then the others take the new
    // number of their first, which an earlier pass has set.
    std::vector<Point> points = filledInParts(keptBefore[parts], Point{}, parts);
    const auto isKept = [&](std::size_t i) { return (kept[i / 64] >> (i % 64) & 1) != 0; };
    onParts(parts, [&](unsigned range) {
        std::size_t at = keptBefore[range];
        const std::size_t end = begins[range + 1];
        for (std::size_t i = begins[range]; i < end; ++i)
            if (isKept(i)) {
                points[at] = mesh.points[i];
                number[i] = static_cast<std::uint32_t>(at++);
            }
    });
    onParts(parts, [&](unsigned range) {
        const std::size_t end = begins[range + 1];
        for (std::size_t i = begins[range]; i < end; ++i)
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
