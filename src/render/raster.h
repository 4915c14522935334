// Points and segments written straight into a picture's pixels.
//
// Positions are twips; the one rule for turning them into pixels is that pixel
// i covers twips [15 i, 15 i + 15), at 96 dots per inch. Everything is clipped
// to the picture in floating point before any integer is formed, so positions
// far outside it (a zoom of 500 on a huge coordinate) can neither overflow nor
// write out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace raster {

constexpr double kTwipsPerPixel = 15.0;

// The pixel that holds a position in twips.
int pixelIndex(double twips);
// Pixels needed to cover a length in twips.
int pixelExtent(double twips);

struct PixelBuffer {
    std::uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0; // pixels from one row to the next
};

void plotPoint(const PixelBuffer& picture, double xTwips, double yTwips, std::uint32_t colour);

// A one-pixel segment, both end pixels included.
void drawSegment(const PixelBuffer& picture, double x1Twips, double y1Twips, double x2Twips, double y2Twips,
                 std::uint32_t colour);

} // namespace raster
