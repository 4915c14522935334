/*
 * Draws points and segments into small pictures in memory and then counts or compares the inked
 * pixels. Coordinates are given in twips, 15 to a pixel, so the usual picture of 20 pixels covers
 * 0 up to but not including 300. Simple cases expect exact counts, short segments are compared
 * with the full line routine, and long ones with the pixels listed by segment_reference, allowing
 * one pixel of difference. The last test sends huge vertices through the two painter sinks and
 * applies the same comparison to what they draw.
 */
#include "render/oblique_painter.h"
#include "render/panel_painter.h"
#include "render/raster.h"
#include "support/segment_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace {

// The two values must differ, since ink is recognised by one and an untouched pixel by the other.
constexpr std::uint32_t kBack = 0xFF8080FF, kInk = 0xFF000000;

// A small picture with a guard band around it, to catch writes out of bounds.
struct Picture {
    // Added on all four sides: a picture of 20 x 20 is stored as 36 x 36.
    static constexpr int kGuard = 8;
    int width, height;
    std::vector<std::uint32_t> memory;

    Picture(int w, int h) : width(w), height(h), memory(std::size_t(w + 2 * kGuard) * (h + 2 * kGuard), kBack) {}
    // The buffer points into this object's memory, so it is usable only while the Picture stays
    // alive and in place.
    raster::PixelBuffer buffer()
    {
        const std::ptrdiff_t stride = width + 2 * kGuard;
        // The start skips the guard rows and columns: at width 20 the stride is 36 and the first
        // pixel is element 8 * 36 + 8 = 296. The drawing code is told only the inner size.
        return {memory.data() + kGuard * stride + kGuard, width, height, stride};
    }
    // Coordinates count from the inner picture and may run from -kGuard into the band; at(-8, -8)
    // is the first element.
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
        // Compares with the background instead of looking for ink, so a stray write of any other
        // value is noticed.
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
    // The index rounds down, not towards zero. Otherwise everything less than a pixel left of the
    // picture would land in column 0.
    EXPECT_EQ(raster::pixelIndex(-0.5), -1);
    EXPECT_EQ(raster::pixelExtent(3000), 200);
    // An extent is not cut off like an index: 3158 / 15 is about 210.5 and gives 211.
    EXPECT_EQ(raster::pixelExtent(3158), 211);
}

TEST(Raster, PointsLandOnTheirPixelAndOutsideOnNothing)
{
    Picture p(20, 10);
    raster::plotPoint(p.buffer(), 45, 20, kInk);
    EXPECT_EQ(p.at(3, 1), kInk);
    // 300 is the first position past the last column. 1e300 fits no integer type and NaN has no
    // integer value, so both must be turned away before conversion.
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
    // Both ends fall in pixel (2, 2), which must still be inked.
    raster::drawSegment(dot.buffer(), 30, 30, 31, 32, kInk);
    EXPECT_EQ(dot.inked(), 1);
}

TEST(Raster, SegmentsAreClippedBeforeTheyBecomeIntegers)
{
    // About the largest float coordinate at zoom 500, still finite as a double.
    const double huge = 3.4e38 * 500;
    // The counts follow from 15 twips to a pixel. A level line at 75 fills row 5, all 20 columns
    // if it crosses the picture and columns 0 to 5, six pixels, if it ends at x = 75. At x = 299 a
    // line is in column 19, at 300 outside. An infinite end draws nothing, whereas a huge finite
    // one is clipped.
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

// Inside the picture, segments of a pixel or two take a short way; it must
// leave exactly what the full line algorithm leaves.
TEST(Raster, ShortSegmentsDrawWhatTheFullLineDraws)
{
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(11);
    // Starts may lie up to 20 twips outside the picture, and each end is less than three pixels
    // away per axis, so segments across the border are included.
    std::uniform_real_distribution<double> place(-20, 20 * 15 + 20), reach(-40, 40);
    for (int i = 0; i < 20000; ++i) {
        const double x1 = place(random), y1 = place(random);
        const double x2 = x1 + reach(random), y2 = y1 + reach(random);
        Picture fast(20, 20), full(20, 20);
        raster::drawSegment(fast.buffer(), x1, y1, x2, y2, kInk);
        raster::detail::drawClippedSegment(full.buffer(), x1, y1, x2, y2, kInk);
        // Compares the whole memory, guard band included, so the two ways must also agree on
        // leaving it alone.
        ASSERT_EQ(fast.memory, full.memory) << "(" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ")";
    }
}

constexpr int kSize = 20;

void expectExactIn(const Picture& p, double x1, double y1, double x2, double y2)
{
    // A fatal assertion leaves only this helper; the calling test goes on with its next segment.
    ASSERT_TRUE(p.guardUntouched());
    std::set<std::pair<int, int>> drawn;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (p.at(x, y) == kInk)
                drawn.insert({x, y});
    const auto reference = segment_reference::crossedPixels(kSize, kSize, x1, y1, x2, y2);
    // Both directions are needed: the first finds stray pixels far from the true segment, the
    // second finds stretches that were left out.
    EXPECT_TRUE(segment_reference::withinOnePixel(drawn, reference) && segment_reference::withinOnePixel(reference, drawn))
        << "drawn " << drawn.size() << " pixels, the exact segment crosses " << reference.size();
}

void expectExact(double x1, double y1, double x2, double y2)
{
    Picture p(kSize, kSize);
    raster::drawSegment(p.buffer(), x1, y1, x2, y2, kInk);
    expectExactIn(p, x1, y1, x2, y2);
}

// A segment through two points of the picture, its ends pushed out by `reach`.
void expectExactThrough(double ax, double ay, double bx, double by, double reach)
{
    // The reach is a multiple of the distance between the points. Coordinates 60 and 240 with a
    // reach of 1 become -120 and 420, and the line still passes through both points.
    expectExact(ax + (ax - bx) * reach, ay + (ay - by) * reach, bx + (bx - ax) * reach, by + (by - ay) * reach);
}

TEST(Raster, HugeSegmentsDrawTheExactSegment)
{
    const double floatMax = std::numeric_limits<float>::max();
    const struct {
        const char* name;
        double x1, y1, x2, y2;
    } cases[] = {
        {"diagonal at 1e30", -1e30, -1e30, 1e30, 1e30},
        {"level at 1e30", -1e30, 150, 1e30, 150},
        {"steep at the float limit, zoom 500", 150, -floatMax * 500, 151, floatMax * 500},
        {"1e17 at zoom 500", -5e19, 3e19, 5e19, -3e19 + 7},
        {"one end inside", 100, 100, 3e35, -2e35},
        {"past a corner", -1e30, 1e30 + 301, 1e30, -1e30 + 301},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectExact(c.x1, c.y1, c.x2, c.y2);
    }
    std::mt19937_64 random(7);
    // Drawing the exponent, not the length, spreads the segments evenly over the magnitudes from
    // 1e10 to 1e41.
    std::uniform_real_distribution<double> inside(-20, 320), exponent(10, 41);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const double ax = inside(random), ay = inside(random), bx = inside(random), by = inside(random);
        expectExactThrough(ax, ay, bx, by, std::pow(10.0, exponent(random)));
    }
    // One end near the picture, the other far: the first kept, the second pushed out.
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const double ax = inside(random), ay = inside(random), bx = inside(random), by = inside(random);
        const double reach = std::pow(10.0, exponent(random));
        // Alternates which end is far away, so that clipping is tried at the first end as well as
        // at the second.
        if (i % 2)
            expectExact(ax, ay, bx + (bx - ax) * reach, by + (by - ay) * reach);
        else
            expectExact(bx + (bx - ax) * reach, by + (by - ay) * reach, ax, ay);
    }
}

