// Captions of the four pan buttons: each shows the step count in its own
// direction ("UP [3]"), the opposite one shows 0.
#pragma once

#include <string>

struct PanCaptions {
    std::string up, down, left, right;
};

PanCaptions panCaptions(double moveUpDown, double moveLeftRight);

// What a screen reader says of the same buttons: "Pan up, 3 steps".
PanCaptions panDescriptions(double moveUpDown, double moveLeftRight);
