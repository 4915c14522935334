/*
 * Runs importMesh in a forked child and hands its outcome back over a pipe, so that a crash, an
 * endless loop or exhausted memory ends the child and not the converter. runChild limits its own
 * memory, imports, and writes tagged messages through ChildWriter; importIsolated reads them
 * through ChildStream under one deadline. A second pipe carries the child's stderr, which
 * whatHappened searches when no answer came. Both ends must agree on the order of fields:
 * sendResult and readResult mirror each other, and a change to one needs the same change in the
 * other. What arrives is checked before it is used, since a damaged child may send anything.
 */
#include "convert/isolated_import.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <csignal>
#include <cstring>
#include <new>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace convert {

namespace {

using Clock = std::chrono::steady_clock;

// What the child sends, in this order: progress (a step and its share),
// then one result.
constexpr char kProgress = 'P';
// Sent bare, with no text after it: the parent words the message, so the child needs no memory to
// say that it has none.
constexpr char kOutOfMemory = 'M';
constexpr char kResult = 'R';

// Writes values as they lie in memory. That suffices because the reader is the same program,
// forked, with the same byte order and type layouts.
class ChildWriter {
public:
    explicit ChildWriter(int fd) : fd_(fd) {}
    void bytes(const void* data, std::size_t size)
    {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            // A pipe may take less than was offered, so the loop goes on from where the write
            // stopped.
            const ssize_t n = ::write(fd_, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ::_exit(1); // the converter is gone
            p += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    void number(std::uint64_t v) { bytes(&v, sizeof v); }
    void text(const std::string& s)
    {
        number(s.size());
        bytes(s.data(), s.size());
    }
    void tag(char t) { bytes(&t, 1); }

private:
    int fd_;
};

std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// Every text and list goes out after its length, so the reader can refuse a size before it
// allocates. Without a mesh the message ends after the refused files.
void sendResult(ChildWriter& w, const ImportResult& r)
{
    w.tag(kResult);
    w.number(r.mesh ? 1 : 0);
    w.text(r.error);
    w.number(r.droppedPoints);
    w.number(r.droppedLines);
    w.number(r.refusedFiles.size());
    for (const std::string& file : r.refusedFiles)
        w.text(file);
    if (!r.mesh)
        return;
    const SourceMesh& m = *r.mesh;
    w.number(m.points.size());
    w.bytes(m.points.data(), m.points.size() * sizeof(Point));
    w.number(m.triangles.size());
    w.bytes(m.triangles.data(), m.triangles.size() * sizeof(m.triangles[0]));
    w.number(m.objects.size());
    for (const SourceMesh::Object& o : m.objects) {
        w.text(o.name);
        w.number(o.firstTriangle);
    }
}

[[noreturn]] void runChild(int out, int err, const std::string& path, Format format, const ImportLimits& limits,
                           pid_t parent)
{
    // Ends with the converter, however that ends: a killed converter leaves no import running.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died between the fork and the prctl call, and then no signal would ever
    // come. A changed parent id shows that case.
    if (::getppid() != parent)
        ::_exit(1);
    ::dup2(err, STDERR_FILENO); // the library's own complaints, for the message
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARO_ADDRESS_SANITIZER
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(TESSARO_ADDRESS_SANITIZER)
    // The sanitizer's shadow memory alone is larger than any sensible limit.
    ChildWriter w(out);
    // Set here, after the fork, so the limit binds the child alone and the converter keeps its
    // own.
    if (limits.memoryBytes != 0) {
        const rlimit limit{limits.memoryBytes, limits.memoryBytes};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            ImportResult failed;
            failed.error = "the import library's memory could not be limited to " + megabytes(limits.memoryBytes) +
                           ": " + std::strerror(errno);
            // A failure that can be put in words is an ordinary answer, hence exit code 0. _exit
            // skips the exit handlers and stdio buffers inherited from the converter, which are
            // the converter's to run and flush.
            sendResult(w, failed);
            ::_exit(0);
        }
    }
#else
    (void)limits;
    ChildWriter w(out);
#endif
    try {
        // Starting at -1 lets the first report through, even a share of 0. After that a report is
        // sent only when the step changes, the share has grown by 0.01 or it reaches 1: after
        // 0.50, 0.505 is held back and 0.52 goes out.
        double sent = -1;
        ImportStep sentStep = ImportStep::Reading;
        const ImportResult result = importMesh(path, format, [&](ImportStep step, double share) {
            if (step != sentStep || share - sent >= 0.01 || share >= 1.0) {
                sent = share;
                sentStep = step;
                w.tag(kProgress);
                w.bytes(&step, sizeof step);
                w.bytes(&share, sizeof share);
            }
        });
        // sendResult allocates nothing, so the out-of-memory tag below cannot land in the middle
        // of a half-sent result.
        sendResult(w, result);
    } catch (const std::bad_alloc&) {
        w.tag(kOutOfMemory);
    } catch (const std::exception& e) {
        ImportResult failed;
        failed.error = e.what();
        sendResult(w, failed);
    }
    ::_exit(0);
}

// The child's two pipes, read within the time limit. Its complaints on the
// error pipe are kept (the first few kilobytes) while its answer is read.
class ChildStream {
public:
    // `idle` is called whenever the child has said nothing for a while.
    ChildStream(int out, int err, Clock::time_point deadline, std::function<void()> idle)
        : out_(out), err_(err), deadline_(deadline), idle_(std::move(idle))
    {
    }

