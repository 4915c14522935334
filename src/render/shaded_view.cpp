/*
 * Builds orthographic cameras, shades faces and works out where a box of model points lands in a
 * picture. A camera is made from a viewing direction; ViewBox then gathers points along that
 * camera's axes, and pictureFrame or iconFrame turns the finished box into a scale and offsets.
 * The box must be complete before a frame is made from it, and it is only meaningful with the
 * camera that filled it. Brightness and colour are separate steps, joined by a number from 0 to 1.
 */
#include "render/shaded_view.h"

#include <algorithm>
#include <cmath>

namespace shaded {

namespace {

Vector unit(const Vector& v)
{
    const double length = std::sqrt(dot(v, v));
    return {v[0] / length, v[1] / length, v[2] / length};
}

Vector cross(const Vector& a, const Vector& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The camera looking back along `toward`, its right level (Y up).
Camera lookingFrom(const Vector& toward)
{
    Camera c;
    c.toward = unit(toward);
    // This is the cross product of the Y axis and `toward`, so it has no Y part and the horizon
    // stays level. A direction straight up or down would make its length zero; both callers pass a
    // nonzero Z, which rules that out.
    c.right = unit({c.toward[2], 0.0, -c.toward[0]});
    c.up = cross(c.toward, c.right);
    return c;
}

constexpr Vector kFixedToward{1, 1, 2};
constexpr Vector kFixedLight{2, 3, 4};

} // namespace

Camera fixedCamera()
{
    Camera c = lookingFrom(kFixedToward);
    c.light = unit(kFixedLight);
    return c;
}

Camera cameraFromAngles(int pitch, int yaw)
{
    const Camera fixed = fixedCamera();
    // The light's place as the fixed camera sees it, carried over.
    const double r = dot(fixed.light, fixed.right), u = dot(fixed.light, fixed.up), t = dot(fixed.light, fixed.toward);
    // Z is fixed at 1, so each slider value is the tangent of its angle: yaw 10 with pitch 0 gives
    // (1, 0, 1), 45 degrees to the right.
    Camera c = lookingFrom({yaw / 10.0, pitch / 10.0, 1.0});
    for (int i = 0; i < 3; ++i)
        c.light[i] = r * c.right[i] + u * c.up[i] + t * c.toward[i];
    return c;
}

double brightness(const Vector& normal, const Vector& light)
{
    const double length = std::sqrt(dot(normal, normal));
    // Rounding can lift the cosine of a face square to the light just above 1, hence the cap. A
    // face at 60 degrees has a cosine of 0.5 and gets 0.3 + 0.7 * 0.5 = 0.65.
    const double facing = std::min(std::abs(dot(normal, light)) / length, 1.0);
    return kAmbient + (1.0 - kAmbient) * facing;
}

std::uint32_t shadeColour(double brightness)
{
    const auto channel = [&](std::uint32_t full) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(brightness, 0.0, 1.0) * full));
    };
    // Half brightness gives 88, 98 and 111, packed as 0xFF58626F. The clamp keeps a channel from
    // spilling into its neighbour.
    return 0xFF000000u | channel(kSurfaceRed) << 16 | channel(kSurfaceGreen) << 8 | channel(kSurfaceBlue);
}

void ViewBox::include(const Camera& camera, const Vector& p)
{
    const double r = dot(camera.right, p), u = dot(camera.up, p), t = dot(camera.toward, p);
    // The stored bound comes first on purpose: std::min and std::max return their first argument
    // when a comparison with NaN fails, so a NaN coordinate leaves the box as it was.
    rightMin = std::min(rightMin, r);
    rightMax = std::max(rightMax, r);
    upMin = std::min(upMin, u);
    upMax = std::max(upMax, u);
    towardMin = std::min(towardMin, t);
    towardMax = std::max(towardMax, t);
}

void ViewBox::include(const ViewBox& other)
{
    // An empty box holds reversed infinities, so merging one in changes nothing.
    rightMin = std::min(rightMin, other.rightMin);
    rightMax = std::max(rightMax, other.rightMax);
    upMin = std::min(upMin, other.upMin);
    upMax = std::max(upMax, other.upMax);
    towardMin = std::min(towardMin, other.towardMin);
    towardMax = std::max(towardMax, other.towardMax);
}

namespace {

// The box's place once the scale and the picture's size are known: in the middle.
Frame placed(const ViewBox& box, int width, int height, double scale)
{
    Frame f;
    f.width = width;
    f.height = height;
    f.scale = scale;
    if (box.empty())
        return f;
    f.rightMin = box.rightMin;
    f.upMax = box.upMax;
    // Halved first: the sum of two far-out coordinates could overflow.
    f.towardMiddle = box.towardMin / 2 + box.towardMax / 2;
    f.left = (width - (box.rightMax - box.rightMin) * scale) / 2;
    f.top = (height - (box.upMax - box.upMin) * scale) / 2;
    return f;
}

// Pixels per model unit that bring `extent` to `room`; none where the extent is nil.
double scaleFor(double extent, double room)
{
    // Infinity drops out of the std::min in pictureFrame, so a flat box is fitted by its other
    // side alone.
    return extent > 0 && std::isfinite(extent) ? room / extent : std::numeric_limits<double>::infinity();
}

} // namespace

Frame pictureFrame(const ViewBox& box, int width, int height)
{
    const int margin = std::min(width, height) / 32;
    // For 640 x 320 the margin is 10; a box 100 by 100 gets min(620 / 100, 300 / 100) = 3, and
    // `placed` then puts its left edge at 170 and its top at 10.
    double scale = std::min(scaleFor(box.rightMax - box.rightMin, width - 2 * margin),
                            scaleFor(box.upMax - box.upMin, height - 2 * margin));
    if (!std::isfinite(scale))
        scale = 1; // one point
    return placed(box, width, height, scale);
}

Frame iconFrame(const ViewBox& box, int size)
{
    if (box.empty())
        return placed(box, size, size, 1);
    const double across = box.rightMax - box.rightMin, up = box.upMax - box.upMin;
    const int margin = size / 32;
    double scale = scaleFor(std::max(across, up), size - 2 * margin);
    if (!std::isfinite(scale))
        return placed(box, size, size, 1);
    const auto side = [&](double extent) {
        const double wanted = std::ceil(extent * scale) + 2 * margin;
        // With size 256 and a box 10 by 1, the scale is 24: the long side asks for 240 + 16 = 256
        // and the short one for 24 + 16 = 40, raised to 64. The upper bound also absorbs a pixel
        // that ceil may add through rounding.
        return static_cast<int>(std::clamp(wanted, std::max(1.0, double(size / 4)), double(size)));
    };
    return placed(box, side(across), side(up), scale);
}

} // namespace shaded
