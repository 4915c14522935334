#include "widgets/escape_key.h"

#include <QGuiApplication>
#include <QWindow>

// Xlib's headers define macros (None, Bool, Status) that clash with Qt's: last.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

// The window system's keyboard focus, not the toolkit's idea of it: that is
// only brought up to date by events, which a running command does not handle.
bool keyboardIsOurs(Display* display)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    for (const QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->winId() == focus)
            return true;
    return false;
}

} // namespace

bool escapeKeyDown()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display || !keyboardIsOurs(display))
        return false;
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    if (escape == 0)
        return false;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return (keys[escape / 8] >> (escape % 8)) & 1;
}
