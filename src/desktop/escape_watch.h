// Escape presses made in the program's windows while a command reads its
// file. The toolkit's own event queue waits until the command ends, so the
// presses are caught on a connection of our own to the window system, as
// events: a press is never missed, however short it is and however long a
// block of the file takes. Only X11 tells this; elsewhere nothing is seen.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

class EscapeWatch {
public:
    virtual ~EscapeWatch() = default;
    // Begins catching presses in the windows shown now.
    virtual void arm() = 0;
    // True when Escape was pressed since arm(); takes no event from the toolkit.
    virtual bool pressed() = 0;
    // The window system's time of that press, on the clock of the toolkit's
    // input events, where it is known.
    virtual std::optional<std::uint32_t> pressTime() const { return std::nullopt; }
    virtual void disarm() = 0;
};

// The window system's watch, or one that never sees a press where there is none.
std::unique_ptr<EscapeWatch> windowSystemEscapeWatch();
