// The point assistant's distance measurement: a press in a panel starts it
// (with Measure distance on), moves stretch the panel's yellow line from the
// start to the pointer, and the release ends it. Each panel reads and writes
// only its own two starts.
#pragma once

#include "main_window/readout.h"
#include "render/panel_mapping.h"

#include <array>
#include <optional>
#include <string>

class LineShape;

class DistanceMeasure {
public:
    // The measuring lines of pic12, pic23 and pic13.
    explicit DistanceMeasure(const std::array<LineShape*, 3>& lines) : lines_(lines) {}

    bool running() const { return blnDistanceMode; }
    void press(PanelPlane plane, float x, float y, const PanelMapping& m);
    // The status text while a measurement runs; nothing otherwise.
    std::optional<std::string> move(PanelPlane plane, float x, float y, const PanelMapping& m);
    void release(PanelPlane plane);

private:
    LineShape* line(PanelPlane plane) const { return lines_[static_cast<std::size_t>(plane)]; }
    double& horizontalStart(PanelPlane plane) { return plane == PanelPlane::YZ ? DstStY : DstStX; }
    double& verticalStart(PanelPlane plane) { return plane == PanelPlane::XY ? DstStY : DstStZ; }

    std::array<LineShape*, 3> lines_;
    bool blnDistanceMode = false;
    double DstStX = 0, DstStY = 0, DstStZ = 0;
};
