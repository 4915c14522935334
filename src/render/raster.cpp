#include "render/raster.h"

// GCC at -O3 takes cpp_int's small-number storage for uninitialised: a false alarm.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/multiprecision/cpp_int.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace raster {
namespace {

// One Liang-Barsky boundary test; narrows [t0, t1] or rejects the segment.
bool clipBoundary(double p, double q, double& t0, double& t1)
{
    if (p == 0.0)
        return q >= 0.0;
    const double r = q / p;
    if (p < 0.0) {
        if (r > t1)
            return false;
        t0 = std::max(t0, r);
    } else {
        if (r < t0)
            return false;
        t1 = std::min(t1, r);
    }
    return true;
}

// The largest double below a positive limit: the far edge of a picture that
// still floors into its last pixel. Exact, and cheaper than std::nextafter.
double justBelow(int limit)
{
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(static_cast<double>(limit)) - 1);
}

// Beyond this many twips from the origin, clipping in floating point from
// that end could move the clipped ends by a pixel or more.
constexpr double kExactBeyond = kTwipsPerPixel * 2147483648.0;

using Big = boost::multiprecision::cpp_int;

// A finite double as mantissa x 2^exponent, both integers.
struct Dyadic {
    std::int64_t mantissa = 0;
    int exponent = 0;
};

Dyadic split(double v)
{
    if (v == 0.0)
        return {};
    int e = 0;
    const double m = std::frexp(v, &e);
    return {static_cast<std::int64_t>(std::ldexp(m, 53)), e - 53};
}

// numerator / denominator (denominator > 0) to the nearest double or a neighbour.
double quotient(const Big& numerator, const Big& denominator)
{
    Big whole, rest;
    boost::multiprecision::divide_qr(numerator, denominator, whole, rest);
    if (rest < 0) {
        rest += denominator;
        whole -= 1;
    }
    const Big fraction = (rest << 53) / denominator;
    return static_cast<double>(whole) + std::ldexp(static_cast<double>(fraction), -53);
}

// The part of the segment inside [0, right] x [0, bottom], in twips, clipped
// in exact integer arithmetic: every double is an integer times a power of
// two, so all of them are integers once scaled by a common power of two.
bool clipExactly(double& x1, double& y1, double& x2, double& y2, double right, double bottom)
{
    const Dyadic parts[] = {split(x1), split(y1), split(x2), split(y2), split(right), split(bottom)};
    int shift = 0;
    for (const Dyadic& d : parts)
        if (d.mantissa != 0)
            shift = std::max(shift, -d.exponent);
    // Every shift is at least zero: the common one covers the smallest exponent.
    const auto scaled = [shift](const Dyadic& d) {
        Big v(d.mantissa);
        v <<= d.exponent + shift;
        return v;
    };
    const Big X1 = scaled(parts[0]), Y1 = scaled(parts[1]), X2 = scaled(parts[2]), Y2 = scaled(parts[3]);
    const Big R = scaled(parts[4]), B = scaled(parts[5]);
    const Big dx = X2 - X1, dy = Y2 - Y1;

    // t0 = n0 / d0 and t1 = n1 / d1, denominators positive.
    Big n0 = 0, d0 = 1, n1 = 1, d1 = 1;
    const auto boundary = [&](Big p, Big q) { // p t <= q
        if (p == 0)
            return q >= 0;
        if (p < 0) { // t >= q / p
            p = -p;
            q = -q;
            if (q * d1 > n1 * p)
                return false;
            if (q * d0 > n0 * p) {
                n0 = q;
                d0 = p;
            }
        } else { // t <= q / p
            if (q * d0 < n0 * p)
                return false;
            if (q * d1 < n1 * p) {
                n1 = q;
                d1 = p;
            }
        }
        return true;
    };
    if (!boundary(-dx, X1) || !boundary(dx, R - X1) || !boundary(-dy, Y1) || !boundary(dy, B - Y1))
        return false;
    const Big unit = Big(1) << shift;
    const auto at = [&](const Big& start, const Big& delta, const Big& n, const Big& d) {
        return quotient(start * d + n * delta, d * unit);
    };
    const double cx1 = at(X1, dx, n0, d0), cy1 = at(Y1, dy, n0, d0);
    const double cx2 = at(X1, dx, n1, d1), cy2 = at(Y1, dy, n1, d1);
    x1 = cx1;
    y1 = cy1;
    x2 = cx2;
    y2 = cy2;
    return true;
}

