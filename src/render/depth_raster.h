// Filled triangles with hidden surfaces removed: a depth per pixel beside
// the picture's colours. No toolkit types.
//
// A pixel is the triangle's when its centre (i + 0.5, j + 0.5) lies inside;
// a centre on an edge shared by two triangles goes to exactly one of them,
// so a closed surface has neither gaps nor doubled pixels. The nearer
// surface (the larger depth) wins; at equal depth the first drawn stays.
#pragma once

#include "render/raster.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace shaded {

struct Corner {
    double x, y, depth; // pixels: x to the right, y downwards, depth toward the viewer
};

class DepthRaster {
public:
    // Throws std::bad_alloc when the depths do not fit in memory.
    explicit DepthRaster(const raster::PixelBuffer& pixels);

    void fill(Corner a, Corner b, Corner c, std::uint32_t colour);
    // False for a triangle whose box holds no pixel centre of the picture,
    // which fill() would leave at that: most triangles of a dense mesh.
    bool mayCover(const Corner& a, const Corner& b, const Corner& c) const
    {
        // Whether a whole i in [0, size) lies in [low - 0.5, high - 0.5]; in
        // integers once both ends are clipped to the picture, as rounding
        // functions are calls on the baseline instruction set.
        const auto holdsCentre = [](double p, double q, double r, int size) {
            const double low = std::min(p, std::min(q, r)) - 0.5, high = std::max(p, std::max(q, r)) - 0.5;
            if (!(high >= 0 && low <= size - 1))
                return false;
            const double clippedLow = std::max(low, -1.0);
            int first = static_cast<int>(clippedLow); // rounded toward zero: the ceiling below zero
            first += first < clippedLow;
            return first <= static_cast<int>(std::min(high, double(size)));
        };
        return holdsCentre(a.x, b.x, c.x, pixels_.width) && holdsCentre(a.y, b.y, c.y, pixels_.height);
    }

    // Pixels looked at so far, and one for each triangle filled: a measure of time spent.
    std::uint64_t work() const { return work_; }

    int width() const { return pixels_.width; }
    int height() const { return pixels_.height; }
    // Lays over this picture the pixels of `other` (of the same size) that
    // are nearer than its own, as if `other`'s triangles had been drawn here
    // after this one's.
    void takeNearer(const DepthRaster& other);

private:
    raster::PixelBuffer pixels_;
    std::unique_ptr<float[]> depth_;
    std::uint64_t work_ = 0;
};

} // namespace shaded
