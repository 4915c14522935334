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

namespace detail {
void drawClippedSegment(const PixelBuffer& picture, double x1Twips, double y1Twips, double x2Twips, double y2Twips,
                        std::uint32_t colour);
}

// A one-pixel segment, both end pixels included, its ends given in twips and
// in pixels (twips / kTwipsPerPixel): a caller that draws many segments from
// one end works that out once for the end, not once per segment.
inline void drawSegment(const PixelBuffer& picture, double x1Twips, double y1Twips, double x2Twips, double y2Twips,
                        double x1, double y1, double x2, double y2, std::uint32_t colour)
{
    // Most segments of a large mesh span a pixel or two, or lie wholly off one
    // side of a picture: settled here, before any clipping.
    const double width = picture.width, height = picture.height;
    if ((x1 < 0.0 && x2 < 0.0) || (y1 < 0.0 && y2 < 0.0) || (x1 >= width && x2 >= width) ||
        (y1 >= height && y2 >= height))
        return;
    if (x1 >= 0.0 && y1 >= 0.0 && x2 >= 0.0 && y2 >= 0.0 && x1 < width && y1 < height && x2 < width &&
        y2 < height) {
        // Ends in one pixel or in touching ones: the line is those end pixels.
        // One test for both keeps the branch predictable on a fine mesh.
        const int column1 = static_cast<int>(x1), row1 = static_cast<int>(y1);
        const int column2 = static_cast<int>(x2), row2 = static_cast<int>(y2);
        if (static_cast<unsigned>(column2 - column1 + 1) <= 2u && static_cast<unsigned>(row2 - row1 + 1) <= 2u) {
            picture.bits[static_cast<std::ptrdiff_t>(row1) * picture.stride + column1] = colour;
            picture.bits[static_cast<std::ptrdiff_t>(row2) * picture.stride + column2] = colour;
            return;
        }
    }
    detail::drawClippedSegment(picture, x1Twips, y1Twips, x2Twips, y2Twips, colour);
}

// A one-pixel segment, both end pixels included.
inline void drawSegment(const PixelBuffer& picture, double x1Twips, double y1Twips, double x2Twips, double y2Twips,
                        std::uint32_t colour)
{
    drawSegment(picture, x1Twips, y1Twips, x2Twips, y2Twips, x1Twips / kTwipsPerPixel, y1Twips / kTwipsPerPixel,
                x2Twips / kTwipsPerPixel, y2Twips / kTwipsPerPixel, colour);
}

} // namespace raster
