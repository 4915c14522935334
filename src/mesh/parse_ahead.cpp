/*
 * Parses a mesh file ahead on worker threads and replays the result in file order on the reading
 * thread. The range is cut into stretches; a worker claims the next index, finds the first header
 * there and parses its groups into a slot of a ring. The reading thread asks takesOver whether a
 * stretch begins exactly at its offset, then replay hands the groups to the sink and goes on from
 * stretch to stretch. mutex_ and changed_ guard the counters and slot flags; a slot's groups are
 * the worker's until done is set, then the reading thread's until release.
 */
#include "mesh/parse_ahead.h"

#include "mesh/split_read.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace mesh {

void Stretch::clear()
{
    start = kNone;
    end = 0;
    lines = 0;
    atEnd = false;
    failed = false;
    groups.clear();
    vertices.clear();
    numbers.clear();
    bytes = 0;
}

namespace {

// The bytes the header search read already, then the rest of the file.
class HeadThenSource : public ByteSource {
public:
    // The head bytes are not copied, so the window must stay unchanged while this source is read.
    // A read at the seam returns just what is left of the head, and the next one goes to the file.
    HeadThenSource(const char* head, std::size_t size, ByteSource& rest) : head_(head), left_(size), rest_(rest) {}
    std::size_t read(char* into, std::size_t size) override
    {
        if (left_ == 0)
            return rest_.read(into, size);
        const std::size_t n = std::min(size, left_);
        std::memcpy(into, head_, n);
        head_ += n;
        left_ -= n;
        return n;
    }

private:
    const char* head_;
    std::size_t left_;
    ByteSource& rest_;
};

// A worker's file, which stops being read once the read it serves has ended.
class CancellableSource : public ByteSource {
public:
    CancellableSource(ByteSource& source, const std::atomic<bool>& cancel) : source_(source), cancel_(cancel) {}
    std::size_t read(char* into, std::size_t size) override
    {
        // Relaxed order is enough, as no other data is read on the strength of this flag. The
        // throw ends in fill, which marks the stretch failed.
        if (cancel_.load(std::memory_order_relaxed))
            throw SourceError{"the read has ended"};
        return source_.read(into, size);
    }

private:
    ByteSource& source_;
    const std::atomic<bool>& cancel_;
};

constexpr std::size_t kSearchPiece = std::size_t{16} << 10;

} // namespace

std::unique_ptr<ParseAhead> ParseAhead::start(const FileSource& file, const Settings& settings)
{
    if (settings.end <= settings.stretch || settings.workers < 1 || settings.stretch == 0)
        return nullptr;
    std::unique_ptr<ParseAhead> ahead;
    try {
        ahead.reset(new ParseAhead(file, settings));
        for (int i = 0; i < settings.workers; ++i) {
            // A table mode's counts and vertex numbers are 16-bit: a table
            // past them holds nothing a worker reads, and checks nothing more.
            constexpr std::size_t kNumbered = std::size_t{INT16_MAX} + 1;
            auto worker = std::make_unique<Worker>(std::min(settings.tableCapacity, kNumbered), kSearchPiece);
            if (!worker->file.share(file, file.position()))
                break;
            ahead->workers_.push_back(std::move(worker));
        }
        if (ahead->workers_.empty())
            return nullptr;
        // Threads start once workers_ is complete. They hold raw pointers, which stay valid
        // because each Worker has its own allocation and the destructor joins before the members
        // go.
        for (auto& worker : ahead->workers_)
            ahead->threads_.emplace_back([raw = ahead.get(), w = worker.get()] { raw->work(*w); });
    } catch (...) {
        // Fewer threads than asked still read ahead; none, and the reading thread reads alone.
        if (!ahead || ahead->threads_.empty())
            return nullptr;
    }
    return ahead;
}

// count_ rounds up: an end of 250 with a stretch of 100 gives 3. Stretch offsets count from base_,
// not from the start of the file.
ParseAhead::ParseAhead(const FileSource& file, const Settings& settings)
    : mode_(settings.mode), base_(file.position()), stretch_(settings.stretch),
      end_(settings.end), count_((settings.end + settings.stretch - 1) / settings.stretch), block_(settings.block),
      slots_(static_cast<std::size_t>(settings.workers) + 2)
{
}

ParseAhead::~ParseAhead()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so a worker that has just tested its wait condition cannot miss the
        // wake-up that follows.
        cancel_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void ParseAhead::work(Worker& worker)
{
    for (;;) {
        std::uint64_t index;
        Slot* slot;
        {
            std::unique_lock lock(mutex_);
            if (cancel_ || taken_ >= count_)
                return;
            // The index is claimed before its slot is free. With 6 slots and released_ at 3, index
            // 8 may go ahead, while 9 shares a slot with stretch 3 and waits until released_ is 4.
            index = taken_++;
            slot = &slots_[index % slots_.size()];
            // A stretch passed over is released while its worker may still be at it.
            changed_.wait(lock, [&] { return cancel_ || (index < released_ + slots_.size() && slot->done); });
            if (cancel_)
                return;
            // Index and flags change together under the lock, so waitFor cannot take the previous
            // stretch's flags for this one's.
            slot->index = index;
            slot->started = slot->done = false;
        }
        fill(index, *slot, worker);
    }
}