    // False at the answer's end, or when time ran out.
    bool readExact(void* data, std::size_t size)
    {
        char* p = static_cast<char*>(data);
        while (size > 0) {
            // Waiting before each read keeps the read from blocking past the deadline, even when
            // the child sends a value in pieces.
            if (!wait())
                return false;
            const ssize_t n = ::read(out_, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // Kept apart from a timeout: importIsolated does not kill a child that has closed
                // its answer, but asks how it ended.
                ended_ = true;
                return false;
            }
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    bool number(std::uint64_t& v) { return readExact(&v, sizeof v); }
    bool text(std::string& s, std::uint64_t most)
    {
        std::uint64_t size = 0;
        // The length is checked before the resize, so a nonsensical one cannot cause a huge
        // allocation.
        if (!number(size) || size > most)
            return false;
        s.resize(size);
        return readExact(s.data(), size);
    }
    // What is left on the error pipe once the child has ended.
    void drainErrors()
    {
        // Reads until end of file, which comes only when no process holds the write end, so this
        // belongs after waitpid. What keep has no room for is still read, and dropped.
        char block[4096];
        for (ssize_t n; (n = ::read(err_, block, sizeof block)) > 0;)
            keep(block, static_cast<std::size_t>(n));
    }
    bool timedOut() const { return timedOut_; }
    bool ended() const { return ended_; } // the child closed its answer
    const std::string& errors() const { return errors_; }

private:
    // Until the answer pipe has something; errors are taken in meanwhile.
    bool wait()
    {
        for (;;) {
            // Worked out anew each round against a fixed deadline, so the time limit covers the
            // whole answer and not each read.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) {
                timedOut_ = true;
                return false;
            }
            pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
            // Waits at most 250 ms at a time, so that idle_ is called about four times a second
            // while the child is silent. With 100 ms left, it waits only those.
            const int ready = ::poll(fds, errOpen_ ? 2 : 1, static_cast<int>(std::min<long long>(left.count(), 250)));
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready == 0 && idle_)
                idle_();
            if (ready <= 0)
                continue;
            // The error pipe has to be emptied along the way: a child that filled it would block
            // on its complaint and never get to its answer. Once closed it is no longer polled,
            // because a closed pipe is always ready and the loop would spin.
            if (errOpen_ && fds[1].revents) {
                char block[4096];
                const ssize_t n = ::read(err_, block, sizeof block);
                if (n > 0)
                    keep(block, static_cast<std::size_t>(n));
                else
                    errOpen_ = false;
            }
            // Any event counts, a hang-up too, so that readExact gets to see the end of file.
            if (fds[0].revents)
                return true;
        }
    }
    void keep(const char* data, std::size_t size)
    {
        // The inner min keeps the subtraction from wrapping below zero. With 4000 bytes kept, 96
        // more are taken; with 4096, none.
        errors_.append(data, std::min(size, kKeptErrors - std::min(kKeptErrors, errors_.size())));
    }

