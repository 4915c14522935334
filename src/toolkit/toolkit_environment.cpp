#include "toolkit/toolkit_environment.h"

#include "toolkit/font_caches.h"

#include <QString>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// A runtime folder the toolkit takes as it is: ours, a real folder, mode 0700.
bool usableRuntimeDir(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 07777) == 0700;
}

// A temporary folder that exists (the toolkit puts a missing one at the
// root, where the superuser could make its runtime folder) and in which
// nothing can be made, not even by the superuser: the toolkit's fallback
// runtime folder cannot be created there, and it does without one.
constexpr const char* kNowhere = "/proc";

QtMessageHandler previousHandler = nullptr;

// Drops the toolkit's notes about the runtime folder it was kept from making.
void quietAboutRuntimeFolder(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("QStandardPaths: ")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
    else
        qt_message_output(type, context, message);
}

} // namespace

ToolkitEnvironment::ToolkitEnvironment()
{
    useFontsWithoutWritingCaches();
    if (!isSet("DBUS_SESSION_BUS_ADDRESS"))
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    if (isSet("XDG_RUNTIME_DIR"))
        return;
    const std::string session = "/run/user/" + std::to_string(::geteuid());
    if (usableRuntimeDir(session)) {
        setenv("XDG_RUNTIME_DIR", session.c_str(), 1);
        return;
    }
    if (const char* tmpdir = std::getenv("TMPDIR"))
        tmpdir_ = tmpdir;
    setenv("TMPDIR", kNowhere, 1);
    tmpdirMoved_ = true;
    previous_ = qInstallMessageHandler(quietAboutRuntimeFolder);
    previousHandler = previous_;
    handlerInstalled_ = true;
}

ToolkitEnvironment::~ToolkitEnvironment() { started(); }

void ToolkitEnvironment::started()
{
    if (tmpdirMoved_) {
        if (tmpdir_)
            setenv("TMPDIR", tmpdir_->c_str(), 1);
        else
            unsetenv("TMPDIR");
        tmpdirMoved_ = false;
    }
    if (handlerInstalled_) {
        qInstallMessageHandler(previous_);
        handlerInstalled_ = false;
    }
}