// The first header of stretch `index`, then its groups.
void ParseAhead::fill(std::uint64_t index, Slot& slot, Worker& worker)
{
    FileSource& file = worker.file;
    std::vector<char>& window = worker.window;
    Stretch& stretch = slot.stretch;
    stretch.clear();
    const std::uint64_t from = index * stretch_, limit = std::min(from + stretch_, end_);
    const auto publish = [&](bool done) {
        {
            std::lock_guard lock(mutex_);
            slot.started = true;
            slot.done = done;
        }
        changed_.notify_all();
    };
    std::size_t headAt = 0, have = 0;
    try {
        // window[0] is the byte before the offset `at`, so a header's line feed is in view.
        std::uint64_t at = from - 1;
        // The index must be at least 1, since the byte before the stretch is read too; it decides
        // whether a tag right at `from` begins a line.
        file.seek(base_ + at);
        for (bool found = false; !found;) {
            const std::size_t got = file.read(window.data() + have, window.size() - have);
            const bool atEnd = got == 0;
            have += got;
            // The last byte is carried into the next piece, as it may be the line feed in front of
            // a header there.
            std::size_t keepFrom = have - std::min<std::size_t>(have, 1);
            for (std::size_t p = 1; p < have;) {
                const auto* g = static_cast<const char*>(std::memchr(window.data() + p, kHeaderTag[0], have - p));
                if (!g)
                    break;
                const auto i = static_cast<std::size_t>(g - window.data());
                // A header at or past the limit is left to a later stretch; start stays kNone,
                // which tells takesOver to pass over this one.
                if (at + i >= limit)
                    return publish(true);
                if (window[i - 1] == '\n') {
                    if (i + kHeaderTag.size() > have) {
                        // The piece ends inside a possible tag, so it is kept with its line feed
                        // and compared again when more bytes have come.
                        keepFrom = i - 1;
                        break;
                    }
                    if (std::memcmp(g, kHeaderTag.data(), kHeaderTag.size()) == 0) {
                        stretch.start = at + i;
                        headAt = i;
                        found = true;
                        break;
                    }
                }
                p = i + 1;
            }
            if (found)
                break;
            // The search runs one tag length past the limit, so that a header starting just below
            // it is seen whole.
            if (atEnd || at + have >= limit + kHeaderTag.size())
                return publish(true);
            const std::size_t kept = have - keepFrom;
            std::memmove(window.data(), window.data() + keepFrom, kept);
            // `at` stays the offset of window[0]: from 999, with 16384 bytes held and one kept, it
            // becomes 17382.
            at += keepFrom;
            have = kept;
        }
    } catch (...) {
        return publish(true); // no header known: the reading thread reads over this stretch
    }
    // The start is settled now, so takesOver can decide while the groups are still being parsed.
    publish(false);
    try {
        CancellableSource rest(file, cancel_);
        HeadThenSource source(window.data() + headAt, have - headAt, rest);
        // Wireframe is parsed as Indexed because both deliver pairs of numbers; deliver looks up
        // the vertices for them at replay.
        readStretch(source, stretch.start, limit, mode_ == ReadMode::Wireframe ? ReadMode::Indexed : mode_,
                    worker.table, block_, stretch);
    } catch (...) {
        stretch.failed = true;
    }
    {
        std::lock_guard lock(mutex_);
        slot.done = true;
    }
    changed_.notify_all();
}

// The slot comes back unlocked and stays with this stretch until release(index). While waiting,
// stop runs about every 30 ms with the mutex free, so workers can still publish; an exception from
// it is the way out when the stretch is no longer wanted.
ParseAhead::Slot& ParseAhead::waitFor(std::uint64_t index, bool done, const std::function<void()>& stop)
{
    using namespace std::chrono_literals;
    std::unique_lock lock(mutex_);
    for (;;) {
        Slot& slot = slots_[index % slots_.size()];
        const auto ready = [&] { return slot.index == index && (done ? slot.done : slot.started); };
        if (changed_.wait_for(lock, 30ms, ready))
            return slot;
        lock.unlock();
        stop();
        lock.lock();
    }
}

void ParseAhead::release(std::uint64_t index)
{
    {
        std::lock_guard lock(mutex_);
        // Releasing an index frees the lower ones too, and max keeps the counter from going back.
        released_ = std::max(released_, index + 1);
    }
    changed_.notify_all();
}