    static constexpr std::size_t kKeptErrors = 4096;
    int out_, err_;
    Clock::time_point deadline_;
    std::function<void()> idle_;
    bool errOpen_ = true;
    bool timedOut_ = false;
    bool ended_ = false;
    std::string errors_;
};

// In blocks, telling the share read of each.
template <typename T>
bool readArray(ChildStream& in, std::vector<T>& items, std::uint64_t most, const std::function<void(double)>& told)
{
    std::uint64_t count = 0;
    // Dividing the limit, rather than multiplying the count, rules out an overflow in the size
    // computed below.
    if (!in.number(count) || count > most / sizeof(T))
        return false;
    items.resize(count);
    char* at = reinterpret_cast<char*>(items.data());
    const std::size_t size = count * sizeof(T);
    for (std::size_t done = 0; done < size;) {
        // Blocks of 8 MB: an array of 20 MB reports 0.4, 0.8 and 1. An empty array reports nothing
        // and succeeds.
        const std::size_t block = std::min<std::size_t>(size - done, std::size_t{8} << 20);
        if (!in.readExact(at + done, block))
            return false;
        done += block;
        told(double(done) / double(size));
    }
    return true;
}

// False means the answer was cut short or breaks a rule; r may then be partly filled, and
// importIsolated discards it.
bool readResult(ChildStream& in, const ImportLimits& limits, ImportResult& r, const ImportProgress& progress)
{
    // Nothing the child sends can be larger than it could hold.
    const std::uint64_t most = limits.memoryBytes != 0 ? limits.memoryBytes : std::uint64_t{1} << 40;
    std::uint64_t hasMesh = 0, points = 0, lines = 0;
    if (!in.number(hasMesh) || !in.text(r.error, 1 << 16) || !in.number(points) || !in.number(lines))
        return false;
    r.droppedPoints = points;
    r.droppedLines = lines;
    std::uint64_t refused = 0;
    if (!in.number(refused) || refused > 1000)
        return false;
    r.refusedFiles.resize(refused);
    for (std::string& file : r.refusedFiles)
        if (!in.text(file, 1 << 16))
            return false;
    if (!hasMesh)
        return true;
    SourceMesh m;
    std::uint64_t objects = 0;
    // The points fill the first half of the bar and the triangles the second: halfway through the
    // triangles it shows 0.5 + 0.25 = 0.75.
    const auto receiving = [&](double from) {
        return [&progress, from](double share) {
            if (progress)
                progress(ImportStep::Receiving, from + share / 2);
        };
    };
    // importMesh drops objects without triangles, so an honest child never sends more objects than
    // triangles.
    if (!readArray(in, m.points, most, receiving(0)) || !readArray(in, m.triangles, most, receiving(0.5)) ||
        !in.number(objects) ||
        objects > m.triangles.size() + 1)
        return false;
    m.objects.resize(objects);
    std::uint64_t previous = 0;
    for (SourceMesh::Object& o : m.objects) {
        std::uint64_t first = 0;
        // Objects are runs of triangles in order, each within the list.
        if (!in.text(o.name, 1 << 16) || !in.number(first) || first < previous || first > m.triangles.size())
            return false;
        o.firstTriangle = previous = first;
    }
    // Every corner names a vertex sent.
    for (const auto& triangle : m.triangles)
        for (const std::uint32_t v : triangle)
            if (v >= m.points.size())
                return false;
    // Set last, so a mesh is present only when all its indices have been checked.
    r.mesh = std::move(m);
    return true;
}

std::string outOfMemory(const ImportLimits& limits)
{
    if (limits.memoryBytes == 0)
        return "the import library ran out of memory";
    // When this process's own limit is the tighter one, raising --memory-limit would not help, so
    // the message names ulimit instead.
    const std::optional<std::uint64_t> own = addressSpaceLimit();
    return "the import library ran out of memory (its limit is " + megabytes(limits.memoryBytes) +
           (own && *own <= limits.memoryBytes ? ", all this process may have; ulimit -v gives it more)"
                                              : "; --memory-limit gives it more)");
}

// What became of a child that gave no answer, from how it ended and what it said.
std::string whatHappened(int status, const std::string& errors)
{
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const std::size_t check = errors.find("ai_assert failure in ");
        // An abort is blamed on a failed check only when the library's message was among the
        // errors kept. The 21 skipped characters are the searched phrase itself; the example below
        // yields "TriangulateProcess.cpp". A path without a slash stays whole, as npos + 1 is 0.
        if (signal == SIGABRT && check != std::string::npos) {
            // "ai_assert failure in ./code/PostProcessing/TriangulateProcess.cpp(238): ..."
            std::string where = errors.substr(check + 21);
            where = where.substr(0, where.find('('));
            where = where.substr(where.find_last_of('/') + 1);
            return "the import library failed one of its own checks (in " + where +
                   ") and stopped; the file is likely damaged";
        }
        // A kill by importIsolated itself does not get here: it reports that case before asking
        // this function.
        if (signal == SIGKILL)
            return "the import library was stopped by the system, most likely out of memory";
        return std::string("the import library ") + (signal == SIGABRT ? "aborted" : "crashed") + " on this file (" +
               ::strsignal(signal) + ")";
    }
    return "the import library ended without an answer";
}

} // namespace

