// The shaded view: triangles filled with hidden surfaces removed, lit from
// beside the viewer, fitted to the vertices triangles use. Expected shades
// and places are worked out here from the camera's stated directions: the
// eye toward (1, 1, 2), right level, Y up, light from (2, 3, 4).
#include "render/depth_raster.h"
#include "render/shaded_picture.h"
#include "render/shaded_view.h"
#include "support/mesh_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

namespace {

// Face colours by hand: 0.3 + 0.7 |n . (2, 3, 4)| / sqrt(29) of (176, 196, 222).
constexpr QRgb kFacingX = qRgb(99, 110, 124);  // 0.55997
constexpr QRgb kFacingY = qRgb(121, 135, 153); // 0.68996
constexpr QRgb kFacingZ = qRgb(144, 161, 182); // 0.81995

// The fixed camera's axes, worked out on paper: toward (1, 1, 2) / sqrt 6,
// right = Y x toward = (2, 0, -1) / sqrt 5, up = toward x right = (-1, 5, -2) / sqrt 30.
double rightOf(double x, double /*y*/, double z) { return (2 * x - z) / std::sqrt(5.0); }
double upOf(double x, double y, double z) { return (-x + 5 * y - 2 * z) / std::sqrt(30.0); }

// The twelve triangles of the box from `low` to `high`, their windings mixed.
std::string box(double low, double high, std::array<double, 3> at = {0, 0, 0})
{
    std::ostringstream text;
    text << "GEOM 8 12\n";
    for (int corner = 0; corner < 8; ++corner)
        text << at[0] + (corner & 1 ? high : low) << ' ' << at[1] + (corner & 2 ? high : low) << ' '
             << at[2] + (corner & 4 ? high : low) << '\n';
    text << "0 1 3\n0 3 2\n4 5 7\n4 7 6\n" // z low, z high
            "0 1 5\n0 5 4\n2 3 7\n2 7 6\n" // y low, y high
            "0 2 6\n0 6 4\n1 3 7\n1 7 5\n"; // x low, x high
    return text.str();
}

shaded::Outcome draw(const std::string& text, int width, int height)
{
    const TempMesh mesh(text);
    shaded::Request request;
    request.width = width;
    request.height = height;
    return shaded::render(mesh.path(), request);
}

// Where a model point lands in a square picture of `size` holding the cube
// from -1 to 1: the cube's view box runs 3/sqrt5 either way across and
// 8/sqrt30 either way up (corners (1, *, -1) and (*, 1, -1)); the taller up
// extent fills the size less a margin of size/32 on each side.
QPoint cubePixel(double x, double y, double z, int size)
{
    const double halfAcross = 3 / std::sqrt(5.0), halfUp = 8 / std::sqrt(30.0);
    const double scale = (size - 2 * (size / 32)) / (2 * halfUp);
    const double px = size / 2.0 + rightOf(x, y, z) * scale;
    const double py = size / 2.0 - upOf(x, y, z) * scale;
    EXPECT_LT(halfAcross, halfUp);
    return {static_cast<int>(std::floor(px)), static_cast<int>(std::floor(py))};
}

TEST(ShadedPicture, ACubeShowsItsThreeNearFacesInTheirShades)
{
    const shaded::Outcome out = draw(box(-1, 1), 200, 200);
    ASSERT_FALSE(out.fault) << out.fault->message;
    ASSERT_EQ(out.image.size(), QSize(200, 200));
    struct Probe {
        const char* what;
        double x, y, z;
        QRgb expected;
    };
    // Points on the near faces whose line of sight leaves through a far face
    // of another shade: a depth test the wrong way round shows that one.
    const Probe probes[] = {
        {"front (+Z)", 0.5, -0.5, 1, kFacingZ},  {"front (+Z)", -0.6, 0.2, 1, kFacingZ},
        {"right (+X)", 1, -0.5, -0.5, kFacingX}, {"right (+X)", 1, 0.3, 0.4, kFacingX},
        {"top (+Y)", -0.5, 1, -0.5, kFacingY},   {"top (+Y)", 0.4, 1, 0.3, kFacingY},
    };
    for (const Probe& p : probes) {
        const QPoint at = cubePixel(p.x, p.y, p.z, 200);
        EXPECT_EQ(out.image.pixel(at), p.expected) << p.what << " at " << at.x() << ", " << at.y();
    }
    // Beyond the silhouette: the corners (1, -1, -1) and (-1, 1, 1) are its
    // right and left ends, the background transparent.
    const QPoint right = cubePixel(1, -1, -1, 200), left = cubePixel(-1, 1, 1, 200);
    EXPECT_EQ(qAlpha(out.image.pixel(right.x() + 2, right.y())), 0);
    EXPECT_EQ(qAlpha(out.image.pixel(left.x() - 2, left.y())), 0);
    EXPECT_EQ(qAlpha(out.image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(out.image.pixel(199, 199)), 0);
    EXPECT_FALSE(out.partial);
}

TEST(ShadedPicture, ABoxBehindAnotherIsHidden)
{
    const std::string big = box(-1, 1);
    // Drawn after the big one, half a unit behind it along the line of sight.
    const double behind = -1.5 / std::sqrt(6.0);
    const std::string small = box(-0.3, 0.3, {behind, behind, 2 * behind});
    const shaded::Outcome alone = draw(big, 160, 160);
    const shaded::Outcome both = draw(big + small, 160, 160);
    ASSERT_FALSE(alone.fault || both.fault);
    EXPECT_TRUE(both.image == alone.image);
    // In front instead, it shows.
    const std::string front = box(-0.3, 0.3, {-behind, -behind, -2 * behind});
    const shaded::Outcome shown = draw(big + front, 160, 160);
    EXPECT_FALSE(shown.image == alone.image);
}

// Pixels of each colour, background left out.
std::map<QRgb, int> colourCounts(const QImage& image)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                ++counts[image.pixel(x, y)];
    return counts;
}

TEST(ShadedPicture, AFlatPlateShowsItsFaceWhicheverWayItLies)
{
    struct Case {
        const char* what;
        const char* corners;
        QRgb colour;
    } cases[] = {
        {"in XY", "-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n", kFacingZ},
        {"in XZ", "-1 0 -1\n1 0 -1\n1 0 1\n-1 0 1\n", kFacingY},
        {"in YZ", "0 -1 -1\n0 1 -1\n0 1 1\n0 -1 1\n", kFacingX},
    };
    for (const Case& c : cases) {
        const shaded::Outcome out = draw(std::string("GEOM 4 2\n") + c.corners + "0 1 2\n0 2 3\n", 100, 100);
        ASSERT_FALSE(out.fault) << c.what;
        const std::map<QRgb, int> counts = colourCounts(out.image);
        ASSERT_EQ(counts.size(), 1u) << c.what;
        EXPECT_EQ(counts.begin()->first, c.colour) << c.what;
        // Fitted, the plate's outline is a parallelogram of 1,700 pixels or more.
        EXPECT_GT(counts.begin()->second, 1500) << c.what;
    }
}

TEST(ShadedPicture, IsSeenFromTheRightSideNotInAMirror)
{
    // A plate facing Z at the left (x = -5) and one facing X at the right (x = 5),
    // then one facing Y above (y = 5) one facing Z below (y = -5).
    const std::string sideBySide = "GEOM 6 2\n-6 0 0\n-4 0 0\n-5 1 0\n5 0 -1\n5 0 1\n5 1 0\n0 1 2\n3 4 5\n";
    const std::string stacked = "GEOM 6 2\n-1 5 0\n1 5 0\n0 5 1\n-1 -5 0\n1 -5 0\n0 -4 0\n0 1 2\n3 4 5\n";
    const auto middle = [](const QImage& image, QRgb colour) {
        double sumX = 0, sumY = 0, n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == colour) {
                    sumX += x;
                    sumY += y;
                    ++n;
                }
        EXPECT_GT(n, 0);
        return QPointF(sumX / n, sumY / n);
    };
    const shaded::Outcome across = draw(sideBySide, 200, 200);
    EXPECT_LT(middle(across.image, kFacingZ).x() + 50, middle(across.image, kFacingX).x());
    const shaded::Outcome upright = draw(stacked, 200, 200);
    EXPECT_LT(middle(upright.image, kFacingY).y() + 50, middle(upright.image, kFacingZ).y());
}

