// How a mouse drag on the 3D surface moves its sliders.
#pragma once

namespace view3d {

constexpr double kRotateStepTwips = 400;
constexpr double kZoomStepTwips = 200;

// Whole steps in a drag, rounded towards minus infinity.
int dragSteps(double deltaTwips, double stepTwips);

// A slider's value after a drag, kept within the slider's range.
int draggedValue(int value, int steps, int minimum, int maximum);

} // namespace view3d