// Whether a point lies within `limit` of the origin on both axes.
bool near(double x, double y, double limit) { return std::abs(x) <= limit && std::abs(y) <= limit; }

// The part of the segment from a near end N to any end F inside [0, right] x
// [0, bottom]: both clipped ends are reckoned from N, so a far F costs no
// precision where the picture is. Returns false when it misses the box; the
// clipped end nearer N is (nx, ny), the one nearer F (fx, fy).
bool clipFromNearEnd(double nX, double nY, double fX, double fY, double right, double bottom, double& nx,
                     double& ny, double& fx, double& fy)
{
    const double dx = fX - nX, dy = fY - nY;
    double s0 = 0.0, s1 = 1.0;
    if (!clipBoundary(-dx, nX, s0, s1) || !clipBoundary(dx, right - nX, s0, s1) || !clipBoundary(-dy, nY, s0, s1) ||
        !clipBoundary(dy, bottom - nY, s0, s1))
        return false;
    nx = nX + s0 * dx;
    ny = nY + s0 * dy;
    fx = nX + s1 * dx;
    fy = nY + s1 * dy;
    return true;
}

bool beyondOneSide(double x1, double y1, double x2, double y2, double right, double bottom)
{
    return (x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 > right && x2 > right) || (y1 > bottom && y2 > bottom);
}

// Whether the line through the segment passes clear of the box, decided in
// floating point only where the rounding cannot change the answer (the sign
// of each corner's orientation, with the standard error bound).
bool lineClearOfBox(double x1, double y1, double x2, double y2, double right, double bottom)
{
    constexpr double kBound = (3.0 + 16.0 * 0x1p-53) * 0x1p-53;
    int side = 0;
    for (const double cx : {0.0, right})
        for (const double cy : {0.0, bottom}) {
            const double left = (x1 - cx) * (y2 - cy), rightTerm = (y1 - cy) * (x2 - cx);
            const double orientation = left - rightTerm;
            const double bound = kBound * (std::abs(left) + std::abs(rightTerm));
            if (!(std::abs(orientation) > bound) || !std::isfinite(bound))
                return false; // too close to call, or past the doubles' range
            const int s = orientation > 0 ? 1 : -1;
            if (side != 0 && s != side)
                return false;
            side = s;
        }
    return true;
}

enum class Clip { Missed, Clipped, Undecided };

// A segment with both ends far out: halved towards the box, always keeping
// the half that is not wholly beyond one of its sides, until the middle is
// near; then each half is clipped from that middle. The middles stray from
// the line by a few units in their last place, which the halving shrinks
// with them: far below a pixel once they are near.
Clip clipFarSegment(double& x1, double& y1, double& x2, double& y2, double right, double bottom)
{
    if (lineClearOfBox(x1, y1, x2, y2, right, bottom))
        return Clip::Missed;
    const double nearLimit = 16.0 * (right + bottom);
    for (int step = 0; step < 2400; ++step) {
        const double mx = x1 / 2 + x2 / 2, my = y1 / 2 + y2 / 2;
        if (near(mx, my, nearLimit)) {
            double a0x, a0y, a1x, a1y, b0x, b0y, b1x, b1y;
            const bool first = clipFromNearEnd(mx, my, x1, y1, right, bottom, a0x, a0y, a1x, a1y);
            const bool second = clipFromNearEnd(mx, my, x2, y2, right, bottom, b0x, b0y, b1x, b1y);
            if (!first && !second)
                return Clip::Missed;
            x1 = first ? a1x : b0x;
            y1 = first ? a1y : b0y;
            x2 = second ? b1x : a0x;
            y2 = second ? b1y : a0y;
            return Clip::Clipped;
        }
        if (beyondOneSide(x1, y1, mx, my, right, bottom)) {
            x1 = mx;
            y1 = my;
        } else if (beyondOneSide(mx, my, x2, y2, right, bottom)) {
            x2 = mx;
            y2 = my;
        } else {
            return Clip::Undecided;
        }
    }
    return Clip::Undecided;
}

} // namespace

int pixelIndex(double twips) { return static_cast<int>(std::floor(twips / kTwipsPerPixel)); }

int pixelExtent(double twips) { return static_cast<int>(std::ceil(twips / kTwipsPerPixel)); }

