// Texts of the point assistant: coordinates under the pointer and distances.
#pragma once

#include <string>

enum class PanelPlane { XY, YZ, XZ };

extern const char* const kIdlePrompt;

std::string readoutText(PanelPlane plane, double h, double v);

struct Distances {
    double horizontal = 0, vertical = 0, total = 0;
};

// Distances between a measurement's start and the pointer, all zero or positive.
Distances distancesBetween(double startH, double startV, double h, double v);

std::string measureText(PanelPlane plane, const Distances& d);
