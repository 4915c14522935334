#include "render/raster.h"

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

void drawSegment(const PixelBuffer& picture, double x1Twips, double y1Twips, double x2Twips, double y2Twips,
                 std::uint32_t colour)
{
    if (picture.width <= 0 || picture.height <= 0)
        return;
    double x1 = x1Twips / kTwipsPerPixel, y1 = y1Twips / kTwipsPerPixel;
    double x2 = x2Twips / kTwipsPerPixel, y2 = y2Twips / kTwipsPerPixel;
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return;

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
