/*
 * Compares the rules for text, start arguments and panel coordinates with expected values, without
 * opening a window. Numbers, pan counts and arguments are tested as plain conversions from input
 * to text. The later tests chain the steps the pointer readout needs: a PanelMapping turns a panel
 * position back into model coordinates through h and v, and readoutText or measureText words the
 * result for the plane shown.
 */
#include "main_window/number_text.h"
#include "main_window/pan_captions.h"
#include "main_window/readout.h"
#include "main_window/start_arguments.h"
#include "render/panel_mapping.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

// Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is stored as slightly more than
// 0.3 and still gives "0.3". Both zero cases are negative zeros, the second because the product
// underflows, and neither may show a sign. Very large and very small values switch to an exponent.
TEST(NumberText, GeneralDecimalFormWithFifteenDigits)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2, "2"},           {-2, "-2"},           {0.25, "0.25"},     {15.0 / 7, "2.14285714285714"},
        {-0.0, "0"},        {1e-300 * -1e-300, "0"}, {150, "150"},    {123456789012345678.0, "1.23456789012346e+17"},
        {0.1 + 0.2, "0.3"}, {1e-5, "1e-05"},      {-1234.5, "-1234.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numberText(c.value), c.text);
    }
}

TEST(NumberText, UsesAPointWhateverTheLocale)
{
    // The locale belongs to the whole process. setlocale returns null and changes nothing where
    // this one is not installed.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no comma-decimal locale installed";
    // EXPECT rather than ASSERT lets the test go on after a failure, so the locale is still put
    // back for the tests that follow.
    EXPECT_EQ(numberText(0.25), "0.25");
    std::setlocale(LC_ALL, "C");
}

// One signed count serves two opposite buttons: -2 shows as 2 on DWN and leaves UP at 0. The last
// row goes past 32767 in both counts to show that they are not limited to 16 bits.
TEST(PanCaptions, OnlyTheDirectionOfTheCountShowsIt)
{
    const struct {
        double upDown, leftRight;
        const char *up, *down, *left, *right;
    } cases[] = {
        {0, 0, "UP [0]", "DWN [0]", "LFT [0]", "RHT [0]"},
        {3, 0, "UP [3]", "DWN [0]", "LFT [0]", "RHT [0]"},
        {-2, 0, "UP [0]", "DWN [2]", "LFT [0]", "RHT [0]"},
        {0, -1, "UP [0]", "DWN [0]", "LFT [1]", "RHT [0]"},
        {0, 12, "UP [0]", "DWN [0]", "LFT [0]", "RHT [12]"},
        {-40000, 70000, "UP [0]", "DWN [40000]", "LFT [0]", "RHT [70000]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.upDown) + " " + std::to_string(c.leftRight));
        const PanCaptions got = panCaptions(c.upDown, c.leftRight);
        EXPECT_EQ(got.up, c.up);
        EXPECT_EQ(got.down, c.down);
        EXPECT_EQ(got.left, c.left);
        EXPECT_EQ(got.right, c.right);
    }
}

// The words are joined with single blanks before quotes are considered. An opening quote removes
// the first and the last character whatever the last one is, so "/data/part.msh without its
// closing quote ends in .ms.
TEST(StartArguments, TheArgumentTextNamesTheFile)
{
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        // nullopt means that no file was named, which differs from an empty path: two quotes give
        // the empty path, a lone quote gives nullopt.
        std::optional<std::string> file;
    } cases[] = {
        {"no argument", {}, std::nullopt},
        {"plain path", {"/data/part.msh"}, "/data/part.msh"},
        {"quoted with blanks", {"\"/my data/part.msh\""}, "/my data/part.msh"},
        {"several words taken whole", {"/my", "data/part.msh"}, "/my data/part.msh"},
        {"opening quote only loses the last character", {"\"/data/part.msh"}, "/data/part.ms"},
        {"two quotes name an empty path", {"\"\""}, ""},
        {"a lone quote names nothing", {"\""}, std::nullopt},
        {"an empty argument", {""}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileFromArgumentText(argumentText(c.arguments)), c.file);
    }
}

// The option counts only as the exact first word with another word after it. Otherwise every word
// stays in the request and is read as a path, so a file of that name can still be opened.
TEST(StartArguments, AFirstWatchFollowsTheFileNamedAfterIt)
{
    const struct {
        std::vector<std::string> arguments;
        bool follow;
        std::optional<std::string> file;
    } cases[] = {
        {{"--watch", "/data/part.msh"}, true, "/data/part.msh"},
        {{"--watch", "\"/my data/part.msh\""}, true, "/my data/part.msh"},
        {{"--watch", "/my", "data.msh"}, true, "/my data.msh"},
        {{"--watch"}, false, "--watch"},                  // nothing to follow: a path as before
        {{"/data/part.msh", "--watch"}, false, "/data/part.msh --watch"},
        {{"--watch=/data/part.msh"}, false, "--watch=/data/part.msh"},
        {{"--Watch", "x.msh"}, false, "--Watch x.msh"},
    };
    for (const auto& c : cases) {
        const StartRequest request = startRequest(c.arguments);
        // front() labels a failure, so each row needs at least one argument.
        EXPECT_EQ(request.follow, c.follow) << c.arguments.front();
        EXPECT_EQ(fileFromArgumentText(argumentText(request.words)), c.file) << c.arguments.front();
    }
}