void plotPoint(const PixelBuffer& picture, double xTwips, double yTwips, std::uint32_t colour)
{
    const double x = xTwips / kTwipsPerPixel;
    const double y = yTwips / kTwipsPerPixel;
    // Written so that NaN fails too; inside, truncation is the floor.
    if (!(x >= 0.0 && x < picture.width && y >= 0.0 && y < picture.height))
        return;
    picture.bits[static_cast<std::ptrdiff_t>(y) * picture.stride + static_cast<std::ptrdiff_t>(x)] = colour;
}

void detail::drawClippedSegment(const PixelBuffer& picture, double x1Twips, double y1Twips, double x2Twips,
                                double y2Twips, std::uint32_t colour)
{
    if (picture.width <= 0 || picture.height <= 0)
        return;
    if (!std::isfinite(x1Twips) || !std::isfinite(y1Twips) || !std::isfinite(x2Twips) || !std::isfinite(y2Twips))
        return;
    const bool firstNear = near(x1Twips, y1Twips, kExactBeyond), secondNear = near(x2Twips, y2Twips, kExactBeyond);
    if (!firstNear || !secondNear) {
        const double right = picture.width * kTwipsPerPixel, bottom = picture.height * kTwipsPerPixel;
        if (beyondOneSide(x1Twips, y1Twips, x2Twips, y2Twips, right, bottom))
            return;
        if (firstNear || secondNear) {
            // Reckoned from the near end, floating point is exact enough.
            double nx, ny, fx, fy;
            const bool reversed = secondNear;
            if (!clipFromNearEnd(reversed ? x2Twips : x1Twips, reversed ? y2Twips : y1Twips,
                                 reversed ? x1Twips : x2Twips, reversed ? y1Twips : y2Twips, right, bottom, nx, ny,
                                 fx, fy))
                return;
            x1Twips = reversed ? fx : nx;
            y1Twips = reversed ? fy : ny;
            x2Twips = reversed ? nx : fx;
            y2Twips = reversed ? ny : fy;
        } else {
            const Clip clip = clipFarSegment(x1Twips, y1Twips, x2Twips, y2Twips, right, bottom);
            if (clip == Clip::Missed)
                return;
            if (clip == Clip::Undecided && !clipExactly(x1Twips, y1Twips, x2Twips, y2Twips, right, bottom))
                return;
        }
    }
    double x1 = x1Twips / kTwipsPerPixel, y1 = y1Twips / kTwipsPerPixel;
    double x2 = x2Twips / kTwipsPerPixel, y2 = y2Twips / kTwipsPerPixel;

    // The box's far edges are just inside the last pixel, so flooring stays in range.
    const double right = justBelow(picture.width);
    const double bottom = justBelow(picture.height);
    const auto inside = [&](double x, double y) { return x >= 0.0 && x <= right && y >= 0.0 && y <= bottom; };
    if (!inside(x1, y1) || !inside(x2, y2)) {
        const double dx = x2 - x1, dy = y2 - y1;
        double t0 = 0.0, t1 = 1.0;
        if (!clipBoundary(-dx, x1, t0, t1) || !clipBoundary(dx, right - x1, t0, t1) ||
            !clipBoundary(-dy, y1, t0, t1) || !clipBoundary(dy, bottom - y1, t0, t1))
            return;
        if (t1 < 1.0) {
            x2 = x1 + t1 * dx;
            y2 = y1 + t1 * dy;
        }
        if (t0 > 0.0) {
            x1 += t0 * dx;
            y1 += t0 * dy;
        }
    }
    // Rounding in the clip may leave a hair outside the box; inside, truncation is the floor.
    const auto column = [&](double x) { return static_cast<int>(std::clamp(x, 0.0, right)); };
    const auto row = [&](double y) { return static_cast<int>(std::clamp(y, 0.0, bottom)); };
    int x = column(x1), y = row(y1);
    const int xEnd = column(x2), yEnd = row(y2);

    const int stepX = x < xEnd ? 1 : -1, stepY = y < yEnd ? 1 : -1;
    const int spanX = std::abs(xEnd - x), spanY = -std::abs(yEnd - y);
    int error = spanX + spanY;
    std::uint32_t* const bits = picture.bits;
    for (;;) {
        bits[static_cast<std::ptrdiff_t>(y) * picture.stride + x] = colour;
        if (x == xEnd && y == yEnd)
            break;
        const int twice = 2 * error;
        if (twice >= spanY) {
            error += spanY;
            x += stepX;
        }
        if (twice <= spanX) {
            error += spanX;
            y += stepY;
        }
    }
}

} // namespace raster
