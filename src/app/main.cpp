// Starts the viewer: the main window is the program.

#include "main_window/user_dialogs.h"
#include "main_window/viewer_window.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Without a display the toolkit would abort with a screenful of warnings.
bool displayAvailable()
{
#if defined(Q_OS_LINUX)
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

} // namespace

int main(int argc, char* argv[])
{
    if (!displayAvailable()) {
        std::fprintf(stderr, "tessaro: no display to show the viewer on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tessaro");
    QApplication::setApplicationVersion(TESSARO_VERSION);

    ToolkitDialogs dialogs;
    ViewerWindow viewer(dialogs, QApplication::arguments().mid(1));
    viewer.show();
    return QApplication::exec();
}
