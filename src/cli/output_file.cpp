#include "cli/output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

// The pending temporary file, for the signal handler: a plain buffer, since
// only async-signal-safe calls may read it there.
char gPending[4096];
std::atomic<bool> gArmed{false};
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[3];

extern "C" void removePendingAndEnd(int signal)
{
    if (gArmed.load())
        ::unlink(gPending);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void arm(const std::string& path)
{
    if (path.size() >= sizeof gPending)
        return; // too long to keep: left behind at an interrupt, as before
    std::memcpy(gPending, path.c_str(), path.size() + 1);
    gArmed.store(true);
    struct sigaction action {};
    action.sa_handler = removePendingAndEnd;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i)
        ::sigaction(kInterrupts[i], &action, &gPrevious[i]);
}

void disarm()
{
    if (!gArmed.exchange(false))
        return;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kInterrupts[i], &gPrevious[i], nullptr);
}

const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    return "no plain file";
}

// OUT, or the file its chain of symbolic links ends at (which may not exist yet).
std::string finalTarget(const std::string& out)
{
    std::filesystem::path path = out;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)))
            break;
        const std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error)
            break;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path.string();
}

} // namespace

std::optional<std::string> outputRefusal(const std::string& out)
{
    struct stat info;
    if (::stat(out.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return std::nullopt;
    return "will not write to \"" + out + "\": it is " + kindOf(info.st_mode) + ", not a file";
}

PendingFile::PendingFile(const std::string& out) : target_(finalTarget(out))
{
    const std::filesystem::path path(target_);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // Built a piece at a time: GCC 12 at -O3 takes "." + a string for an overlapping copy.
    std::string name = ".";
    name += path.filename().string();
    name += ".XXXXXX";
    std::string pattern = (folder / name).string();
    // An interrupt between making the file and knowing its name would leave it.
    sigset_t interrupts, before;
    sigemptyset(&interrupts);
    for (const int signal : kInterrupts)
        sigaddset(&interrupts, signal);
    ::sigprocmask(SIG_BLOCK, &interrupts, &before);
    const int fd = ::mkstemp(pattern.data());
    const int made = errno;
    if (fd >= 0)
        arm(pattern);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) {
        error_ = std::strerror(made);
        return;
    }
    temporary_ = pattern;
    struct stat replaced;
    if (::stat(target_.c_str(), &replaced) == 0) {
        // The file it replaces keeps its permissions and, where the system lets
        // us give it away, its owner (otherwise it is ours, as a new file is).
        [[maybe_unused]] const int given = ::fchown(fd, replaced.st_uid, replaced.st_gid);
        ::fchmod(fd, replaced.st_mode & 07777);
    } else {
        // As any new file would be: mkstemp's are private to their owner.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    file_ = ::fdopen(fd, "w+b");
    if (!file_) {
        error_ = std::strerror(errno);
        ::close(fd);
    }
}

PendingFile::~PendingFile()
{
    if (file_)
        std::fclose(file_);
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        disarm();
    }
}

bool PendingFile::commit()
{
    const bool written = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
    const int writeError = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed) {
        error_ = std::strerror(written ? errno : writeError);
        return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error_ = std::strerror(errno);
        return false;
    }
    temporary_.clear();
    disarm();
    return true;
}

} // namespace cli
