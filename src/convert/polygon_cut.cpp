#include "convert/polygon_cut.h"

#include <cmath>

namespace convert {

namespace {

struct Flat {
    double u, v;
};

double turn(const Flat& a, const Flat& b, const Flat& c)
{
    return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

// Inside or on the edge of the counter-clockwise triangle abc.
bool within(const Flat& p, const Flat& a, const Flat& b, const Flat& c)
{
    return turn(a, b, p) >= 0 && turn(b, c, p) >= 0 && turn(c, a, p) >= 0;
}

} // namespace

bool cutPolygon(const std::vector<Point>& at, std::vector<std::array<std::uint32_t, 3>>& out, std::uint64_t mostTests)
{
    const std::size_t n = at.size();
    if (n == 3) {
        out.push_back({0, 1, 2});
        return true;
    }
    // Newell's normal: the axis it leans on most is the one dropped.
    double normal[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        const Point& p = at[i];
        const Point& q = at[(i + 1) % n];
        normal[0] += (double(p.y) - q.y) * (double(p.z) + q.z);
        normal[1] += (double(p.z) - q.z) * (double(p.x) + q.x);
        normal[2] += (double(p.x) - q.x) * (double(p.y) + q.y);
    }
    int drop = 2;
    if (std::fabs(normal[0]) > std::fabs(normal[drop]))
        drop = 0;
    if (std::fabs(normal[1]) > std::fabs(normal[drop]))
        drop = 1;
    const bool flip = normal[drop] < 0; // seen from the side the normal points to
    std::vector<Flat> flat(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double c[3] = {at[i].x, at[i].y, at[i].z};
        const double u = c[(drop + 1) % 3], v = c[(drop + 2) % 3];
        flat[i] = {u, flip ? -v : v};
    }

    std::vector<std::uint32_t> prev(n), next(n);
    for (std::size_t i = 0; i < n; ++i) {
        prev[i] = static_cast<std::uint32_t>((i + n - 1) % n);
        next[i] = static_cast<std::uint32_t>((i + 1) % n);
    }
    const auto convex = [&](std::uint32_t i) { return turn(flat[prev[i]], flat[i], flat[next[i]]) > 0; };
    std::vector<std::uint8_t> reflex(n);
    std::vector<std::uint32_t> reflexList;
    for (std::uint32_t i = 0; i < n; ++i)
        if ((reflex[i] = !convex(i)))
            reflexList.push_back(i);
    std::vector<std::uint8_t> gone(n, 0);

    std::uint64_t tests = 0;
    std::size_t left = n;
    // From the second corner on, a convex polygon is cut as a fan from its first, as other tools cut it.
    std::uint32_t i = 1;
    std::size_t sinceEar = 0;
    while (left > 3) {
        const std::uint32_t a = prev[i], c = next[i];
        bool ear = !reflex[i];
        if (ear) {
            // Only a reflex corner can lie inside a convex corner's triangle.
            for (std::size_t r = 0; r < reflexList.size() && ear; ++r) {
                const std::uint32_t k = reflexList[r];
                if (gone[k] || k == a || k == i || k == c)
                    continue;
                ++tests;
                ear = !within(flat[k], flat[a], flat[i], flat[c]);
            }
            if (tests > mostTests)
                return false;
        }
        // Once round without an ear, the polygon crosses itself or is flat:
        // the corner at hand is cut off regardless, so the cut still ends.
        if (ear || sinceEar > left) {
            out.push_back({a, i, c});
            gone[i] = 1;
            next[a] = c;
            prev[c] = a;
            --left;
            sinceEar = 0;
            for (const std::uint32_t k : {a, c})
                if (reflex[k] && convex(k))
                    reflex[k] = 0;
            // Compact the reflex list now and then, so it only holds what is left.
            if (reflexList.size() > 64 && reflexList.size() > 2 * left) {
                std::erase_if(reflexList, [&](std::uint32_t k) { return gone[k] || !reflex[k]; });
            }
            i = c;
        } else {
            ++sinceEar;
            i = c;
        }
    }
    out.push_back({prev[i], i, next[i]});
    return true;
}

} // namespace convert
