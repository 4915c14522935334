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

// Where a position in pixels falls, for the quick tests of a segment: the
// pixel's index, -1 before pixel 0 (and for what is no number at all), and
// kFarCell at 2^30 pixels or more, past any picture.
constexpr std::int32_t kFarCell = std::int32_t{1} << 30;
inline std::int32_t cellOf(double pixels)
{
    if (!(pixels >= 0.0))
        return -1;
    return pixels >= kFarCell ? kFarCell : static_cast<std::int32_t>(pixels);
}

// A one-pixel segment, both end pixels included, its ends given in twips and
// as cells (cellOf(twips / kTwipsPerPixel)): a caller that draws many
// segments from one end works that out once for the end, not once per
// segment, and the quick tests are then integer compares.
inline void drawSegment(const PixelBuffer& picture, double x1Twips, double y1Twips, double x2Twips, double y2Twips,
                        std::int32_t column1, std::int32_t row1, std::int32_t column2, std::int32_t row2,
                        std::uint32_t colour)
{
    // Most segments of a large mesh span a pixel or two, or lie wholly off one
    // side of a picture: settled here, before any clipping.
    const int width = picture.width, height = picture.height;
    if ((column1 < 0 && column2 < 0) || (row1 < 0 && row2 < 0) || (column1 >= width && column2 >= width) ||
        (row1 >= height && row2 >= height))
        return;
    // Ends in one pixel or in touching ones, both inside: the line is those
    // end pixels. One test for both keeps the branch predictable on a fine mesh.
    if (static_cast<unsigned>(column2 - column1 + 1) <= 2u && static_cast<unsigned>(row2 - row1 + 1) <= 2u &&
        static_cast<unsigned>(column1) < static_cast<unsigned>(width) &&
        static_cast<unsigned>(row1) < static_cast<unsigned>(height) &&
        static_cast<unsigned>(column2) < static_cast<unsigned>(width) &&
        static_cast<unsigned>(row2) < static_cast<unsigned>(height)) {
        picture.bits[static_cast<std::ptrdiff_t>(row1) * picture.stride + column1] = colour;
        picture.bits[static_cast<std::ptrdiff_t>(row2) * picture.stride + column2] = colour;
        return;
    }
    detail::drawClippedSegment(picture, x1Twips, y1Twips, x2Twips, y2Twips, colour);
}

// A one-pixel segment, both end pixels included.
inline void drawSegment(const PixelBuffer& picture, double x1Twips, double y1Twips, double x2Twips, double y2Twips,
                        std::uint32_t colour)
{
    drawSegment(picture, x1Twips, y1Twips, x2Twips, y2Twips, cellOf(x1Twips / kTwipsPerPixel),
                cellOf(y1Twips / kTwipsPerPixel), cellOf(x2Twips / kTwipsPerPixel), cellOf(y2Twips / kTwipsPerPixel),
                colour);
}

} // namespace raster
