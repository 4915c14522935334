#include "cli/output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

// The pending temporary files, for the signal handler: plain buffers, since
// only async-signal-safe calls may read them there. A slot is taken and
// given back under the mutex; its flag is set only once its path is whole.
struct PendingSlot {
    std::atomic<bool> armed{false};
    char path[4096];
};
PendingSlot gPending[16];
std::mutex gPendingMutex;
int gArmedCount = 0;
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[3];

extern "C" void removePendingAndEnd(int signal)
{
    for (PendingSlot& slot : gPending)
        if (slot.armed.load())
            ::unlink(slot.path);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The slot now holding `path`, or -1 when none is free or the path too long
// to keep: then the file is left behind at an interrupt, as it always was.
int arm(const std::string& path)
{
    const std::lock_guard<std::mutex> lock(gPendingMutex);
    if (path.size() >= sizeof gPending[0].path)
        return -1;
    for (int i = 0; i < static_cast<int>(std::size(gPending)); ++i) {
        PendingSlot& slot = gPending[i];
        if (slot.armed.load())
            continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.armed.store(true);
        if (gArmedCount++ == 0) {
            struct sigaction action {};
            action.sa_handler = removePendingAndEnd;
            sigemptyset(&action.sa_mask);
            for (int k = 0; k < 3; ++k)
                ::sigaction(kInterrupts[k], &action, &gPrevious[k]);
        }
        return i;
    }
    return -1;
}

void disarm(int& slot)
{
    if (slot < 0)
        return;
    const std::lock_guard<std::mutex> lock(gPendingMutex);
    gPending[slot].armed.store(false);
    slot = -1;
    if (--gArmedCount == 0)
        for (int k = 0; k < 3; ++k)
            ::sigaction(kInterrupts[k], &gPrevious[k], nullptr);
}

// Made as open() makes any new file, so the kernel applies the umask (and a
// folder's default ACL) itself: reading the umask means setting it, which
// would change it for every thread of the process meanwhile. In place of a
// file it replaces, it starts private to its owner and takes that file's
// mode before anything is written.
int makeTemporary(std::string& pattern, bool replacing)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::size_t tail = pattern.size() - 6;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        for (std::size_t i = tail; i < pattern.size(); ++i)
            pattern[i] = kLetters[random() % (sizeof kLetters - 1)];
        const int fd = ::open(pattern.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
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

// OUT, or the file its chain of symbolic links ends at (which may not exist
// yet); nothing, with errno set, for a chain that ends nowhere: a loop, or a
// link that cannot be read. Writing over such a link would replace it.
std::optional<std::string> finalTarget(const std::string& out)
{
    std::filesystem::path path = out;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)))
            return path.string();
        const std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error) {
            errno = error.value();
            return std::nullopt;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    errno = ELOOP;
    return std::nullopt;
}

} // namespace

std::optional<std::string> outputRefusal(const std::string& out)
{
    struct stat info;
    if (::stat(out.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return std::nullopt;
    return "will not write to \"" + out + "\": it is " + kindOf(info.st_mode) + ", not a file";
}

PendingFile::PendingFile(const std::string& out)
{
    const std::optional<std::string> target = finalTarget(out);
    if (!target) {
        error_ = std::strerror(errno);
        return;
    }
    target_ = *target;
    const std::filesystem::path path(target_);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // Built a piece at a time: GCC 12 at -O3 takes "." + a string for an overlapping copy.
    std::string name = ".";
    name += path.filename().string();
    name += ".XXXXXX";
    std::string pattern = (folder / name).string();
    struct stat replaced;
    const bool replacing = ::stat(target_.c_str(), &replaced) == 0;
    // An interrupt between making the file and knowing its name would leave it.
    sigset_t interrupts, before;
    sigemptyset(&interrupts);
    for (const int signal : kInterrupts)
        sigaddset(&interrupts, signal);
    ::sigprocmask(SIG_BLOCK, &interrupts, &before);
    const int fd = makeTemporary(pattern, replacing);
    const int made = errno;
    if (fd >= 0)
        slot_ = arm(pattern);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) {
        error_ = std::strerror(made);
        return;
    }
    temporary_ = pattern;
    if (replacing) {
        // The file it replaces keeps its permissions and, where the system lets
        // us give it away, its owner (otherwise it is ours, as a new file is).
        [[maybe_unused]] const int given = ::fchown(fd, replaced.st_uid, replaced.st_gid);
        ::fchmod(fd, replaced.st_mode & 07777);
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
        disarm(slot_);
    }
}

void PendingFile::startWriteback() const
{
#if defined(__linux__)
    if (file_) // a failure here is met again, and told, by commit's sync
        ::sync_file_range(::fileno(file_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool PendingFile::commit()
{
    if (!file_) {
        if (error_.empty()) // committed already
            error_ = std::strerror(EBADF);
        return false;
    }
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
    disarm(slot_);
    return true;
}

} // namespace cli