TEST(PanelMapping, PlacesModelPointsAsDrawn)
{
    const PanelMapping plain{1500, 1500, 0, 0, 1};
    EXPECT_EQ(plain.x(2), 1498); // vertex (2, 3, 4) in XY
    EXPECT_EQ(plain.y(3), 1497);
    EXPECT_EQ(plain.x(3), 1497); // in YZ
    EXPECT_EQ(plain.y(4), 1496);
    // The pan shifts by 10 twips a step whatever the zoom: x(2) is 1500 - 20 - 200 = 1280, and
    // y(3) is 1500 - 10 - 300 = 1190.
    const PanelMapping panned{1500, 1500, 2, -1, 100};
    EXPECT_EQ(panned.x(2), 1280);
    EXPECT_EQ(panned.y(3), 1190);
    EXPECT_EQ(panned.x(3), 1180);
    EXPECT_EQ(panned.y(4), 1090);
}

TEST(Readout, ShowsTheModelCoordinatesDrawnUnderThePointer)
{
    const PanelMapping m{1500, 1200, 0, 0, 15};
    // Over the vertex drawn at X 2, Y 3: 30 twips left of the centre and 45 above it.
    EXPECT_EQ(readoutText(PanelPlane::XY, m.h(1470), m.v(1155)), "Point Assistant: X=2, Y=3");
    // h and x must undo each other, or the readout would name a different point from the one
    // drawn.
    EXPECT_EQ(m.x(m.h(1470)), 1470);
    EXPECT_EQ(readoutText(PanelPlane::YZ, m.h(1455), m.v(1140)), "Point Assistant: Y=3, Z=4");
    EXPECT_EQ(readoutText(PanelPlane::XZ, m.h(1530), m.v(1260)), "Point Assistant: X=-2, Z=-4");
    // 15 twips at zoom 7 is 15/7, so a coordinate between whole numbers is shown as it is and not
    // rounded.
    const PanelMapping seven{1500, 1200, 0, 0, 7};
    EXPECT_EQ(readoutText(PanelPlane::XY, seven.h(1485), seven.v(1200)), "Point Assistant: X=2.14285714285714, Y=0");
}

// After the pan buttons and a zoom, the readout is the model point drawn
// under the pointer; the expected values are worked out by hand from
// x = centreX - 10 right - h zoom and y = centreY + 10 up - v zoom.
TEST(Readout, FollowsEveryPanAndZoom)
{
    const struct {
        PanelPlane plane;
        double right, up;
        int zoom;
        double x, y;
        const char* text;
    } cases[] = {
        {PanelPlane::XY, 0, 2, 1, 1470, 1155, "Point Assistant: X=30, Y=65"},  // UP twice
        {PanelPlane::XY, 0, -3, 1, 1470, 1155, "Point Assistant: X=30, Y=15"}, // DWN three times
        {PanelPlane::XY, 4, 0, 1, 1470, 1155, "Point Assistant: X=-10, Y=45"}, // RHT four times
        {PanelPlane::XY, -2, 0, 1, 1470, 1155, "Point Assistant: X=50, Y=45"}, // LFT twice
        {PanelPlane::XZ, 3, -1, 5, 1470, 1155, "Point Assistant: X=0, Z=7"},
        {PanelPlane::YZ, -1, 1, 2, 1400, 1300, "Point Assistant: Y=55, Z=-45"},
    };
    for (const auto& c : cases) {
        // For the XZ row, h is (1500 - 30 - 1470) / 5 = 0 and v is (1200 - 10 - 1155) / 5 = 7.
        const PanelMapping m{1500, 1200, c.right, c.up, c.zoom};
        EXPECT_EQ(readoutText(c.plane, m.h(c.x), m.v(c.y)), c.text);
    }
}

// Both ends of a distance carry the same pan, so it cancels in the difference, and the sign is
// dropped: 150 twips either way at zoom 10 measure 15.
TEST(Readout, DistancesDependNeitherOnPanNorOnDirection)
{
    for (double pan : {0.0, 3.0, -7.0}) {
        for (double dx : {150.0, -150.0}) {
            SCOPED_TRACE(std::to_string(pan) + " " + std::to_string(dx));
            const PanelMapping m{1579, 1196, pan, pan, 10};
            const Distances d = distancesBetween(m.h(1000), m.v(800), m.h(1000 + dx), m.v(800));
            EXPECT_EQ(measureText(PanelPlane::XY, d), "Measure Distance: X=15 Y=0 Total distance=15");
            const PanelMapping z3{1579, 1196, pan, pan, 3};
            // The vertical counterpart: 300 twips at zoom 3 give 100.
            const Distances up = distancesBetween(z3.h(500), z3.v(900), z3.h(500), z3.v(900 + 2 * dx));
            EXPECT_EQ(measureText(PanelPlane::YZ, up), "Measure Distance: Y=0 Z=100 Total distance=100");
        }
    }
    const PanelMapping one{1500, 1500, 0, 0, 1};
    const Distances d = distancesBetween(one.h(100), one.v(100), one.h(190), one.v(220));
    EXPECT_EQ(measureText(PanelPlane::XY, d), "Measure Distance: X=90 Y=120 Total distance=150");
    // The plane changes only the axis letters; the same distances are worded again for YZ.
    EXPECT_EQ(measureText(PanelPlane::YZ, d), "Measure Distance: Y=90 Z=120 Total distance=150");
    EXPECT_EQ(measureText(PanelPlane::XZ, {}), "Measure Distance: X=0 Z=0 Total distance=0");
}

} // namespace
