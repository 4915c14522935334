// Filled triangles with hidden surfaces removed: a depth per pixel beside
// the picture's colours. No toolkit types.
//
// A pixel is the triangle's when its centre (i + 0.5, j + 0.5) lies inside;
// a centre on an edge shared by two triangles goes to exactly one of them,
// so a closed surface has neither gaps nor doubled pixels. The nearer
// surface (the larger depth) wins; at equal depth the first drawn stays.
#pragma once

#include "render/raster.h"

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

    // Pixels looked at so far, and one for each triangle: a measure of time spent.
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
