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

// Beyond this many twips from the origin, clipping in floating point could
// move the clipped ends by a pixel or more: the clip is done exactly instead.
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
    if (std::max({std::abs(x1Twips), std::abs(y1Twips), std::abs(x2Twips), std::abs(y2Twips)}) > kExactBeyond) {
        // Wholly beyond one side needs no exact arithmetic.
        const double right = picture.width * kTwipsPerPixel, bottom = picture.height * kTwipsPerPixel;
        if ((x1Twips < 0 && x2Twips < 0) || (y1Twips < 0 && y2Twips < 0) || (x1Twips > right && x2Twips > right) ||
            (y1Twips > bottom && y2Twips > bottom))
            return;
        if (!clipExactly(x1Twips, y1Twips, x2Twips, y2Twips, right, bottom))
            return;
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
