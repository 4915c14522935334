// The 3D view's oblique projection.
#pragma once

namespace oblique {

constexpr double kCentre = 2000; // twips; the middle of the 4000 x 4000 surface

// x = 2000 - X zoom - Z yaw zoom, y = 2000 - Y zoom - Z pitch zoom, left to
// right in double precision.
struct Projection {
    int zoom = 1;
    float pitch = 0; // Slider1 x 0.1
    float yaw = 0;   // Slider2 x 0.1

    double x(float X, float Z) const { return kCentre - double(X) * zoom - double(Z) * double(yaw) * zoom; }
    double y(float Y, float Z) const { return kCentre - double(Y) * zoom - double(Z) * double(pitch) * zoom; }
};

// Slider factor from its value, as the single-precision variable holds it.
float factorFor(int sliderValue);

} // namespace oblique
