// The thumbnail's one view: which plane, what size, where the mesh lands,
// and its bounds on time and on faults.
#include "render/constants.h"
#include "render/thumbnail.h"
#include "render/thumbnail_frame.h"
#include "support/mesh_text.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <utility>

namespace {

using thumbnail::Plane;

TEST(ThumbnailFrame, ShowsThePlaneWhereTheBoxCoversMostArea)
{
    struct Case {
        const char* what;
        std::array<double, 3> min, max;
        Plane plane;
        int width, height; // at 128
    };
    // At 128: margin 4, the larger extent spans 119 pixels, the other side is
    // ceil(extent x 119 / larger) + 1 + 8 and at least 32.
    const Case cases[] = {
        {"flat in XY", {0, 0, 0}, {10, 5, 0}, Plane::XY, 128, 69},
        {"flat in YZ", {3, 0, 0}, {3, 10, 5}, Plane::YZ, 128, 69},
        {"flat in XZ", {0, -2, 0}, {10, -2, 5}, Plane::XZ, 128, 69},
        {"standing in XZ", {0, 0, 0}, {5, 0, 10}, Plane::XZ, 69, 128},
        {"a cube takes the first", {-1, -1, -1}, {1, 1, 1}, Plane::XY, 128, 128},
        {"thin in Y", {0, 0, 0}, {10, 1, 9}, Plane::XZ, 128, 117},
        {"a line along Z", {0, 0, -5}, {0, 0, 5}, Plane::YZ, 32, 128},
        {"a line along X", {-5, 0, 0}, {5, 0, 0}, Plane::XY, 128, 32},
        {"one point", {7, 7, 7}, {7, 7, 7}, Plane::XY, 128, 128},
        {"nothing", {1, 1, 1}, {0, 0, 0}, Plane::XY, 128, 128},
    };
    for (const Case& c : cases) {
        const thumbnail::Frame f = thumbnail::frameFor(c.min, c.max, 128);
        EXPECT_EQ(f.plane, c.plane) << c.what;
        EXPECT_EQ(f.width, c.width) << c.what;
        EXPECT_EQ(f.height, c.height) << c.what;
    }
}

TEST(ThumbnailFrame, MapsHugeAndTinyBoxesIntoTheIcon)
{
    // Across grows to the left and up grows upwards, as in the panels.
    for (const double scale : {1e-30, 1.0, 1e30}) {
        const thumbnail::Frame f = thumbnail::frameFor({0, 0, 0}, {10 * scale, 5 * scale, 0}, 256);
        EXPECT_EQ(int(f.x(10 * scale)), 8) << scale;
        EXPECT_EQ(int(f.x(0)), 247) << scale;
        EXPECT_EQ(int(f.y(5 * scale)), 8) << scale;
        EXPECT_EQ(int(f.y(0)), 128) << scale;
    }
}

// Every non-background pixel, as (column, row); fails on any third colour.
std::set<std::pair<int, int>> edgePixels(const QImage& image)
{
    std::set<std::pair<int, int>> edges;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y) | 0xFF000000u;
            if (p == (kEdgeColour | 0xFF000000u))
                edges.insert({x, y});
            else if (p != (kSurfaceBackground | 0xFF000000u))
                ADD_FAILURE() << "a pixel neither edge nor background at " << x << ", " << y;
        }
    return edges;
}

TEST(Thumbnail, DrawsOnePixelEdgesAtTheAskedSize)
{
    // Edges (0,0)-(10,0) and (0,0)-(0,5): each triangle gives its a-b edge.
    const TempMesh mesh("GEOM 3 2\n0 0 0\n10 0 0\n0 5 0\n0 1 2\n0 2 1\n");
    struct Case {
        int size, width, height;
        int row, firstColumn, lastColumn, topRow; // worked out by hand from the margins
    };
    const Case cases[] = {
        {128, 128, 69, 64, 4, 123, 4},
        {256, 256, 137, 128, 8, 247, 8},
        {512, 512, 273, 256, 16, 495, 16},
        {1024, 1024, 545, 512, 32, 991, 32},
    };
    for (const Case& c : cases) {
        const thumbnail::Outcome out = thumbnail::render(mesh.path(), c.size, {});
        ASSERT_FALSE(out.fault) << out.fault->message;
        ASSERT_EQ(out.image.width(), c.width) << c.size;
        ASSERT_EQ(out.image.height(), c.height) << c.size;
        std::set<std::pair<int, int>> expected;
        for (int x = c.firstColumn; x <= c.lastColumn; ++x) // Y = 0, X from 10 (left) to 0 (right)
            expected.insert({x, c.row});
        for (int y = c.topRow; y <= c.row; ++y) // X = 0 at the right, Y from 5 (top) to 0
            expected.insert({c.lastColumn, y});
        EXPECT_EQ(edgePixels(out.image), expected) << c.size;
        EXPECT_FALSE(out.cut || out.outOfTime);
    }
}

TEST(Thumbnail, FaultsOfTheFileAndOfTheCut)
{
    const std::string good = "GEOM 3 1\n0 0 0\n10 0 0\n0 5 0\n0 1 2\n";
    const TempMesh bad(good + "GEOM 3 1\n0 0 0\nbroken\n");
    const thumbnail::Outcome whole = thumbnail::render(bad.path(), 64, {});
    ASSERT_TRUE(whole.fault);
    EXPECT_NE(whole.fault->message.find("Line 8"), std::string::npos) << whole.fault->message;

    for (const char* text : {"", "no groups here\nGEOMETRY 3 1\n"}) {
        const TempMesh none(text);
        const thumbnail::Outcome nothing = thumbnail::render(none.path(), 64, {});
        ASSERT_TRUE(nothing.fault) << text;
        std::string expected = "\""; // built a piece at a time: GCC 12 at -O3 warns of a false overlap
        expected += none.path();
        expected += "\" holds no mesh: no line begins with \"GEOM \".";
        EXPECT_EQ(nothing.fault->message, expected);
    }

    // Cut inside the second group: what came before is drawn, and the cut is no fault.
    const thumbnail::Outcome cut = thumbnail::render(bad.path(), 64, {good.size() + 12, {}});
    ASSERT_FALSE(cut.fault) << cut.fault->message;
    EXPECT_TRUE(cut.cut);
    EXPECT_FALSE(edgePixels(cut.image).empty());
}

TEST(Thumbnail, ShowsWhatItDrewWhenItsTimeRunsOut)
{
    // Eight megabytes of edges across the whole icon.
    std::ostringstream text;
    text << "GEOM 3 1\n0 0 0\n1000 1000 0\n-1000 1000 0\n0 1 2\n";
    for (int i = 0; i < 600000; ++i)
        text << "GEOM 2 1\n-9 -9 0\n9 9 0\n0 1 0\n";
    const TempMesh mesh(text.str());
    const thumbnail::Outcome late = thumbnail::render(mesh.path(), 256, {0, std::chrono::milliseconds(1)});
    EXPECT_TRUE(late.outOfTime);
    EXPECT_FALSE(late.fault);
    EXPECT_FALSE(late.image.isNull());
    const thumbnail::Outcome whole = thumbnail::render(mesh.path(), 256, {});
    EXPECT_FALSE(whole.outOfTime);
    EXPECT_FALSE(edgePixels(whole.image).empty());
}

} // namespace
