#include "convert/group_building.h"

#include "convert/scaling.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace convert {

namespace {

// 11 bits of each axis interleaved: nearby centroids get nearby codes. A
// group holds thousands of triangles, so a finer grid would order nothing
// that matters, and costs passes of the sort.
constexpr int kAxisBits = 11;
std::uint64_t mortonCode(double x, double y, double z)
{
    const auto spread = [](std::uint64_t v) {
        v &= 0x7FF;
        v = (v | v << 16) & 0x070000FFull;
        v = (v | v << 8) & 0x0700F00Full;
        v = (v | v << 4) & 0x430C30C3ull;
        v = (v | v << 2) & 0x49249249ull;
        return v;
    };
    return spread(std::uint64_t(x)) | spread(std::uint64_t(y)) << 1 | spread(std::uint64_t(z)) << 2;
}

// Stable, 11 bits a pass from the lowest (few enough buckets to stay in the
// caches); a pass where every item has the same digit is skipped. Each pass tells that it is done: a sort of tens of
// millions takes seconds, and the bar moves at every pass.
// `scratch` is kept for the next sort: fresh memory costs a fault a page.
template <typename T, typename Key>
void radixSort(std::vector<T>& items, std::vector<T>& scratch, int bits, Key key, const std::function<void()>& passDone)
{
    scratch.resize(items.size());
    constexpr int kDigit = 11;
    constexpr std::uint64_t kMask = (1u << kDigit) - 1;
    std::vector<std::size_t> count(std::size_t{1} << kDigit);
    for (int shift = 0; shift < bits; shift += kDigit) {
        std::fill(count.begin(), count.end(), 0);
        for (const T& item : items)
            ++count[(key(item) >> shift) & kMask];
        if (!items.empty() && count[(key(items[0]) >> shift) & kMask] == items.size()) {
            passDone();
            continue;
        }
        std::size_t total = 0;
        for (std::size_t& c : count)
            total += std::exchange(c, total);
        for (const T& item : items)
            scratch[count[(key(item) >> shift) & kMask]++] = item;
        items.swap(scratch);
        passDone();
    }
}

} // namespace

