#include "convert/group_building.h"

#include "convert/both_cores.h"
#include "convert/scaling.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <utility>

namespace convert {

namespace {

// 10 bits of each axis interleaved: nearby centroids get nearby codes, and a
// code and a triangle's number fit one word. A group holds thousands of
// triangles, so a finer grid would order nothing that matters.
constexpr int kAxisBits = 10;
std::uint64_t mortonCode(double x, double y, double z)
{
    const auto spread = [](std::uint64_t v) {
        v &= 0x3FF;
        v = (v | v << 16) & 0x030000FFull;
        v = (v | v << 8) & 0x0300F00Full;
        v = (v | v << 4) & 0x030C30C3ull;
        v = (v | v << 2) & 0x09249249ull;
        return v;
    };
    return spread(std::uint64_t(x)) | spread(std::uint64_t(y)) << 1 | spread(std::uint64_t(z)) << 2;
}

// Words of a code above a triangle's number, put in order of the code, and
// of the number where codes are equal. Long runs by radix, 10 bits a pass
// from the lowest (few enough buckets to stay in the caches), skipping a
// pass where every item has the same digit; `passDone` hears each pass.
template <typename PassDone>
void sortByCode(std::uint64_t* items, std::size_t n, std::uint64_t* scratch, const PassDone& passDone)
{
    if (n < 256) {
        std::sort(items, items + n);
        return;
    }
    constexpr int kDigit = 10;
    constexpr int kPasses = 3;
    constexpr std::uint64_t kMask = (1u << kDigit) - 1;
    std::size_t count[std::size_t{1} << kDigit];
    std::uint64_t* from = items;
    std::uint64_t* to = scratch;
    for (int pass = 0; pass < kPasses; ++pass) {
        const int shift = 32 + pass * kDigit;
        std::fill(std::begin(count), std::end(count), 0);
        for (std::size_t i = 0; i < n; ++i)
            ++count[(from[i] >> shift) & kMask];
        if (count[(from[0] >> shift) & kMask] != n) {
            std::size_t total = 0;
            for (std::size_t& c : count)
                total += std::exchange(c, total);
            for (std::size_t i = 0; i < n; ++i)
                to[count[(from[i] >> shift) & kMask]++] = from[i];
            std::swap(from, to);
        }
        passDone(pass);
    }
    if (from != items)
        std::copy(from, from + n, items);
}

// An array whose first writes are the caller's: fresh memory is costly to
// fault in, and here that happens where it is first written, on whichever
// core writes it, not in a fill beforehand.
template <typename T> std::unique_ptr<T[]> unfilled(std::size_t n)
{
    return std::unique_ptr<T[]>(new T[n]);
}

} // namespace

BuiltMesh buildGroups(SourceMesh mesh, const StepProgress& progress)
{
    const auto tell = [&](double share) {
        if (progress)
            progress(std::min(share, 1.0));
    };
    BuiltMesh out;
    const std::size_t count = mesh.triangles.size();
    out.triangles = count;

    // Order: object by object (each a run of the triangles already), and
    // within one along a space-filling curve.
    {
        const Box box = boxOf(mesh.points);
        const std::unique_ptr<std::uint64_t[]> items = unfilled<std::uint64_t>(count);
        onBothCores([&](int half) {
            for (std::size_t t = half * count / 2; t < (half + 1) * count / 2; ++t) {
                double c[3] = {0, 0, 0};
                for (const std::uint32_t v : mesh.triangles[t]) {
                    const Point& p = mesh.points[v];
                    c[0] += p.x / 3.0;
                    c[1] += p.y / 3.0;
                    c[2] += p.z / 3.0;
                }
                double q[3];
                for (int k = 0; k < 3; ++k) {
                    const double span = box.high[k] - box.low[k];
                    q[k] = span > 0 ? std::clamp((c[k] - box.low[k]) / span, 0.0, 1.0) * double((1 << kAxisBits) - 1)
                                    : 0.0;
                }
                items[t] = mortonCode(q[0], q[1], q[2]) << 32 | t;
            }
        });
        tell(0.05);
        std::unique_ptr<std::uint64_t[]> scratch = unfilled<std::uint64_t>(count);
        std::size_t begin = 0;
        for (std::size_t o = 0; o <= mesh.objects.size(); ++o) {
            const std::size_t end =
                o < mesh.objects.size() ? std::clamp(mesh.objects[o].firstTriangle, begin, count) : count;
            sortByCode(items.get() + begin, end - begin, scratch.get(), [&](int pass) {
                tell(0.05 + 0.15 * (double(begin) + double(end - begin) * (pass + 1) / 3.0) / double(count));
            });
            begin = end;
        }
        scratch.reset();
        // The triangles themselves in that order (gathered: following the
        // permutation's cycles in place would be a chain of dependent misses):
        // from here on a triangle's number is its place in the file written.
        std::vector<std::array<std::uint32_t, 3>> ordered(count);
        for (std::size_t i = 0; i < count; ++i)
            ordered[i] = mesh.triangles[static_cast<std::uint32_t>(items[i])];
        mesh.triangles.swap(ordered);
    }
    {
        // Vertices numbered anew in the order the ordered triangles first use
        // them (those none uses go): what follows looks vertices up by
        // number, and now neighbours on the surface are near in memory too.
        std::vector<std::uint32_t> renumbered(mesh.points.size(), UINT32_MAX);
        std::vector<Point> points;
        points.reserve(mesh.points.size());
        for (auto& tri : mesh.triangles)
            for (std::uint32_t& v : tri) {
                if (renumbered[v] == UINT32_MAX) {
                    renumbered[v] = static_cast<std::uint32_t>(points.size());
                    points.push_back(mesh.points[v]);
                }
                v = renumbered[v];
            }
        mesh.points.swap(points);
    }
    tell(0.25);

    // Edges: each triangle's three sides (side k of triangle t is 3t + k),
    // put in order of their lower corner, then their higher, so equal ones
    // meet: a counting pass by the lower corner, then each corner's few.
    // Each core takes half of the sides, then half of the corners.
    const std::size_t sides = 3 * count, points = mesh.points.size();
    const auto corners = [&](std::size_t side) {
        const auto& tri = mesh.triangles[side / 3];
        const std::uint32_t a = tri[side % 3], b = tri[(side % 3 + 1) % 3];
        return std::pair{std::min(a, b), std::max(a, b)};
    };
    std::vector<std::uint32_t> firstAt(points + 1, 0);
    std::unique_ptr<std::uint32_t[]> sorted = unfilled<std::uint32_t>(sides);
    {
        // Each half's count of sides at each lower corner, then where its next one goes.
        std::vector<std::uint32_t> next[2] = {std::vector<std::uint32_t>(points, 0),
                                              std::vector<std::uint32_t>(points, 0)};
        onBothCores([&](int half) {
            for (std::size_t side = half * sides / 2; side < (half + 1) * sides / 2; ++side)
                ++next[half][corners(side).first];
        });
        std::uint32_t total = 0;
        for (std::size_t v = 0; v < points; ++v) {
            firstAt[v] = total;
            total += std::exchange(next[0][v], total);
            total += std::exchange(next[1][v], total);
        }
        firstAt[points] = total;
        onBothCores([&](int half) {
            for (std::size_t side = half * sides / 2; side < (half + 1) * sides / 2; ++side)
                sorted[next[half][corners(side).first]++] = static_cast<std::uint32_t>(side);
        });
    }
    tell(0.35);

    // An edge is known by the place of its first side in `sorted`. A byte
    // there says how many triangles still want the edge (staying put past
    // kMany, only where that many meet at one edge, which only makes such an
    // edge the last choice) or that it is taken; at its other sides' places,
    // that they continue it.
    constexpr std::uint8_t kContinued = 255, kTaken = 254, kMany = 253;
    std::unique_ptr<std::uint8_t[]> state = unfilled<std::uint8_t>(sides);
    std::unique_ptr<std::array<std::uint32_t, 3>[]> edgesOf = unfilled<std::array<std::uint32_t, 3>>(count);
    // Each lower corner's sides by their higher corner, then by number, each
    // side's higher corner looked up once; each run of one higher corner an
    // edge. The corners are cut where half of the sides lie below.
    const std::size_t middle = static_cast<std::size_t>(
        std::lower_bound(firstAt.begin(), firstAt.end() - 1, static_cast<std::uint32_t>(sides / 2)) - firstAt.begin());
    std::size_t edges[2] = {0, 0};
    onBothCores([&](int half) {
        std::vector<std::uint64_t> keys;
        for (std::size_t v = half ? middle : 0; v < (half ? points : middle); ++v) {
            const std::uint32_t begin = firstAt[v], end = firstAt[v + 1];
            keys.clear();
            for (std::uint32_t i = begin; i < end; ++i)
                keys.push_back(std::uint64_t{corners(sorted[i]).second} << 32 | sorted[i]);
            std::sort(keys.begin(), keys.end());
            std::uint32_t first = begin;
            for (std::uint32_t i = begin; i < end; ++i) {
                const std::uint64_t key = keys[i - begin];
                const auto side = static_cast<std::uint32_t>(key);
                sorted[i] = side;
                if (i == begin || key >> 32 != keys[i - begin - 1] >> 32) {
                    first = i;
                    state[i] = 1;
                    ++edges[half];
                } else {
                    state[i] = kContinued;
                    if (state[first] < kMany)
                        ++state[first];
                }
                edgesOf[side / 3][side % 3] = first;
            }
        }
    });
    out.edges = edges[0] + edges[1];
    std::vector<std::uint32_t>().swap(firstAt);
    tell(0.5);

    // A matching of triangles to edges (Karp-Sipser): a triangle left with a
    // single free edge takes it at once; otherwise the next in order takes
    // the free edge fewest others still want.
    std::vector<std::int8_t> chosen(count, -1);
    std::vector<std::uint32_t> pending;
    const auto freeEdges = [&](std::uint32_t t) {
        int n = 0;
        for (int k = 0; k < 3; ++k)
            n += state[edgesOf[t][k]] != kTaken;
        return n;
    };
    const auto take = [&](std::uint32_t t, int k) {
        chosen[t] = static_cast<std::int8_t>(k);
        for (int j = 0; j < 3; ++j)
            if (std::uint8_t& w = state[edgesOf[t][j]]; w < kMany)
                --w;
        const std::uint32_t e = edgesOf[t][k];
        state[e] = kTaken;
        for (std::uint32_t i = e; i < sides && (i == e || state[i] == kContinued); ++i) {
            const std::uint32_t other = sorted[i] / 3;
            if (chosen[other] < 0 && freeEdges(other) == 1)
                pending.push_back(other);
        }
    };
    const auto best = [&](std::uint32_t t) {
        int pick = -1;
        for (int k = 0; k < 3; ++k) {
            const std::uint8_t w = state[edgesOf[t][k]];
            if (w != kTaken && (pick < 0 || w < state[edgesOf[t][pick]]))
                pick = k;
        }
        return pick;
    };
    const auto settle = [&] {
        while (!pending.empty()) {
            const std::uint32_t t = pending.back();
            pending.pop_back();
            if (chosen[t] < 0)
                if (const int k = best(t); k >= 0)
                    take(t, k);
        }
    };
    for (std::uint32_t t = 0; t < count; ++t)
        if (freeEdges(t) == 3)
            for (int k = 0; k < 3; ++k)
                if (state[edgesOf[t][k]] == 1) { // a boundary edge only this one can draw
                    take(t, k);
                    break;
                }
    settle();
    tell(0.55);
    for (std::uint32_t t = 0; t < count; ++t) {
        if (chosen[t] < 0)
            if (const int k = best(t); k >= 0)
                take(t, k);
        settle();
        if ((t & 0xFFFFF) == 0xFFFFF)
            tell(0.55 + 0.35 * double(t) / double(count));
    }
    // The edges drawn are the ones taken: a triangle that took none has all
    // three taken by others, and draws one of those.
    out.drawnEdges = static_cast<std::size_t>(std::count(state.get(), state.get() + sides, kTaken));
    // The edges' tables are done with: their memory goes to the groups.
    state.reset();
    sorted.reset();
    edgesOf.reset();
    tell(0.9);

    // Cut into groups in order, each triangle turned so its chosen edge
    // comes first. The groups' contents go one after another into two
    // arrays, each group a run of them.
    std::vector<std::uint32_t> stamp(points, UINT32_MAX), local(points, 0);
    out.groupTriangles.reserve(count);
    out.groupVertices.reserve(points + points / 4);
    struct Run {
        std::size_t firstVertex, firstTriangle;
    };
    std::vector<Run> runs;
    std::uint32_t groupId = UINT32_MAX;
    static const std::string kNoName;
    std::size_t object = 0;
    for (std::size_t t = 0; t < count; ++t) {
        const auto& tri = mesh.triangles[t];
        // Objects of one name may share a group.
        bool renamed = false;
        if (const std::size_t was = object; !mesh.objects.empty()) {
            while (object + 1 < mesh.objects.size() && mesh.objects[object + 1].firstTriangle <= t)
                ++object;
            renamed = object != was && !out.groups.empty() && out.groups.back().name != mesh.objects[object].name;
        }
        std::size_t fresh = 0;
        for (const std::uint32_t v : tri)
            fresh += stamp[v] != groupId;
        if (runs.empty() || out.groupVertices.size() - runs.back().firstVertex + fresh > kMaxGroupVertices ||
            out.groupTriangles.size() - runs.back().firstTriangle == kMaxGroupTriangles || renamed) {
            out.groups.push_back(Group{mesh.objects.empty() ? kNoName : mesh.objects[object].name, {}, {}});
            runs.push_back({out.groupVertices.size(), out.groupTriangles.size()});
            groupId = static_cast<std::uint32_t>(out.groups.size() - 1);
        }
        const int k = chosen[t] < 0 ? 0 : chosen[t];
        std::array<std::uint16_t, 3> numbers{};
        for (int j = 0; j < 3; ++j) {
            const std::uint32_t v = tri[(k + j) % 3];
            if (stamp[v] != groupId) {
                stamp[v] = groupId;
                local[v] = static_cast<std::uint32_t>(out.groupVertices.size() - runs.back().firstVertex);
                out.groupVertices.push_back(v);
            }
            numbers[j] = static_cast<std::uint16_t>(local[v]);
        }
        out.groupTriangles.push_back(numbers);
    }
    for (std::size_t g = 0; g < runs.size(); ++g) {
        const Run end = g + 1 < runs.size() ? runs[g + 1] : Run{out.groupVertices.size(), out.groupTriangles.size()};
        out.groups[g].vertices = {out.groupVertices.data() + runs[g].firstVertex, end.firstVertex - runs[g].firstVertex};
        out.groups[g].triangles = {out.groupTriangles.data() + runs[g].firstTriangle,
                                   end.firstTriangle - runs[g].firstTriangle};
    }
    out.points = std::move(mesh.points);
    if (progress)
        progress(1.0);
    return out;
}

} // namespace convert
