// Colours and vertex-table sizes, the same in every window and program.
#pragma once

#include <QRgb>

#include <cstddef>

constexpr QRgb kSurfaceBackground = qRgb(128, 128, 255);
constexpr QRgb kPointColour = qRgb(255, 0, 0);
constexpr QRgb kEdgeColour = qRgb(0, 0, 0);
constexpr QRgb kGroupColour = qRgb(0, 255, 0);
constexpr QRgb kMeasureColour = qRgb(255, 255, 0);

// Quick draw and the group display hold vertex numbers 0 to 100000; the 3D view 0 to 9000.
constexpr std::size_t kPanelTableSize = 100001;
constexpr std::size_t kObliqueTableSize = 9001;
