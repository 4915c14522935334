#include "render/depth_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace shaded {

DepthRaster::DepthRaster(const raster::PixelBuffer& pixels) : pixels_(pixels)
{
    const std::size_t count = static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height);
    depth_.reset(new (std::nothrow) float[count]);
    if (!depth_ && count != 0)
        throw std::bad_alloc();
    std::fill_n(depth_.get(), count, -std::numeric_limits<float>::infinity());
}

namespace {

// The first and last pixel whose centre lies within [low, high], clipped to
// [0, size); in floating point first, so far-out corners form no huge integer.
std::pair<int, int> centresWithin(double low, double high, int size)
{
    const double first = std::ceil(std::clamp(low - 0.5, -1.0, double(size)));
    const double last = std::floor(std::clamp(high - 0.5, -1.0, double(size)));
    return {std::max(static_cast<int>(first), 0), std::min(static_cast<int>(last), size - 1)};
}

// One side of the triangle, from p to q: positive inside for a triangle
// turning the way `fill` arranges.
struct Side {
    double dx, dy, px, py;
    bool keepsZero; // a centre exactly on it is inside

    Side(const Corner& p, const Corner& q)
        : dx(q.x - p.x), dy(q.y - p.y), px(p.x), py(p.y),
          // Two triangles sharing this side run it in opposite directions:
          // exactly one of them keeps the centres on it.
          keepsZero(dy > 0 || (dy == 0 && dx < 0))
    {
    }
    double rowPart(double y) const { return dx * (y - py); }
    double at(double rowPart, double x) const { return rowPart - dy * (x - px); }
    bool inside(double w) const { return w > 0 || (w == 0 && keepsZero); }
};

} // namespace

void DepthRaster::fill(Corner a, Corner b, Corner c, std::uint32_t colour)
{
    ++work_;
    const auto [firstColumn, lastColumn] =
        centresWithin(std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}), pixels_.width);
    if (firstColumn > lastColumn)
        return; // most triangles of a fine mesh: between two pixel centres
    const auto [firstRow, lastRow] =
        centresWithin(std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}), pixels_.height);
    if (firstRow > lastRow)
        return;
    double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (area < 0) {
        std::swap(b, c);
        area = -area;
    }
    if (!(area > 0) || !std::isfinite(area))
        return; // edge-on, or beyond what a double holds
    const Side ab(a, b), bc(b, c), ca(c, a);
    work_ += static_cast<std::uint64_t>(lastColumn - firstColumn + 1) * static_cast<std::uint64_t>(lastRow - firstRow + 1);
    for (int row = firstRow; row <= lastRow; ++row) {
        const double y = row + 0.5;
        const double rowAb = ab.rowPart(y), rowBc = bc.rowPart(y), rowCa = ca.rowPart(y);
        std::uint32_t* pixel = pixels_.bits + static_cast<std::ptrdiff_t>(row) * pixels_.stride;
        float* depth = depth_.get() + static_cast<std::ptrdiff_t>(row) * pixels_.width;
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const double x = column + 0.5;
            const double wAb = ab.at(rowAb, x), wBc = bc.at(rowBc, x), wCa = ca.at(rowCa, x);
            if (!(ab.inside(wAb) && bc.inside(wBc) && ca.inside(wCa)))
                continue;
            // Each corner weighs as much as the part of the triangle facing it.
            const auto z = static_cast<float>((wBc * a.depth + wCa * b.depth + wAb * c.depth) / area);
            if (z > depth[column]) {
                depth[column] = z;
                pixel[column] = colour;
            }
        }
    }
}

void DepthRaster::takeNearer(const DepthRaster& other)
{
    for (int row = 0; row < pixels_.height; ++row) {
        const std::ptrdiff_t depthRow = static_cast<std::ptrdiff_t>(row) * pixels_.width;
        for (int column = 0; column < pixels_.width; ++column)
            if (other.depth_[depthRow + column] > depth_[depthRow + column]) {
                depth_[depthRow + column] = other.depth_[depthRow + column];
                pixels_.bits[static_cast<std::ptrdiff_t>(row) * pixels_.stride + column] =
                    other.pixels_.bits[static_cast<std::ptrdiff_t>(row) * other.pixels_.stride + column];
            }
    }
}

} // namespace shaded