BuiltMesh buildGroups(SourceMesh mesh, const StepProgress& progress)
{
    // Steps in order, with their shares of the time: each tells its end.
    double done = 0;
    const auto stepDone = [&](double share) {
        done += share;
        if (progress)
            progress(std::min(done, 1.0));
    };
    BuiltMesh out;
    const std::size_t count = mesh.triangles.size();
    out.triangles = count;

    // Which object a triangle belongs to: the last to begin at or before it.
    const auto objectOf = [&](std::size_t t) {
        const auto after = std::upper_bound(mesh.objects.begin(), mesh.objects.end(), t,
                                            [](std::size_t at, const SourceMesh::Object& o) { return at < o.firstTriangle; });
        return static_cast<std::uint32_t>(after == mesh.objects.begin() ? 0 : after - mesh.objects.begin() - 1);
    };

    // Order: object by object, and within one along a space-filling curve.
    const Box box = boxOf(mesh.points);
    const double(&low)[3] = box.low;
    const double(&high)[3] = box.high;
    struct Ordered {
        std::uint64_t code;
        std::uint32_t triangle;
    };
    std::vector<Ordered> ordered(count);
    std::uint32_t object = 0;
    for (std::size_t t = 0; t < count; ++t) {
        while (object + 1 < mesh.objects.size() && mesh.objects[object + 1].firstTriangle <= t)
            ++object;
        double c[3] = {0, 0, 0};
        for (const std::uint32_t v : mesh.triangles[t]) {
            const Point& p = mesh.points[v];
            c[0] += p.x / 3.0;
            c[1] += p.y / 3.0;
            c[2] += p.z / 3.0;
        }
        double q[3];
        for (int k = 0; k < 3; ++k) {
            const double span = high[k] - low[k];
            q[k] = span > 0 ? std::clamp((c[k] - low[k]) / span, 0.0, 1.0) * double((1 << kAxisBits) - 1) : 0.0;
        }
        // By object first: its number above the code.
        ordered[t] = {std::uint64_t{object} << (3 * kAxisBits) | mortonCode(q[0], q[1], q[2]),
                      static_cast<std::uint32_t>(t)};
    }
    stepDone(0.05);
    // By object, then by code, then as they came (the sort is stable).
    std::vector<Ordered> scratch;
    const int bits = 3 * kAxisBits + std::bit_width(mesh.objects.empty() ? 0u : mesh.objects.size() - 1);
    radixSort(ordered, scratch, bits, [](const Ordered& o) { return o.code; }, [&] { stepDone(0.12 * 11 / bits); });
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = ordered[i].triangle;
    std::vector<Ordered>().swap(ordered);
    std::vector<Ordered>().swap(scratch);

    // Edges: each triangle's three sides (side k of triangle t is 3t + k),
    // put in order of their lower corner, then their higher, so equal ones
    // meet: a counting pass by the lower corner, then each corner's few.
    std::vector<std::uint32_t> firstAt(mesh.points.size() + 1, 0);
    const auto corners = [&](std::size_t side) {
        const auto& tri = mesh.triangles[side / 3];
        const std::uint32_t a = tri[side % 3], b = tri[(side % 3 + 1) % 3];
        return std::pair{std::min(a, b), std::max(a, b)};
    };
    for (std::size_t side = 0; side < 3 * count; ++side)
        ++firstAt[corners(side).first + 1];
    for (std::size_t v = 0; v < mesh.points.size(); ++v)
        firstAt[v + 1] += firstAt[v];
    // Each side by its number alone: its higher corner is looked up when
    // needed, which halves the largest table here.
    std::vector<std::uint32_t> sorted(3 * count);
    {
        std::vector<std::uint32_t> next(firstAt.begin(), firstAt.end() - 1);
        for (std::size_t side = 0; side < 3 * count; ++side) {
            const auto [low, high] = corners(side);
            sorted[next[low]++] = static_cast<std::uint32_t>(side);
        }
    }
    stepDone(0.2);
    for (std::size_t v = 0; v < mesh.points.size(); ++v)
        std::sort(sorted.begin() + firstAt[v], sorted.begin() + firstAt[v + 1], [&](std::uint32_t x, std::uint32_t y) {
            const std::uint32_t hx = corners(x).second, hy = corners(y).second;
            return hx != hy ? hx < hy : x < y;
        });
    stepDone(0.1);
    // Edge ids by position in the sorted list; each side learns its edge.
    std::vector<std::uint32_t> edgeStart; // first sorted index of each edge
    std::vector<std::array<std::uint32_t, 3>> edgesOf(count);
    for (std::size_t v = 0; v < mesh.points.size(); ++v)
        for (std::uint32_t i = firstAt[v]; i < firstAt[v + 1]; ++i) {
            if (i == firstAt[v] || corners(sorted[i]).second != corners(sorted[i - 1]).second)
                edgeStart.push_back(i);
            edgesOf[sorted[i] / 3][sorted[i] % 3] = static_cast<std::uint32_t>(edgeStart.size() - 1);
        }
    std::vector<std::uint32_t>().swap(firstAt);
    out.edges = edgeStart.size();
    edgeStart.push_back(static_cast<std::uint32_t>(sorted.size()));
    stepDone(0.05);

    // A matching of triangles to edges (Karp-Sipser): a triangle left with a
    // single free edge takes it at once; otherwise the next in order takes
    // the free edge fewest others still want.
    // How many triangles still want each edge, in a byte: past 254 (only where
    // that many triangles meet at one edge) the count stays put, which only
    // makes such an edge the last choice.
    constexpr std::uint8_t kMany = 255;
    std::vector<std::uint8_t> wanting(out.edges);
    for (std::size_t e = 0; e < out.edges; ++e)
        wanting[e] = static_cast<std::uint8_t>(std::min<std::uint32_t>(edgeStart[e + 1] - edgeStart[e], kMany));
    std::vector<std::uint8_t> edgeTaken(out.edges, 0);
    std::vector<std::int8_t> chosen(count, -1);
    std::vector<std::uint32_t> pending;
    const auto freeEdges = [&](std::uint32_t t) {
        int n = 0;
        for (int k = 0; k < 3; ++k)
            n += !edgeTaken[edgesOf[t][k]];
        return n;
    };
    const auto take = [&](std::uint32_t t, int k) {
        chosen[t] = static_cast<std::int8_t>(k);
        for (int j = 0; j < 3; ++j)
            if (std::uint8_t& w = wanting[edgesOf[t][j]]; w != kMany)
                --w;
        const std::uint32_t e = edgesOf[t][k];
        edgeTaken[e] = 1;
        for (std::uint32_t i = edgeStart[e]; i < edgeStart[e + 1]; ++i) {
            const std::uint32_t other = sorted[i] / 3;
            if (chosen[other] < 0 && freeEdges(other) == 1)
                pending.push_back(other);
        }
    };
    const auto best = [&](std::uint32_t t) {
        int pick = -1;
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t e = edgesOf[t][k];
            if (!edgeTaken[e] && (pick < 0 || wanting[e] < wanting[edgesOf[t][pick]]))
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
    for (std::size_t t = 0; t < count; ++t)
        if (freeEdges(static_cast<std::uint32_t>(t)) == 3)
            for (int k = 0; k < 3; ++k)
                if (wanting[edgesOf[t][k]] == 1) { // a boundary edge only this one can draw
                    take(static_cast<std::uint32_t>(t), k);
                    break;
                }
    settle();
    stepDone(0.04);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t t = order[i];
        if (chosen[t] < 0)
            if (const int k = best(t); k >= 0)
                take(t, k);
        settle();
        if ((i & 0xFFFFF) == 0xFFFFF)
            stepDone(0.1 * 0x100000 / double(count));
    }
    // The edges drawn are the ones taken: a triangle that took none has all
    // three taken by others, and draws one of those.
    out.drawnEdges = static_cast<std::size_t>(std::count(edgeTaken.begin(), edgeTaken.end(), 1));
    // The edges' tables are done with: their memory goes to the groups.
    for (auto* table : {&edgeTaken, &wanting})
        std::vector<std::uint8_t>().swap(*table);
    for (auto* table : {&edgeStart, &sorted})
        std::vector<std::uint32_t>().swap(*table);
    std::vector<std::array<std::uint32_t, 3>>().swap(edgesOf);

    // Cut into groups in order, each triangle turned so its chosen edge comes first.
    std::vector<std::uint32_t> stamp(mesh.points.size(), UINT32_MAX), local(mesh.points.size(), 0);
    Group* group = nullptr;
    std::uint32_t groupId = 0;
    object = UINT32_MAX; // of the triangle before
    static const std::string kNoName;
    const auto nameOf = [&](std::uint32_t o) -> const std::string& {
        return mesh.objects.empty() ? kNoName : mesh.objects[o].name;
    };
    const auto within = [&](std::uint32_t o, std::size_t t) {
        return mesh.objects.empty() || (mesh.objects[o].firstTriangle <= t &&
                                        (o + 1 == mesh.objects.size() || t < mesh.objects[o + 1].firstTriangle));
    };
    for (const std::uint32_t t : order) {
        const auto& tri = mesh.triangles[t];
        // Objects of one name may share a group. A triangle most likely
        // belongs to the object of the one before.
        bool renamed = false;
        if (object == UINT32_MAX || !within(object, t)) {
            object = mesh.objects.empty() ? 0 : objectOf(t);
            renamed = !group || group->name != nameOf(object);
        }
        std::size_t fresh = 0;
        if (group)
            for (const std::uint32_t v : tri)
                fresh += stamp[v] != groupId;
        if (!group || group->vertices.size() + fresh > kMaxGroupVertices ||
            group->triangles.size() == kMaxGroupTriangles || renamed) {
            out.groups.push_back(Group{nameOf(object), {}, {}});
            group = &out.groups.back();
            groupId = static_cast<std::uint32_t>(out.groups.size() - 1);
        }
        const int k = chosen[t] < 0 ? 0 : chosen[t];
        std::array<std::uint16_t, 3> numbers{};
        for (int j = 0; j < 3; ++j) {
            const std::uint32_t v = tri[(k + j) % 3];
            if (stamp[v] != groupId) {
                stamp[v] = groupId;
                local[v] = static_cast<std::uint32_t>(group->vertices.size());
                group->vertices.push_back(v);
            }
            numbers[j] = static_cast<std::uint16_t>(local[v]);
        }
        group->triangles.push_back(numbers);
    }
    out.points = std::move(mesh.points);
    if (progress)
        progress(1.0);
    return out;
}

} // namespace convert
