/*
 * Pins down how a drag distance in twips becomes whole slider steps, and how those steps are held
 * within the slider's range.
 */
#include "view3d/drag_steps.h"

#include <gtest/gtest.h>

namespace {

TEST(DragSteps, RoundTowardsMinusInfinity)
{
    // Truncation would give 0 for -1 and -1 for -401; flooring gives -1 and -2.
    const struct {
        double delta;
        int steps;
    } cases[] = {{399, 0}, {400, 1}, {-1, -1}, {-400, -1}, {-401, -2}, {800, 2}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        EXPECT_EQ(view3d::dragSteps(c.delta, view3d::kRotateStepTwips), c.steps);
    }
    EXPECT_EQ(view3d::dragSteps(-1, view3d::kZoomStepTwips), -1);
    // The quotient is far beyond int, so the step count is capped.
    EXPECT_EQ(view3d::dragSteps(1e300, 400), 1000000);
}

TEST(DragSteps, StopAtTheSlidersEnds)
{
    EXPECT_EQ(view3d::draggedValue(9, 3, 0, 10), 10);
    EXPECT_EQ(view3d::draggedValue(1, -2, 0, 10), 0);
    EXPECT_EQ(view3d::draggedValue(-10, -1, -10, 10), -10);
    EXPECT_EQ(view3d::draggedValue(3, 2, 1, 500), 5);
    EXPECT_EQ(view3d::draggedValue(499, 1000000, 1, 500), 500);
}

} // namespace
