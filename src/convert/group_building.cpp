#include "convert/group_building.h"

#include "convert/work_parts.h"
#include "convert/scaling.h"

#include <algorithm>
#include <atomic>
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
// pass where every item has the same digit; `passDone` hears each pass. Each
// part counts and moves a piece of the items, each piece's items of a digit
// after the piece before's, so the order is the same for any number of parts.
template <typename PassDone>
void sortByCode(std::uint64_t* items, std::size_t n, std::uint64_t* scratch, unsigned parts, const PassDone& passDone)
{
    if (n < 256) {
        std::sort(items, items + n);
        return;
    }
    constexpr int kDigit = 10;
    constexpr int kPasses = 3;
    constexpr std::size_t kBuckets = std::size_t{1} << kDigit;
    constexpr std::uint64_t kMask = kBuckets - 1;
    parts = partsFor(n, 65536, parts);
    std::vector<std::array<std::size_t, kBuckets>> count(parts);
    std::uint64_t* from = items;
    std::uint64_t* to = scratch;
    for (int pass = 0; pass < kPasses; ++pass) {
        const int shift = 32 + pass * kDigit;
        onParts(parts, [&](unsigned part) {
            std::array<std::size_t, kBuckets>& mine = count[part];
            mine.fill(0);
            for (std::size_t i = partBegin(n, part, parts), last = partBegin(n, part + 1, parts); i < last; ++i)
                ++mine[(from[i] >> shift) & kMask];
        });
        const std::size_t digit = (from[0] >> shift) & kMask;
        std::size_t same = 0;
        for (const auto& c : count)
            same += c[digit];
        if (same != n) {
            std::size_t total = 0;
            for (std::size_t d = 0; d < kBuckets; ++d)
                for (auto& c : count)
                    total += std::exchange(c[d], total);
            onParts(parts, [&](unsigned part) {
                std::array<std::size_t, kBuckets>& next = count[part];
                for (std::size_t i = partBegin(n, part, parts), last = partBegin(n, part + 1, parts); i < last; ++i)
                    to[next[(from[i] >> shift) & kMask]++] = from[i];
            });
            std::swap(from, to);
        }
        passDone(pass);
    }
    if (from != items)
        std::copy(from, from + n, items);
}

// Sides' keys in order, where a corner has a few: insertion beats a call.
void sortFew(std::uint64_t* keys, std::size_t n)
{
    if (n > 24) {
        std::sort(keys, keys + n);
        return;
    }
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint64_t key = keys[i];
        std::size_t j = i;
        for (; j > 0 && keys[j - 1] > key; --j)
            keys[j] = keys[j - 1];
        keys[j] = key;
    }
}

// An array whose first writes are the caller's: fresh memory is costly to
// fault in, and here that happens where it is first written, on whichever
// core writes it, not in a fill beforehand.
template <typename T> std::unique_ptr<T[]> unfilled(std::size_t n)
{
    return std::unique_ptr<T[]>(new T[n]);
}

} // namespace

