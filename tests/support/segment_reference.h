// A plain reference for segment drawing: the pixels whose closed squares the
// exact segment between two double end points (in twips) meets, decided in
// rational arithmetic. Slow, and right at any magnitude.
#pragma once

#include <boost/multiprecision/cpp_int.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>

namespace segment_reference {

using Rational = boost::multiprecision::cpp_rational;
using Pixels = std::set<std::pair<int, int>>;

inline Rational exact(double v)
{
    int e = 0;
    const double m = std::frexp(v, &e);
    Rational r = static_cast<std::int64_t>(std::ldexp(m, 53));
    const Rational two = 2;
    for (int i = 0; i < std::abs(e - 53); ++i) {
        if (e > 53)
            r *= two;
        else
            r /= two;
    }
    return r;
}

inline bool meets(const Rational (&p)[4], const Rational& left, const Rational& top, const Rational& side)
{
    const Rational dx = p[2] - p[0], dy = p[3] - p[1];
    Rational t0 = 0, t1 = 1;
    const auto boundary = [&](const Rational& q, const Rational& r) { // q t <= r
        if (q == 0)
            return r >= 0;
        const Rational t = r / q;
        if (q < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        return t0 <= t1;
    };
    return boundary(-dx, p[0] - left) && boundary(dx, left + side - p[0]) && boundary(-dy, p[1] - top) &&
           boundary(dy, top + side - p[1]);
}

inline Pixels crossedPixels(int width, int height, double x1, double y1, double x2, double y2)
{
    const Rational p[4] = {exact(x1), exact(y1), exact(x2), exact(y2)};
    Pixels crossed;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            if (meets(p, Rational(15 * i), Rational(15 * j), Rational(15)))
                crossed.insert({i, j});
    return crossed;
}

// Each pixel of `a` lies within one pixel of one of `b`.
inline bool withinOnePixel(const Pixels& a, const Pixels& b)
{
    for (const auto& [x, y] : a) {
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy)
            for (int dx = -1; dx <= 1 && !near; ++dx)
                near = b.count({x + dx, y + dy}) != 0;
        if (!near)
            return false;
    }
    return true;
}

} // namespace segment_reference
