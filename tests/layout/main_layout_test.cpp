/*
 * Checks the main window's layout arithmetic without opening a window: a size goes into
 * computeMainLayout and the returned positions are compared with fixed numbers. The rounding rule
 * has its own test because the later sizes are chosen to land on halves, where a different rule
 * would shift a position by one.
 */
#include "layout/main_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(MainLayout, RoundsHalvesToEven)
{
    EXPECT_EQ(roundHalfEven(3307.5), 3308);
    EXPECT_EQ(roundHalfEven(3322.5), 3322);
    EXPECT_EQ(roundHalfEven(2392.5), 2392);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_EQ(roundHalfEven(-3.5), -4);
    EXPECT_EQ(roundHalfEven(1653.5), 1654);
    EXPECT_EQ(roundHalfEven(1654.5), 1654);
    EXPECT_EQ(roundHalfEven(7.4999), 7);
}

TEST(MainLayout, AtTheMinimumSize)
{
    const MainLayout L = computeMainLayout(6315, 7335);
    EXPECT_EQ(L.a, 2392);
    EXPECT_EQ(L.b, 3158);
    EXPECT_EQ(L.centreX, 1579);
    EXPECT_EQ(L.centreY, 1196);
    EXPECT_EQ(L.t, 3007);
    EXPECT_EQ(L.c1, 4253);
    EXPECT_EQ(L.c2, 5333);
    // The panel sizes are rounded, but this position and the orbit's left edges keep their half.
    EXPECT_EQ(L.loadLeft, 1770.5);
    EXPECT_EQ(L.picOrbit.left, 1207.5);
    EXPECT_EQ(L.picOrbit.top, 5365);
    EXPECT_EQ(L.lblOrbit.left, 1207.5);
    EXPECT_EQ(L.lblOrbit.top, 6385);
    EXPECT_EQ(L.sldZoom.left, 3398);
    EXPECT_EQ(L.sldZoom.top, 3262);
    EXPECT_EQ(L.pic23.left, 3158);
    EXPECT_EQ(L.pic13.top, 3007);
    EXPECT_EQ(L.cmdShow.top, 3262);
    EXPECT_EQ(L.cmd3d.top, 3507);
    EXPECT_EQ(L.chkDistanceMode.top, 4872);
    EXPECT_EQ(L.cmdCenter.left, 5333);
    EXPECT_EQ(L.cmdCenter.top, 4507);
}

TEST(MainLayout, HalvesGoToTheEvenNeighbour)
{
    EXPECT_EQ(computeMainLayout(6315, 9165).a, 3308);
    EXPECT_EQ(computeMainLayout(6315, 9195).a, 3322);
    // Rounding happens twice here: 6614 halves exactly to 3307, whose half, 1653.5, goes up to
    // 1654. For 6618 the steps are 3309 and 1654.5, which goes down to 1654.
    EXPECT_EQ(computeMainLayout(6614, 7335).b, 3307);
    EXPECT_EQ(computeMainLayout(6614, 7335).centreX, 1654);
    EXPECT_EQ(computeMainLayout(6618, 7335).b, 3309);
    EXPECT_EQ(computeMainLayout(6618, 7335).centreX, 1654);
}

TEST(MainLayout, VeryLargeWindowsDoNotWrapAround)
{
    // Past about 61,000 x 63,000 twips 16-bit sums would turn negative.
    const MainLayout L = computeMainLayout(90000, 90000);
    EXPECT_EQ(L.b, 45000);
    EXPECT_EQ(L.a, 43725);
    EXPECT_EQ(L.t, 44340);
    EXPECT_EQ(L.c2, 47175);
    EXPECT_EQ(L.centreX, 22500);
    EXPECT_EQ(L.cmdCenter.top, 45840);
    EXPECT_GT(L.sldZoom.top, L.pic13.top);
}

} // namespace
