// The shaded view's arithmetic: an orthographic camera, its light and how a
// box of model points is fitted into a picture. No toolkit types.
//
// Y is up, as in the panels. The camera's axes (right, up, toward the
// viewer) are right-handed, so the picture is never a mirror image.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace shaded {

using Vector = std::array<double, 3>;

inline double dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

struct Camera {
    Vector right, up, toward; // unit and orthogonal, in model space
    Vector light;             // unit, toward the light, in model space
};

// Seen from the front, the right and above (toward the viewer (1, 1, 2)), so
// a box shows three faces; lit from (2, 3, 4), over the viewer's shoulder.
Camera fixedCamera();
// Turned from straight ahead (toward +Z) by the 3D view's slider values:
// `pitch` 0 to 10 raises the eye by atan(pitch / 10), `yaw` -10 to 10 moves
// it right by atan(yaw / 10). The light keeps its place beside the viewer.
Camera cameraFromAngles(int pitch, int yaw);

// How bright a face is with this normal (any length but zero): a share
// of the light that follows the angle, both sides lit alike, never below a
// floor so faces turned away still read.
constexpr double kAmbient = 0.3;
double brightness(const Vector& normal, const Vector& light);

// The surface's colour in full light; the background is transparent.
constexpr std::uint32_t kSurfaceRed = 176, kSurfaceGreen = 196, kSurfaceBlue = 222;
// Opaque ARGB of the surface at a brightness from 0 to 1.
std::uint32_t shadeColour(double brightness);

// The extent of points along the camera's axes.
struct ViewBox {
    double rightMin = std::numeric_limits<double>::infinity();
    double rightMax = -std::numeric_limits<double>::infinity();
    double upMin = std::numeric_limits<double>::infinity();
    double upMax = -std::numeric_limits<double>::infinity();
    double towardMin = std::numeric_limits<double>::infinity();
    double towardMax = -std::numeric_limits<double>::infinity();

    void include(const Camera& camera, const Vector& p);
    void include(const ViewBox& other);
    bool empty() const { return rightMin > rightMax; }
    bool operator==(const ViewBox&) const = default;
};

// Where model points land in a picture: x grows to the right, y downwards,
// depth toward the viewer, all in pixels; pixel i covers [i, i + 1).
struct Frame {
    int width = 0, height = 0;
    double scale = 1;
    double left = 0, top = 0;         // where rightMin and upMax land
    double rightMin = 0, upMax = 0, towardMiddle = 0;

    double x(double right) const { return left + (right - rightMin) * scale; }
    double y(double up) const { return top + (upMax - up) * scale; }
    double depth(double toward) const { return (toward - towardMiddle) * scale; }
};

// A picture of `width` x `height` with the box as large as fits within a
// margin of 1/32 of the smaller side, in the middle.
Frame pictureFrame(const ViewBox& box, int width, int height);
// A thumbnail `size` pixels on its longer side, the other side as the box's
// proportions ask but at least a quarter of `size`.
Frame iconFrame(const ViewBox& box, int size);

} // namespace shaded