// True leaves next_ at the stretch that starts at `offset`, ready for replay. With stretches of
// 100, next_ 1 and offset 250, a stretch 1 starting at 130 is passed over and a stretch 2 starting
// at 250 is taken; had that one started at 210, it would be passed over too and the answer be
// false, as 250 lies before stretch 3.
bool ParseAhead::takesOver(std::uint64_t offset, const StopCheck& stop)
{
    const std::function<void()> wait = [&] { stop(offset); };
    while (next_ < count_ && offset >= next_ * stretch_) {
        const std::uint64_t start = waitFor(next_, false, wait).stretch.start;
        if (start == offset)
            return true;
        if (start != Stretch::kNone && start > offset)
            return false; // this header is no stretch's: another may come before that one
        release(next_);
        ++next_;
    }
    return false;
}

void ParseAhead::deliver(const Stretch& stretch, std::size_t group, ReadMode mode, MeshSink& sink, VertexTable* table)
{
    // vertexEnd and numberEnd run on over the whole stretch, so a group begins where the one
    // before it ended. Points mode leaves `table` alone; the other modes need one.
    const Stretch::Group& g = stretch.groups[group];
    const std::size_t firstVertex = group == 0 ? 0 : stretch.groups[group - 1].vertexEnd;
    const std::size_t firstNumber = group == 0 ? 0 : stretch.groups[group - 1].numberEnd;
    const Vertex* vertices = stretch.vertices.data() + firstVertex;
    const std::size_t count = g.vertexEnd - firstVertex;
    if (mode == ReadMode::Points) {
        for (std::size_t i = 0; i < count; ++i)
            sink.vertex(vertices[i]);
        return;
    }
    VertexTable& entries = *table;
    for (std::size_t i = 0; i < count; ++i) {
        Vertex& entry = entries[i];
        entry = vertices[i];
        if (mode != ReadMode::Wireframe)
            sink.tableVertex(i, entry);
    }
    // The loops below stop on equality, so a group must hold a multiple of two numbers, or of
    // three in the default case.
    const std::uint16_t* n = stretch.numbers.data() + firstNumber;
    const std::uint16_t* const end = stretch.numbers.data() + g.numberEnd;
    switch (mode) {
    case ReadMode::Wireframe:
        for (; n != end; n += 2)
            sink.triangle(entries[n[0]], entries[n[1]]);
        break;
    case ReadMode::Indexed:
        for (; n != end; n += 2)
            sink.edge(n[0], n[1]);
        break;
    default:
        for (; n != end; n += 3)
            sink.fullTriangle(n[0], n[1], n[2]);
        break;
    }
}

// Starts with stretch next_, which must begin at `at`, as takesOver has found. The outcome is true
// when nothing is left to read, or false with the position from which the reading thread goes on.
ParseAhead::Outcome ParseAhead::replay(ReadPosition at, MeshSink& sink, VertexTable* table, const StopCheck& stop,
                                       const Handoff* handoff)
{
    std::uint64_t index = next_;
    ReadPosition position = at;
    const std::function<void()> check = [&] { stop(position.offset); };
    for (;;) {
        const Stretch& stretch = waitFor(index, true, check).stretch;
        // The stretch is the workers' again once released: what is needed of it is taken first.
        const auto giveUp = [&](ReadPosition from) {
            release(index);
            next_ = index + 1;
            return Outcome{false, from};
        };
        // Nothing of a failed stretch has reached the sink, so reading resumes at its first
        // header.
        if (stretch.failed)
            return giveUp(position);
        check();
        for (std::size_t i = 0; i < stretch.groups.size(); ++i) {
            const Stretch::Group& g = stretch.groups[i];
            GroupHeader header;
            header.text = g.text;
            header.ordinal = position.ordinal;
            header.line = position.linesBefore + g.line;
            header.offset = g.offset;
            if (sink.chooseMode(header) != mode_)
                return giveUp({g.offset, header.line - 1, position.ordinal});
            ++position.ordinal;
            header.vertexCount = g.vertexCount;
            header.triangleCount = g.triangleCount;
            sink.groupStarted(header);
            deliver(stretch, i, mode_, sink, table);
        }
        position.linesBefore += stretch.lines;
        ++replayed_;
        // Copied before the release, after which a worker may clear the stretch.
        const bool atEnd = stretch.atEnd;
        const std::uint64_t end = stretch.end;
        release(index);
        if (atEnd) {
            next_ = count_;
            return {true, {}};
        }
        position.offset = end;
        // The workers' part ends at this offset either way: next_ at count_ makes later takesOver
        // calls answer false.
        if (handoff && end == handoff->offset) {
            next_ = count_;
            if (handoff->take())
                return {true, {}};
            return {false, position};
        }
        // On into the stretch that begins where this one ended, as if the
        // reading thread had arrived there itself.
        next_ = index + 1;
        // A group may run on past whole stretches; takesOver skips those, so next_ can be more
        // than one ahead of index.
        if (!takesOver(end, stop))
            return {false, position};
        index = next_;
    }
}

} // namespace mesh
