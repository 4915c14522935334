#include "main_window/pan_captions.h"

#include "main_window/number_text.h"

namespace {

std::string caption(const char* name, double steps) { return std::string(name) + " [" + numberText(steps) + "]"; }

} // namespace

PanCaptions panCaptions(double moveUpDown, double moveLeftRight)
{
    PanCaptions c;
    c.up = caption("UP", moveUpDown > 0 ? moveUpDown : 0);
    c.down = caption("DWN", moveUpDown < 0 ? -moveUpDown : 0);
    c.right = caption("RHT", moveLeftRight > 0 ? moveLeftRight : 0);
    c.left = caption("LFT", moveLeftRight < 0 ? -moveLeftRight : 0);
    return c;
}
