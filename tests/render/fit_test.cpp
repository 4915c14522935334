#include "render/fit.h"

#include <gtest/gtest.h>

namespace fit {
namespace {

Bounds box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    Bounds b;
    b.include(x0, y0, z0);
    b.include(x1, y1, z1);
    return b;
}

// Panels of 3000 x 2400 twips with their axes crossing in the middle.
constexpr double kWidth = 3000, kHeight = 2400;
constexpr int kCentreX = 1500, kCentreY = 1200;

TEST(Fit, PanelsTakeTheUnionOfTheirAxesAndCentreIt)
{
    // Horizontal: X and Y run over [-100, 300]; vertical: Y and Z over [-100, 100].
    const PanelView v = fitPanels(box(0, -100, -50, 300, 100, 50), kWidth, kHeight, kCentreX, kCentreY);
    EXPECT_EQ(v.zoom, 6); // 0.92 * 3000 / 400 = 6.9; 0.92 * 2400 / 200 = 11.04
    EXPECT_TRUE(v.fits);
    // x = 1500 - 10 right - h zoom puts h = 100 at 1500.
    EXPECT_EQ(v.moveLeftRight, -60);
    EXPECT_EQ(v.moveUpDown, 0);
}

TEST(Fit, EdgeCases)
{
    const PanelView empty = fitPanels(Bounds{}, kWidth, kHeight, kCentreX, kCentreY);
    EXPECT_EQ(empty.zoom, 1);
    EXPECT_EQ(empty.moveLeftRight, 0);

    const PanelView point = fitPanels(box(10, 10, 10, 10, 10, 10), kWidth, kHeight, kCentreX, kCentreY);
    EXPECT_EQ(point.zoom, kMaxZoom);
    EXPECT_EQ(point.moveLeftRight, -500); // 10 x 500 twips, in steps of 10
    EXPECT_EQ(point.moveUpDown, 500);

    const PanelView huge = fitPanels(box(-3e38f, 0, 0, 3e38f, 1, 1), kWidth, kHeight, kCentreX, kCentreY);
    EXPECT_EQ(huge.zoom, 1);
    EXPECT_FALSE(huge.fits);

    Bounds skipped = box(0, 0, 0, 1, 1, 1);
    skipped.include(std::numeric_limits<float>::infinity(), 5, 5);
    EXPECT_EQ(skipped.max[1], 1);
}

TEST(Fit, TheObliqueViewFitsItsFarthestCorner)
{
    // With yaw 0.5, the corner (100, 0, 100) reaches 150 from the centre.
    const ObliqueView v = fitOblique(box(-100, -50, -100, 100, 50, 100), 0, 0.5f, 2000);
    EXPECT_EQ(v.zoom, 12); // 0.92 * 2000 / 150 = 12.3
    EXPECT_TRUE(v.fits);
}

} // namespace
} // namespace fit
