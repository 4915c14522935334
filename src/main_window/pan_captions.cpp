/*
 * Turns two signed pan counts into four texts, one per direction, as button captions or as
 * spoken-style descriptions; both share byDirection() and differ only in the text function passed
 * in.
 */
#include "main_window/pan_captions.h"

#include "main_window/number_text.h"

namespace {

std::string caption(const char* name, double steps) { return std::string(name) + " [" + numberText(steps) + "]"; }

std::string description(const char* direction, double steps)
{
    // Only exactly 1 is singular: "Pan up, 1 step", but "Pan up, 0 steps".
    return std::string("Pan ") + direction + ", " + numberText(steps) + (steps == 1 ? " step" : " steps");
}

template <typename Text> PanCaptions byDirection(double moveUpDown, double moveLeftRight, Text text)
{
    PanCaptions c;
    // The sign picks the direction and the opposite one shows 0: moveUpDown = -3 gives "UP [0]"
    // and "DWN [3]". The indexes 0 to 3 must match the order of both name tables below.
    c.up = text(0, moveUpDown > 0 ? moveUpDown : 0);
    c.down = text(1, moveUpDown < 0 ? -moveUpDown : 0);
    c.right = text(2, moveLeftRight > 0 ? moveLeftRight : 0);
    c.left = text(3, moveLeftRight < 0 ? -moveLeftRight : 0);
    return c;
}

} // namespace

PanCaptions panCaptions(double moveUpDown, double moveLeftRight)
{
    static const char* const names[] = {"UP", "DWN", "RHT", "LFT"};
    return byDirection(moveUpDown, moveLeftRight, [](int i, double steps) { return caption(names[i], steps); });
}

PanCaptions panDescriptions(double moveUpDown, double moveLeftRight)
{
    static const char* const directions[] = {"up", "down", "right", "left"};
    return byDirection(moveUpDown, moveLeftRight,
                       [](int i, double steps) { return description(directions[i], steps); });
}
