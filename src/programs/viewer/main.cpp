// Starts the viewer: the main window is the program.

#include "main_window/viewer_window.h"
#include "desktop/memory_reuse.h"
#include "toolkit/toolkit_environment.h"
#include "desktop/user_dialogs.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

const char* const kUsage = "Usage: tessaro [--watch MESH-FILE | MESH-FILE]\n"
                           "Shows a triangle mesh from a text .msh file in three projections and a 3D view.\n"
                           "  --watch FILE  open FILE and follow it: when it changes on disk, draw again\n"
                           "                what the windows show (faults go to the status bar)\n"
                           "  -h, --help    print this text and exit\n"
                           "  --version     print the version and exit\n"
                           "Any other argument text is taken as the path of the mesh file.\n";

} // namespace

int main(int argc, char* argv[])
{
    // Exactly these argument texts; anything else, however it looks, is a path.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tessaro %s\n", TESSARO_VERSION);
        return 0;
    }
    if (!displayAvailable()) {
        std::fprintf(stderr, "tessaro: no display to show the viewer on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n");
        return 1;
    }
    keepFreedMemoryForReuse();
    // The viewer writes nothing, and neither may the toolkit on its behalf.
    ToolkitEnvironment environment;
    // The viewer keeps no settings. Qt's own file dialog stores its state in the
    // user's settings when it closes; this place cannot be created, so nothing is.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, "/dev/null");
    // The whole argument text is the path, so the toolkit gets none of it
    // (its environment variables still reach it): "-style x.msh" names a file.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    QApplication app(toolkitArgc, toolkitArgv);
    environment.started();
    QApplication::setApplicationName("Tessaro");
    QApplication::setApplicationVersion(TESSARO_VERSION);

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    ToolkitDialogs dialogs;
    ViewerWindow viewer(dialogs, arguments);
    viewer.show();
    return QApplication::exec();
}
