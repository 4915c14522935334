// Whether the Escape key is down right now while one of the program's windows
// has the keyboard, asked of the window system without taking any event from
// the queue. False where it cannot tell (anything but X11).
#pragma once

bool escapeKeyDown();