TEST(ShadedPicture, FitsTheVerticesTrianglesUseAndNoOthers)
{
    // One small triangle among thousands of far vertices no triangle names,
    // in its own group and in the group before it.
    std::ostringstream text;
    text << "GEOM 2000 0\n";
    for (int i = 0; i < 2000; ++i)
        text << (i % 2 ? 1e5 : -1e5) << ' ' << i * 50 << " 7\n";
    text << "GEOM 3003 1\n";
    for (int i = 0; i < 3000; ++i)
        text << (i % 2 ? -1e5 : 1e5) << " -3e4 " << i << '\n';
    text << "0 0 0\n1 0 0\n0 1 0\n3000 3001 3002\n";
    const TempMesh mesh(text.str());
    shaded::Request request;
    request.icon = true;
    request.width = 128;
    const shaded::Outcome out = shaded::render(mesh.path(), request);
    ASSERT_FALSE(out.fault) << out.fault->message;
    // The triangle spans the icon's longer side less its margins of 4.
    int left = out.image.width(), right = -1, top = out.image.height(), bottom = -1;
    for (int y = 0; y < out.image.height(); ++y)
        for (int x = 0; x < out.image.width(); ++x)
            if (qAlpha(out.image.pixel(x, y)) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_GE(std::max(right - left, bottom - top), 118);
    // and all of it lies inside them.
    EXPECT_GE(std::min(left, top), 3);
    EXPECT_LE(right, out.image.width() - 4);
    EXPECT_LE(bottom, out.image.height() - 4);
}

// What a triangle names is looked up as the reader's table holds it: an
// entry no group wrote is the origin, and an entry counts as used only by
// the groups whose triangles name it. Each file is drawn as one that says
// the same in plain vertices.
TEST(ShadedPicture, TableEntriesAreTheReadersWhetherWrittenOrNot)
{
    const std::pair<std::string, std::string> cases[] = {
        {"GEOM 2 1\n1 0 0\n0 1 0\n0 1 2\n", "GEOM 3 1\n1 0 0\n0 1 0\n0 0 0\n0 1 2\n"},
        {"GEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 2\nGEOM 4 1\n50 50 50\n0 0 1\n1 0 1\n0 1 1\n1 2 3\n",
         "GEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 2\nGEOM 4 1\n0 0 1\n0 0 1\n1 0 1\n0 1 1\n1 2 3\n"},
    };
    for (const auto& [file, plain] : cases) {
        const TempMesh mesh(file), reference(plain);
        shaded::Request request;
        request.icon = true;
        request.width = 64;
        const shaded::Outcome drawn = shaded::render(mesh.path(), request);
        const shaded::Outcome expected = shaded::render(reference.path(), request);
        ASSERT_FALSE(drawn.fault || expected.fault) << file;
        EXPECT_FALSE(colourCounts(drawn.image).empty()) << file;
        EXPECT_TRUE(drawn.image == expected.image) << file;
    }
}

TEST(ShadedPicture, AnIconHasTheSameLookAtEverySize)
{
    for (const int size : {128, 256, 512, 1024}) {
        const TempMesh mesh(box(-1, 1));
        shaded::Request request;
        request.icon = true;
        request.width = size;
        const shaded::Outcome out = shaded::render(mesh.path(), request);
        ASSERT_FALSE(out.fault);
        // The cube is taller than wide in this view: 8/sqrt30 against 6/sqrt5 across.
        EXPECT_EQ(out.image.height(), size);
        EXPECT_EQ(out.image.width(), static_cast<int>(std::ceil(size * (1 - 2.0 / 32) * (6 / std::sqrt(5.0)) /
                                                                (16 / std::sqrt(30.0)))) +
                                         2 * (size / 32));
        const std::map<QRgb, int> counts = colourCounts(out.image);
        ASSERT_EQ(counts.size(), 3u) << size;
        // Each face's share of the picture as on paper: the projected areas
        // of the unit faces are as the toward vector's components, 1 : 1 : 2.
        const double total = counts.at(kFacingX) + counts.at(kFacingY) + counts.at(kFacingZ);
        EXPECT_NEAR(counts.at(kFacingX) / total, 0.25, 0.03) << size;
        EXPECT_NEAR(counts.at(kFacingY) / total, 0.25, 0.03) << size;
        EXPECT_NEAR(counts.at(kFacingZ) / total, 0.5, 0.03) << size;
    }
}

TEST(ShadedPicture, TwoThreadsDrawWhatOneDraws)
{
    // Over the size at which a read splits: many boxes, overlapping.
    std::string text;
    for (int i = 0; text.size() < (std::size_t{6} << 20); ++i)
        text += box(-1, 1, {(i % 37) * 0.7, (i % 53) * 0.45, (i % 71) * 0.3});
    const TempMesh mesh(text);
    shaded::Request request;
    request.width = request.height = 300;
    const shaded::Outcome split = shaded::render(mesh.path(), request);
    request.split = false;
    const shaded::Outcome alone = shaded::render(mesh.path(), request);
    ASSERT_FALSE(split.fault || alone.fault);
    EXPECT_TRUE(split.image == alone.image);
}

TEST(ShadedPicture, FaultsAndTheBudget)
{
    const std::string good = box(-1, 1);
    {
        const TempMesh bad(good + "GEOM 3 1\n0 0 0\nbroken\n");
        shaded::Request request;
        request.icon = true;
        request.width = 64;
        const shaded::Outcome out = shaded::render(bad.path(), request);
        ASSERT_TRUE(out.fault);
        EXPECT_NE(out.fault->message.find("Line 24"), std::string::npos) << out.fault->message;
        EXPECT_TRUE(out.image.isNull());
    }
    // The first read reads past triangles; the fault named is still the
    // file's first, wherever it lies.
    const struct {
        std::string text;
        const char* line;
    } faults[] = {
        {good + "GEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 x\n", "Line 26:"},
        {good + "GEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 x\nGEOM 3 1\n0 0 0\nbroken\n", "Line 26:"},
        {good + "GEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1\nGEOM 99999 1\n", "Line 26:"},
        {good + "GEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 2\nGEOM 99999 1\n", "Line 27:"},
        {good + "GEOM 3 2\n0 0 0\n1 0 0\n0 1 0\n0 1 2\n", "Line 26:"},
    };
    for (const auto& [text, line] : faults) {
        const TempMesh bad(text);
        shaded::Request request;
        request.icon = true;
        request.width = 64;
        const shaded::Outcome out = shaded::render(bad.path(), request);
        ASSERT_TRUE(out.fault) << text;
        EXPECT_NE(out.fault->message.find(line), std::string::npos) << out.fault->message;
        EXPECT_TRUE(out.image.isNull());
    }
    for (const char* text : {"", "no groups here\nGEOMETRY 3 1\n"}) {
        const TempMesh none(text);
        shaded::Request request;
        request.width = request.height = 64;
        const shaded::Outcome out = shaded::render(none.path(), request);
        ASSERT_TRUE(out.fault) << text;
        EXPECT_NE(out.fault->message.find("holds no mesh"), std::string::npos) << out.fault->message;
    }

    // Eight megabytes of triangles across the whole picture, then a fault:
    // with no time to spare, what was drawn is shown, marked partial, and the
    // fault the budget never reached is not the outcome.
    std::string large = "GEOM 3 1\n0 0 0\n1000 1000 0\n-1000 1000 0\n0 1 2\n";
    while (large.size() < (std::size_t{8} << 20))
        large += "GEOM 3 1\n-900 0 5\n900 0 5\n0 900 5\n0 1 2\n";
    const TempMesh mesh(large + "GEOM 3 1\n0 0 0\nbroken\n");
    shaded::Request request;
    request.icon = true;
    request.width = 256;
    request.time = std::chrono::milliseconds(1);
    const shaded::Outcome late = shaded::render(mesh.path(), request);
    ASSERT_FALSE(late.fault) << late.fault->message;
    EXPECT_TRUE(late.partial);
    EXPECT_EQ(late.image.text(shaded::kPartialKey), "true");
    request.time = {};
    const shaded::Outcome whole = shaded::render(mesh.path(), request);
    ASSERT_TRUE(whole.fault);
    EXPECT_FALSE(whole.partial);

    // The same budget is spent before the first read looks at the clock (its
    // share rounds to nothing), as when a busy machine holds the program up:
    // a file that fits in one block still comes out whole, not blank.
    const TempMesh small("GEOM 3 1\n0 0 0\n40 0 0\n0 20 0\n0 1 2\n");
    request.time = std::chrono::milliseconds(1);
    const shaded::Outcome busy = shaded::render(small.path(), request);
    request.time = {};
    const shaded::Outcome calm = shaded::render(small.path(), request);
    ASSERT_FALSE(busy.fault) << busy.fault->message;
    EXPECT_FALSE(busy.partial);
    EXPECT_LT(calm.image.height(), calm.image.width());
    EXPECT_EQ(busy.image, calm.image);
}

TEST(DepthRaster, TwoTrianglesOfASquareCoverItOnceWithNoGap)
{
    // The shared diagonal runs through pixel centres, which go to one side only.
    QImage image(12, 12, QImage::Format_ARGB32);
    image.fill(0);
    shaded::DepthRaster raster({reinterpret_cast<std::uint32_t*>(image.bits()), 12, 12, 12});
    raster.fill({2, 2, 0}, {10, 2, 0}, {10, 10, 0}, 0xFF0000FF);
    raster.fill({2, 2, 0}, {10, 10, 0}, {2, 10, 0}, 0xFF00FF00);
    int blue = 0, green = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool inside = x >= 2 && x < 10 && y >= 2 && y < 10;
            EXPECT_EQ(image.pixel(x, y) != 0, inside) << x << ", " << y;
            blue += image.pixel(x, y) == 0xFF0000FF;
            green += image.pixel(x, y) == 0xFF00FF00;
        }
    // 28 below the diagonal, 28 above, and its 8 to exactly one of them.
    EXPECT_EQ(blue + green, 64);
    EXPECT_TRUE(blue == 36 || green == 36) << blue << " " << green;

    // Nearer wins whatever the order; far-out corners neither crash nor spill.
    const QRgb before = image.pixel(8, 3);
    raster.fill({0, 0, -5}, {12, 0, -5}, {0, 12, -5}, 0xFFFF0000);
    EXPECT_EQ(image.pixel(8, 3), before);
    raster.fill({-1e150, -1e150, 9}, {1e150, -1e150, 9}, {0, 1e150, 9}, 0xFFFF0000);
    EXPECT_EQ(image.pixel(8, 3), 0xFFFF0000u);
    raster.fill({-1e300, -1e300, 10}, {1e300, -1e300, 10}, {0, 1e300, 10}, 0xFF00FFFF);
}

} // namespace
