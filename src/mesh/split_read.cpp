#include "mesh/split_read.h"

#include "mesh/split_balance.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace mesh {

namespace {

// Where a later part may begin: the first line from `from` on that starts
// with the header tag right after a line feed and ends within a few hundred
// bytes (or at the file's end), so that both threads see it as the same whole
// item. Looks no further than a few megabytes.
std::optional<std::uint64_t> findSplit(const FileSource& file, std::uint64_t from)
{
    constexpr std::size_t kWindow = std::size_t{1} << 16, kShortLine = 256, kKept = kShortLine + 8;
    constexpr std::uint64_t kSearch = std::uint64_t{4} << 20;
    FileSource window;
    if (!window.share(file, from))
        return std::nullopt;
    std::vector<char> buffer(kWindow);
    std::uint64_t base = from; // the file offset of buffer[0]
    std::size_t have = 0;
    bool atEnd = false;
    while (base - from < kSearch) {
        const std::size_t got = window.read(buffer.data() + have, kWindow - have);
        atEnd = got == 0;
        have += got;
        const char* const data = buffer.data();
        for (std::size_t at = 0;;) {
            const auto* feed = static_cast<const char*>(std::memchr(data + at, '\n', have - at));
            if (!feed)
                break;
            const std::size_t start = static_cast<std::size_t>(feed - data) + 1;
            const std::size_t ahead = std::min(kShortLine, have - start);
            if (ahead < kShortLine && !atEnd)
                break; // judged once more bytes are in
            at = start;
            if (ahead < kHeaderTag.size() || std::memcmp(data + start, kHeaderTag.data(), kHeaderTag.size()) != 0)
                continue;
            const std::string_view line(data + start, ahead);
            if (ahead < kShortLine || line.find_first_of("\r\n") != std::string_view::npos)
                return base + start;
        }
        if (atEnd)
            return std::nullopt;
        const std::size_t kept = std::min(have, kKept);
        std::memmove(buffer.data(), buffer.data() + have - kept, kept);
        base += have - kept;
        have = kept;
    }
    return std::nullopt;
}

} // namespace

// The later part of a split read, read on its own thread into its own sink
// and vertex table, from the header at the split to the file's end.
class LaterRead {
public:
    LaterRead(const FileSource& file, std::uint64_t offset, std::size_t capacity, std::unique_ptr<MeshSink> sink,
              bool ahead, const MeshGroupReader::ParseAheadSettings& parse)
        : sink_(std::move(sink)), table_(capacity), ahead_(ahead), parse_(parse)
    {
        if (!source_.share(file, offset))
            throw SourceError{"no file descriptor"};
        thread_ = std::thread([this] { run(); });
    }
    ~LaterRead()
    {
        cancel_ = true;
        thread_.join();
    }
    LaterRead(const LaterRead&) = delete;
    LaterRead& operator=(const LaterRead&) = delete;

    // Waits at most `wait`; true once the later part's read has ended.
    bool ended(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex_);
        return doneSignal_.wait_for(lock, wait, [this] { return done_; });
    }
    // Once ended: whether it read to the end without a fault and may be joined.
    bool complete() const { return complete_; }
    // Once ended: how long its read took.
    double readMs() const { return readMs_; }
    MeshSink& sink() { return *sink_; }

private:
    void run()
    {
        const auto started = std::chrono::steady_clock::now();
        bool complete = false;
        try {
            MeshGroupReader reader(table_.capacity() > 0 ? &table_ : nullptr);
            reader.setSplit(0);
            reader.setReadAhead(ahead_ ? MeshGroupReader::ReadAhead::Always : MeshGroupReader::ReadAhead::Never);
            reader.setParseAhead(parse_.use, parse_.stretch, parse_.mostWorkers);
            reader.setStopCheck([this] { return cancel_.load(std::memory_order_relaxed) || sink_->abandoned(); });
            complete = !reader.readFile(source_, {}, *sink_) && !sink_->abandoned();
        } catch (...) {
            // Whatever went wrong, the reading thread reads this part itself.
        }
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        std::lock_guard lock(mutex_);
        complete_ = complete;
        readMs_ = took.count();
        done_ = true;
        doneSignal_.notify_all();
    }

    FileSource source_;
    std::unique_ptr<MeshSink> sink_;
    VertexTable table_;
    const bool ahead_;
    const MeshGroupReader::ParseAheadSettings parse_;
    std::atomic<bool> cancel_ = false;
    std::mutex mutex_;
    std::condition_variable doneSignal_;
    bool done_ = false;
    bool complete_ = false;
    double readMs_ = 0;
    std::thread thread_;
};

std::unique_ptr<TwoPartRead> TwoPartRead::start(const FileSource& file, const std::string& path, MeshSink& sink,
                                                const SplitSettings& settings)
{
    const auto started = std::chrono::steady_clock::now();
    if (settings.minimumSize == 0 || file.size() < settings.minimumSize)
        return nullptr;
    std::uint64_t from = settings.searchFrom;
    if (from == MeshGroupReader::kFromMiddle)
        from = settings.balance ? static_cast<std::uint64_t>(settings.balance->firstShare(path, file.size()) *
                                                             static_cast<double>(file.size()))
                                : file.size() / 2;
    const std::optional<std::uint64_t> split = findSplit(file, from);
    if (!split)
        return nullptr;
    std::unique_ptr<TwoPartRead> read(new TwoPartRead);
    try {
        std::unique_ptr<MeshSink> laterSink = sink.laterPart();
        if (!laterSink)
            return nullptr;
        read->later_ =
            std::make_unique<LaterRead>(file, *split, settings.tableCapacity, std::move(laterSink), settings.readAhead,
                                        settings.parseAhead);
    } catch (...) {
        return nullptr; // no memory, thread or descriptor to be had: one thread reads it all
    }
    LaterRead& later = *read->later_;
    read->handoff_ = {*split, [&later, &sink, settings, path, size = file.size(), split = *split, started] {
                          using namespace std::chrono_literals;
                          const std::chrono::duration<double, std::milli> reached =
                              std::chrono::steady_clock::now() - started;
                          while (!later.ended(30ms))
                              if (settings.stopCheck && settings.stopCheck())
                                  throw ReadStopped{};
                          if (!later.complete())
                              return false;
                          sink.joinLater(later.sink());
                          if (settings.balance)
                              settings.balance->learn(path, size,
                                                      static_cast<double>(split) / static_cast<double>(size),
                                                      reached.count(), later.readMs());
                          return true;
                      }};
    return read;
}

TwoPartRead::~TwoPartRead() = default;

} // namespace mesh
