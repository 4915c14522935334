#include "render/raster.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

constexpr std::uint32_t kBack = 0xFF8080FF, kInk = 0xFF000000;

// A small picture with a guard band around it, to catch writes out of bounds.
struct Picture {
    static constexpr int kGuard = 8;
    int width, height;
    std::vector<std::uint32_t> memory;

    Picture(int w, int h) : width(w), height(h), memory(std::size_t(w + 2 * kGuard) * (h + 2 * kGuard), kBack) {}
    raster::PixelBuffer buffer()
    {
        const std::ptrdiff_t stride = width + 2 * kGuard;
        return {memory.data() + kGuard * stride + kGuard, width, height, stride};
    }
    std::uint32_t at(int x, int y) const { return memory[std::size_t(y + kGuard) * (width + 2 * kGuard) + x + kGuard]; }
    int inked() const
    {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                n += at(x, y) == kInk;
        return n;
    }
    bool guardUntouched() const
    {
        for (int y = -kGuard; y < height + kGuard; ++y)
            for (int x = -kGuard; x < width + kGuard; ++x)
                if ((x < 0 || y < 0 || x >= width || y >= height) && at(x, y) != kBack)
                    return false;
        return true;
    }
};

TEST(Raster, TwipsFallOnPixelsByOneRule)
{
    EXPECT_EQ(raster::pixelIndex(0), 0);
    EXPECT_EQ(raster::pixelIndex(14.99), 0);
    EXPECT_EQ(raster::pixelIndex(15), 1);
    EXPECT_EQ(raster::pixelIndex(1498), 99);
    EXPECT_EQ(raster::pixelIndex(-0.5), -1);
    EXPECT_EQ(raster::pixelExtent(3000), 200);
    EXPECT_EQ(raster::pixelExtent(3158), 211);
}

TEST(Raster, PointsLandOnTheirPixelAndOutsideOnNothing)
{
    Picture p(20, 10);
    raster::plotPoint(p.buffer(), 45, 20, kInk);
    EXPECT_EQ(p.at(3, 1), kInk);
    for (double x : {-1.0, 300.0, 1e300, std::numeric_limits<double>::quiet_NaN()})
        raster::plotPoint(p.buffer(), x, 20, kInk);
    EXPECT_EQ(p.inked(), 1);
    EXPECT_TRUE(p.guardUntouched());
}

TEST(Raster, SegmentsIncludeBothEnds)
{
    Picture p(20, 20);
    raster::drawSegment(p.buffer(), 15, 15, 15 * 10, 15 * 5, kInk); // (1,1) to (10,5)
    EXPECT_EQ(p.at(1, 1), kInk);
    EXPECT_EQ(p.at(10, 5), kInk);
    EXPECT_EQ(p.inked(), 10); // one pixel per column of a shallow line
    Picture dot(5, 5);
    raster::drawSegment(dot.buffer(), 30, 30, 31, 32, kInk);
    EXPECT_EQ(dot.inked(), 1);
}

TEST(Raster, SegmentsAreClippedBeforeTheyBecomeIntegers)
{
    const double huge = 3.4e38 * 500;
    const struct {
        const char* name;
        double x1, y1, x2, y2;
        int inked; // -1: some
    } cases[] = {
        {"wholly left", -500, 10, -20, 200, 0},
        {"wholly below", 10, 400, 200, 900, 0},
        {"across the picture", -1e6, 75, 1e6, 75, 20},
        {"from far outside into it", -huge, 75, 75, 75, 6},
        {"both ends astronomically far", -huge, -huge, huge, huge, -1},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 0, 10, 10, 0},
        {"infinite", -std::numeric_limits<double>::infinity(), 75, 75, 75, 0},
        {"along the right edge outside", 300, 0, 300, 299, 0},
        {"along the last column", 299, 0, 299, 299, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p(20, 20);
        raster::drawSegment(p.buffer(), c.x1, c.y1, c.x2, c.y2, kInk);
        EXPECT_TRUE(p.guardUntouched());
        if (c.inked >= 0) {
            EXPECT_EQ(p.inked(), c.inked);
        } else {
            EXPECT_GT(p.inked(), 0);
        }
    }
}

} // namespace