// Segments crossing the picture with both ends outside, at moderate
// distances where the floating-point clip does the work: every slope class,
// both directions, from a fifth of the picture's width out to fifty widths.
TEST(Raster, CrossingSegmentsAtEverySlopeDrawTheExactSegment)
{
    // Pairs of points inside the 300-twip picture, one per octant and direction.
    const double pairs[][4] = {
        {40, 150, 260, 190},  {260, 190, 40, 150},  {40, 190, 260, 150},  {260, 150, 40, 190},
        {150, 40, 190, 260},  {190, 260, 150, 40},  {190, 40, 150, 260},  {150, 260, 190, 40},
        {60, 60, 240, 240},   {240, 60, 60, 240},   {20, 100, 280, 101},  {100, 20, 101, 280},
    };
    for (const auto& p : pairs)
        for (const double reach : {0.2, 0.5, 1.0, 3.0, 10.0, 50.0}) {
            SCOPED_TRACE(std::to_string(p[0]) + "," + std::to_string(p[1]) + " to " + std::to_string(p[2]) + "," +
                         std::to_string(p[3]) + " pushed out " + std::to_string(reach));
            expectExactThrough(p[0], p[1], p[2], p[3], reach);
        }
}

// The same through the painters, whose mapping gives the ends in doubles.
TEST(Raster, HugeCoordinatesDrawExactlyInThePanelsAndThe3dView)
{
    const mesh::Vertex a{-1e17f, 3e16f, -2e17f}, b{1e17f, -3e16f + 1, 2e17f};
    // Puts the origin at 150 twips, the middle of the small picture, with no pan and a zoom of
    // 500.
    const PanelMapping m{150, 150, 0, 0, 500};
    std::array<Picture, 3> panels{Picture(kSize, kSize), Picture(kSize, kSize), Picture(kSize, kSize)};
    EdgesSink edges({panels[0].buffer(), panels[1].buffer(), panels[2].buffer()}, m, kInk);
    // An edge names its ends by index, so both vertices are entered before it. The sink is then
    // settled before any pixel is read.
    edges.tableVertex(0, a);
    edges.tableVertex(1, b);
    edges.edge(0, 1);
    edges.settle();
    // The expected ends come from the same mapping, and the pairs of axes follow the order of the
    // buffers: XY, YZ, XZ.
    expectExactIn(panels[0], m.x(a.x), m.y(a.y), m.x(b.x), m.y(b.y));
    expectExactIn(panels[1], m.x(a.y), m.y(a.z), m.x(b.y), m.y(b.z));
    expectExactIn(panels[2], m.x(a.x), m.y(a.z), m.x(b.x), m.y(b.z));

    // The 3D surface is 4000 twips with its centre at 2000: shifted onto the
    // small picture. Smaller ends, so the projection's doubles keep the centre.
    const mesh::Vertex c{-1e12f, 3e11f, -2e12f}, d{1e12f, -3e11f, 2e12f};
    Picture surface(kSize, kSize);
    const oblique::Projection p{500, oblique::factorFor(3), oblique::factorFor(-4)};
    // The shift of -1850 moves the surface's centre from 2000 to 150, the middle of the small
    // picture. The expected ends below need the same shift.
    ObliqueSink sink(surface.buffer(), p, kInk, -1850, -1850);
    sink.tableVertex(0, c);
    sink.tableVertex(1, d);
    sink.edge(0, 1);
    sink.settle();
    expectExactIn(surface, p.x(c.x, c.z) - 1850, p.y(c.y, c.z) - 1850, p.x(d.x, d.z) - 1850, p.y(d.y, d.z) - 1850);
    for (const Picture* picture : {&panels[0], &panels[1], &panels[2], &surface})
        EXPECT_GT(picture->inked(), 0); // each crosses its picture
}

} // namespace
