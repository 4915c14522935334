// Keeps the toolkit from writing anything of its own accord while it starts.
//
// Fontconfig's caches are read, never written (see font_caches.h).
// Without a session bus, the D-Bus library would start a bus of its own and
// write its address under the home folder. Without XDG_RUNTIME_DIR, the
// toolkit makes "runtime-<user>" in the temporary folder the first time it
// looks there (it always looks, for a sandbox marker). Make one of these
// before the application object and call started() right after it.
#pragma once

#include <QtMessageHandler>

#include <optional>
#include <string>

class ToolkitEnvironment {
public:
    ToolkitEnvironment();
    ~ToolkitEnvironment();
    ToolkitEnvironment(const ToolkitEnvironment&) = delete;
    ToolkitEnvironment& operator=(const ToolkitEnvironment&) = delete;

    // Puts back what only the start needed.
    void started();

private:
    bool tmpdirMoved_ = false;
    std::optional<std::string> tmpdir_;
    QtMessageHandler previous_ = nullptr;
    bool handlerInstalled_ = false;
};