BuiltMesh buildGroups(SourceMesh mesh, const StepProgress& progress, unsigned parts)
{
    parts = partsFor(mesh.triangles.size(), 4096, parts);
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
        onParts(parts, [&](unsigned part) {
            const std::size_t last = partBegin(count, part + 1, parts);
            for (std::size_t t = partBegin(count, part, parts); t < last; ++t) {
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
            sortByCode(items.get() + begin, end - begin, scratch.get(), parts, [&](int pass) {
                tell(0.05 + 0.15 * (double(begin) + double(end - begin) * (pass + 1) / 3.0) / double(count));
            });
            begin = end;
        }
        scratch.reset();
        // The triangles themselves in that order (gathered: following the
        // permutation's cycles in place would be a chain of dependent misses):
        // from here on a triangle's number is its place in the file written.
        std::vector<std::array<std::uint32_t, 3>> ordered = filledInParts(count, std::array<std::uint32_t, 3>{}, parts);
        onParts(parts, [&](unsigned part) {
            for (std::size_t i = partBegin(count, part, parts), last = partBegin(count, part + 1, parts); i < last; ++i)
                ordered[i] = mesh.triangles[static_cast<std::uint32_t>(items[i])];
        });
        mesh.triangles.swap(ordered);
    }
    {
        // Vertices numbered anew in the order the ordered triangles first use
        // them (those none uses go): what follows looks vertices up by
        // number, and now neighbours on the surface are near in memory too.
        // Each vertex's first use is the least place of a corner naming it;
        // each part then numbers the vertices first used in its piece of the
        // corners, after those of the pieces before.
        const std::size_t corners = 3 * count; // fewer than UINT32_MAX
        const auto corner = [&](std::size_t c) -> std::uint32_t& { return mesh.triangles[c / 3][c % 3]; };
        std::vector<std::uint32_t> firstUse = filledInParts(mesh.points.size(), UINT32_MAX, parts);
        onParts(parts, [&](unsigned part) {
            const std::size_t end = partBegin(corners, part + 1, parts);
            for (std::size_t c = partBegin(corners, part, parts); c < end; ++c) {
                std::atomic_ref<std::uint32_t> first(firstUse[corner(c)]);
                std::uint32_t was = first.load(std::memory_order_relaxed);
                const auto place = static_cast<std::uint32_t>(c);
                while (place < was && !first.compare_exchange_weak(was, place, std::memory_order_relaxed))
                    ;
            }
        });
        std::vector<std::size_t> numberedBefore(parts + 1, 0);
        onParts(parts, [&](unsigned part) {
            const std::size_t end = partBegin(corners, part + 1, parts);
            std::size_t firsts = 0;
            for (std::size_t c = partBegin(corners, part, parts); c < end; ++c)
                firsts += firstUse[corner(c)] == c;
            numberedBefore[part + 1] = firsts;
        });
        for (unsigned part = 0; part < parts; ++part)
            numberedBefore[part + 1] += numberedBefore[part];
        std::vector<std::uint32_t> renumbered = filledInParts(mesh.points.size(), std::uint32_t{0}, parts);
        std::vector<Point> points;
        reserveInParts(points, numberedBefore[parts], parts);
        points.resize(numberedBefore[parts]);
        onParts(parts, [&](unsigned part) {
            const std::size_t end = partBegin(corners, part + 1, parts);
            auto number = static_cast<std::uint32_t>(numberedBefore[part]);
            for (std::size_t c = partBegin(corners, part, parts); c < end; ++c)
                if (const std::uint32_t v = corner(c); firstUse[v] == c) {
                    renumbered[v] = number;
                    points[number++] = mesh.points[v];
                }
        });
        std::vector<std::uint32_t>().swap(firstUse);
        onParts(parts, [&](unsigned part) {
            const std::size_t end = partBegin(corners, part + 1, parts);
            for (std::size_t c = partBegin(corners, part, parts); c < end; ++c)
                corner(c) = renumbered[corner(c)];
        });
        mesh.points.swap(points);
    }
    tell(0.25);

    // Edges: each triangle's three sides (side k of triangle t is 3t + k),
    // put in order of their lower corner, then their higher, so equal ones
    // meet: a counting pass by the lower corner, then each corner's few.
    // The parts take pieces of the sides, then of the corners. Where the
    // parts put a corner's sides first depends on the threads' timing; the
    // corner's own sort orders them the same whatever it was.
    const std::size_t sides = 3 * count, points = mesh.points.size();
    const auto corners = [&](std::size_t side) {
        const auto& tri = mesh.triangles[side / 3];
        const std::uint32_t a = tri[side % 3], b = tri[(side % 3 + 1) % 3];
        return std::pair{std::min(a, b), std::max(a, b)};
    };
    std::vector<std::uint32_t> firstAt = filledInParts(points + 1, std::uint32_t{0}, parts);
    std::unique_ptr<std::uint32_t[]> sorted = unfilled<std::uint32_t>(sides);
    {
        // The count of sides at each lower corner, then where its next one goes.
        std::vector<std::uint32_t> next = filledInParts(points, std::uint32_t{0}, parts);
        onParts(parts, [&](unsigned part) {
            const std::size_t last = partBegin(sides, part + 1, parts);
            for (std::size_t side = partBegin(sides, part, parts); side < last; ++side)
                std::atomic_ref(next[corners(side).first]).fetch_add(1, std::memory_order_relaxed);
        });
        std::uint32_t total = 0;
        for (std::size_t v = 0; v < points; ++v) {
            firstAt[v] = total;
            total += std::exchange(next[v], total);
        }
        firstAt[points] = total;
        onParts(parts, [&](unsigned part) {
            const std::size_t last = partBegin(sides, part + 1, parts);
            for (std::size_t side = partBegin(sides, part, parts); side < last; ++side)
                sorted[std::atomic_ref(next[corners(side).first]).fetch_add(1, std::memory_order_relaxed)] =
                    static_cast<std::uint32_t>(side);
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
    // edge. The corners are cut where equal shares of the sides lie below.
    std::vector<std::size_t> cornerBegin(parts + 1, points);
    for (unsigned part = 0; part < parts; ++part) {
        const auto share = static_cast<std::uint32_t>(partBegin(sides, part, parts));
        cornerBegin[part] = static_cast<std::size_t>(
            std::lower_bound(firstAt.begin(), firstAt.end() - 1, share) - firstAt.begin());
    }
    std::vector<std::size_t> edges(parts, 0);
    onParts(parts, [&](unsigned part) {
        std::vector<std::uint64_t> keys;
        std::size_t found = 0;
        for (std::size_t v = cornerBegin[part]; v < cornerBegin[part + 1]; ++v) {
            const std::uint32_t begin = firstAt[v], end = firstAt[v + 1];
            keys.clear();
            for (std::uint32_t i = begin; i < end; ++i)
                keys.push_back(std::uint64_t{corners(sorted[i]).second} << 32 | sorted[i]);
            sortFew(keys.data(), keys.size());
            std::uint32_t first = begin;
            for (std::uint32_t i = begin; i < end; ++i) {
                const std::uint64_t key = keys[i - begin];
                const auto side = static_cast<std::uint32_t>(key);
                sorted[i] = side;
                if (i == begin || key >> 32 != keys[i - begin - 1] >> 32) {
                    first = i;
                    state[i] = 1;
                    ++found;
                } else {
                    state[i] = kContinued;
                    if (state[first] < kMany)
                        ++state[first];
                }
                edgesOf[side / 3][side % 3] = first;
            }
        }
        edges[part] = found;
    });
    out.edges = 0;
    for (const std::size_t e : edges)
        out.edges += e;
    std::vector<std::uint32_t>().swap(firstAt);
    tell(0.5);

    // A matching of triangles to edges (Karp-Sipser): a triangle left with a
    // single free edge takes it at once; otherwise the next in order takes
    // the free edge fewest others still want. Runs of kChunk triangles in
    // order are matched each by itself, on whichever core is free, and the
    // same whatever the number of parts: an edge belongs to the run of its
    // first triangle, and the triangles of later runs leave it to that run.
    constexpr std::size_t kChunk = std::size_t{1} << 17;
    const std::size_t chunks = (count + kChunk - 1) / kChunk;
    std::vector<std::int8_t> chosen(count, -1);
    std::atomic<std::size_t> nextChunk{0}, chunksDone{0};
    const auto matchers = static_cast<unsigned>(std::min<std::size_t>(parts, chunks));
    onParts(matchers, [&](unsigned part) {
        std::vector<std::uint32_t> pending;
        for (std::size_t chunk = nextChunk++; chunk < chunks; chunk = nextChunk++) {
            const auto begin = static_cast<std::uint32_t>(chunk * kChunk);
            const auto end = static_cast<std::uint32_t>(std::min(count, (chunk + 1) * kChunk));
            // Whether edge e is this run's: no other run reads or writes its state.
            const std::size_t firstSide = 3 * std::size_t{begin};
            const auto ours = [&](std::uint32_t e) { return sorted[e] >= firstSide; };
            const auto isFree = [&](std::uint32_t e) { return ours(e) && state[e] != kTaken; };
            const auto freeEdges = [&](std::uint32_t t) {
                int n = 0;
                for (int k = 0; k < 3; ++k)
                    n += isFree(edgesOf[t][k]);
                return n;
            };
            const auto take = [&](std::uint32_t t, int k) {
                chosen[t] = static_cast<std::int8_t>(k);
                for (int j = 0; j < 3; ++j)
                    if (const std::uint32_t e = edgesOf[t][j]; ours(e))
                        if (std::uint8_t& w = state[e]; w < kMany)
                            --w;
                const std::uint32_t e = edgesOf[t][k];
                state[e] = kTaken;
                // The edge's sides: the run of places in `sorted` that name it.
                for (std::uint32_t i = e; i < sides && edgesOf[sorted[i] / 3][sorted[i] % 3] == e; ++i) {
                    const std::uint32_t other = sorted[i] / 3;
                    if (other >= begin && other < end && chosen[other] < 0 && freeEdges(other) == 1)
                        pending.push_back(other);
                }
            };
            const auto best = [&](std::uint32_t t) {
                int pick = -1;
                for (int k = 0; k < 3; ++k) {
                    const std::uint32_t e = edgesOf[t][k];
                    if (isFree(e) && (pick < 0 || state[e] < state[edgesOf[t][pick]]))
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
            for (std::uint32_t t = begin; t < end; ++t)
                if (freeEdges(t) == 3)
                    for (int k = 0; k < 3; ++k)
                        if (state[edgesOf[t][k]] == 1) { // a boundary edge only this one can draw
                            take(t, k);
                            break;
                        }
            settle();
            for (std::uint32_t t = begin; t < end; ++t) {
                if (chosen[t] < 0)
                    if (const int k = best(t); k >= 0)
                        take(t, k);
                settle();
            }
            const std::size_t done = ++chunksDone;
            if (part == matchers - 1) // the calling thread's
                tell(0.5 + 0.4 * double(done) / double(chunks));
        }
    });
    // A triangle whose free edges all belong to earlier runs is left without
    // one; with every run done, it takes the first of those still free.
    for (std::uint32_t t = 0; t < count; ++t)
        if (chosen[t] < 0)
            for (int k = 0; k < 3; ++k)
                if (std::uint8_t& w = state[edgesOf[t][k]]; w != kTaken) {
                    w = kTaken;
                    chosen[t] = static_cast<std::int8_t>(k);
                    break;
                }
    // The edges drawn are the ones taken: a triangle that took none has all
    // three taken by others, and draws one of those.
    out.drawnEdges = static_cast<std::size_t>(std::count(state.get(), state.get() + sides, kTaken));
    // The edges' tables are done with: their memory goes to the groups.
    state.reset();
    sorted.reset();
    edgesOf.reset();
    tell(0.9);

    // Cut into groups in order: where each group begins, and how many
    // vertices it has. Objects of one name may share a group.
    struct Run {
        std::size_t firstTriangle, firstVertex;
    };
    std::vector<Run> runs;
    {
        std::vector<std::uint32_t> stamp = filledInParts(points, UINT32_MAX, parts);
        std::uint32_t groupId = UINT32_MAX;
        std::size_t object = 0, vertices = 0;
        for (std::size_t t = 0; t < count; ++t) {
            const auto& tri = mesh.triangles[t];
            bool renamed = false;
            if (const std::size_t was = object; !mesh.objects.empty()) {
                while (object + 1 < mesh.objects.size() && mesh.objects[object + 1].firstTriangle <= t)
                    ++object;
                renamed = object != was && !out.groups.empty() && out.groups.back().name != mesh.objects[object].name;
            }
            std::size_t fresh = 0;
            for (const std::uint32_t v : tri)
                fresh += stamp[v] != groupId;
            if (runs.empty() || vertices - runs.back().firstVertex + fresh > kMaxGroupVertices ||
                t - runs.back().firstTriangle == kMaxGroupTriangles || renamed) {
                static const std::string kNoName;
                out.groups.push_back(Group{mesh.objects.empty() ? kNoName : mesh.objects[object].name, {}, {}});
                runs.push_back({t, vertices});
                groupId = static_cast<std::uint32_t>(out.groups.size() - 1);
            }
            for (const std::uint32_t v : tri)
                if (stamp[v] != groupId) {
                    stamp[v] = groupId;
                    ++vertices;
                }
        }
        runs.push_back({count, vertices});
    }
    // Each group's contents, one group after another in two arrays, each
    // triangle turned so its chosen edge comes first, each vertex numbered
    // in the order its group's triangles so name it. The groups are made
    // apart: a part knows a group's vertices by a small table of its own,
    // which the caches hold.
    out.groupTriangles = filledInParts(count, std::array<std::uint16_t, 3>{}, parts);
    out.groupVertices = filledInParts(runs.back().firstVertex, std::uint32_t{0}, parts);
    const std::size_t groups = runs.size() - 1;
    std::atomic<std::size_t> nextGroup{0};
    constexpr int kBits = 15; // twice the most vertices of a group, and more
    static_assert(std::size_t{1} << kBits >= 2 * kMaxGroupVertices);
    constexpr std::uint32_t kMask = (1u << kBits) - 1;
    struct Slot {
        std::uint32_t vertex, group, number;
    };
    const auto fillers = static_cast<unsigned>(std::min<std::size_t>(parts, groups));
    // The parts' tables in one block, which goes back to the system after.
    std::vector<Slot> tables(std::size_t{fillers} << kBits, Slot{0, UINT32_MAX, 0});
    onParts(fillers, [&](unsigned part) {
        Slot* const slots = tables.data() + (std::size_t{part} << kBits);
        for (std::size_t g = nextGroup++; g < groups; g = nextGroup++) {
            const auto id = static_cast<std::uint32_t>(g);
            std::uint32_t* vertices = out.groupVertices.data() + runs[g].firstVertex;
            std::uint32_t made = 0;
            for (std::size_t t = runs[g].firstTriangle; t < runs[g + 1].firstTriangle; ++t) {
                const auto& tri = mesh.triangles[t];
                const int k = chosen[t] < 0 ? 0 : chosen[t];
                std::array<std::uint16_t, 3>& numbers = out.groupTriangles[t];
                for (int j = 0; j < 3; ++j) {
                    const std::uint32_t v = tri[(k + j) % 3];
                    std::uint32_t at = (v * 0x9E3779B1u) >> (32 - kBits);
                    while (slots[at].group == id && slots[at].vertex != v)
                        at = (at + 1) & kMask;
                    if (slots[at].group != id) {
                        slots[at] = {v, id, made};
                        vertices[made++] = v;
                    }
                    numbers[j] = static_cast<std::uint16_t>(slots[at].number);
                }
            }
        }
    });
    for (std::size_t g = 0; g < groups; ++g) {
        out.groups[g].vertices = {out.groupVertices.data() + runs[g].firstVertex,
                                  runs[g + 1].firstVertex - runs[g].firstVertex};
        out.groups[g].triangles = {out.groupTriangles.data() + runs[g].firstTriangle,
                                   runs[g + 1].firstTriangle - runs[g].firstTriangle};
    }
    out.points = std::move(mesh.points);
    if (progress)
        progress(1.0);
    return out;
}

} // namespace convert
