#include "render/oblique.h"

#include <gtest/gtest.h>

namespace {

TEST(Oblique, ProjectionMirrorsXAndLiftsZByTheFactors)
{
    const struct {
        int zoom;
        int pitchSlider, yawSlider;
        float X, Y, Z;
        double x, y;
    } cases[] = {
        {1, 0, 0, 10, 20, 30, 1990, 1980},     // the XY picture, X mirrored
        {5, 0, 0, -10, 0, 99, 2050, 2000},     // Z takes no part without factors
        {2, 10, 0, 0, 0, 100, 2000, 1800},     // pitch 1.0 lifts Z fully
        {2, 0, -10, 0, 0, 100, 2200, 2000},    // yaw -1.0 moves Z to the right
        {1, 5, 3, 100, 50, 10, 1897, 1945},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pitchSlider) + "/" + std::to_string(c.yawSlider));
        const oblique::Projection p{c.zoom, oblique::factorFor(c.pitchSlider), oblique::factorFor(c.yawSlider)};
        EXPECT_NEAR(p.x(c.X, c.Z), c.x, 1e-4);
        EXPECT_NEAR(p.y(c.Y, c.Z), c.y, 1e-4);
    }
    // The factors are the single-precision variables the sliders set.
    EXPECT_EQ(oblique::factorFor(3), 0.3f);
    EXPECT_EQ(oblique::Projection({1, 0.3f, 0}).y(0, 10), 2000 - 10 * double(0.3f));
}

} // namespace