ImportLimits defaultImportLimits(std::uint64_t fileSize)
{
    ImportLimits limits;
    // Whole steps of 4 MB count: a file of 102 MB gets 10 + 25 = 35 s.
    limits.time = std::chrono::seconds(10 + fileSize / (std::uint64_t{4} << 20));
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0)
        limits.memoryBytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
    // Within what this process may have itself (ulimit -v): a limit above it
    // could not be set, and a message would name one that was not in force.
    if (const std::optional<std::uint64_t> own = addressSpaceLimit())
        limits.memoryBytes = limits.memoryBytes != 0 ? std::min(limits.memoryBytes, *own) : *own;
    return limits;
}

std::optional<std::uint64_t> addressSpaceLimit()
{
    rlimit limit{};
    // The hard limit is the one that counts, since a process may raise its soft limit up to it. A
    // failed query is treated as no limit.
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_max == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_max);
}

std::uint64_t leastMemoryLimit()
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(TESSARO_ADDRESS_SANITIZER)
    // The child starts as a copy of this process (its address space now),
    // then needs a thread's stack.
    unsigned long long pages = 0;
    // The first number in statm is the whole address space in pages, the same measure that
    // RLIMIT_AS restricts. If it cannot be read, only the 16 MB margin remains.
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGE_SIZE)) + (std::uint64_t{16} << 20);
#else
    return 0; // no limit is set under the sanitizer
#endif
}

ImportResult importIsolated(const std::string& path, Format format, const ImportLimits& limits,
                            const ImportProgress& progress)
{
    ImportResult result;
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return result.error = std::string("cannot start the import: ") + std::strerror(errno), result;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result.error = std::string("cannot start the import: ") + std::strerror(errno), result;
    }
    std::fflush(nullptr); // nothing buffered is written twice
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        ::close(err[0]);
        runChild(out[1], err[1], path, format, limits, parent);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The converter's copies of the write ends are closed by now. With one left open, a read would
    // never meet the end of file after the child's death.
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return result.error = std::string("cannot start the import: ") + std::strerror(errno), result;
    }

    // A time of zero means no limit.
    const Clock::time_point deadline = limits.time.count() > 0 ? Clock::now() + limits.time : Clock::time_point::max();
    // The last step heard of is told again while the child is silent, so a
    // bar can show that time goes on.
    ImportStep step = ImportStep::Reading;
    double share = 0;
    const ImportProgress tell = [&](ImportStep s, double done) {
        step = s;
        share = done;
        if (progress)
            progress(s, done);
    };
    ChildStream in(out[0], err[0], deadline, [&] {
        if (progress)
            progress(step, share);
    });
    bool answered = false, noMemory = false;
    try {
        for (char tag = 0; !answered && !noMemory && in.readExact(&tag, 1);) {
            if (tag == kProgress) {
                ImportStep told = ImportStep::Reading;
                double done = 0;
                // The step is checked before it is passed on as an enum value. Cast to unsigned, a
                // negative one becomes huge and fails the same test.
                if (!in.readExact(&told, sizeof told) || !in.readExact(&done, sizeof done) ||
                    static_cast<unsigned>(told) > static_cast<unsigned>(ImportStep::Receiving))
                    break;
                tell(told, done);
            } else if (tag == kOutOfMemory) {
                noMemory = true;
            } else if (tag == kResult) {
                answered = readResult(in, limits, result, tell);
            } else {
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        answered = false;
        noMemory = true;
    }
    // Out of time, or an answer that makes no sense: the child may be running still.
    const bool stopped = !answered && !noMemory && !in.ended();
    // The waitpid below has no time limit of its own, so a child that ran out of time must be
    // killed first.
    if (stopped)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    in.drainErrors();
    ::close(out[0]);
    ::close(err[0]);

    if (answered) {
        // The library may catch the failed allocation itself and return it as an ordinary error
        // text, which gets the same advice as the tag.
        if (!result.mesh && result.error.find("bad_alloc") != std::string::npos)
            result.error = outOfMemory(limits);
        return result;
    }
    // Clears whatever a broken-off answer left behind. The order of the cases matters: a timeout
    // also sets stopped, so it is tested first.
    result = ImportResult{};
    if (noMemory)
        result.error = outOfMemory(limits);
    else if (in.timedOut())
        result.error = "the import library stopped answering after " + std::to_string(limits.time.count()) +
                       " s (--time-limit gives it longer)";
    else if (stopped)
        result.error = "the import library gave an answer that could not be read";
    else
        result.error = whatHappened(status, in.errors());
    return result;
}

} // namespace convert
