// Groups parsed ahead on other threads, for a sink that reads every group
// in one mode that delivers its items (MeshSink::everyGroup): Points, or a
// table mode (Wireframe, Indexed, Triangles).
//
// The input past its first stretch is cut into stretches of a fixed size. A
// worker takes each stretch from its first line that begins with the header
// tag right after a line feed, reads it as the reader would read between
// groups there, and keeps what the sink would receive, up to the first header
// it meets between groups at or past the next stretch's start (or the end).
//
// The reading thread reads the first stretch itself. Arriving between groups
// at the first header of a stretch, it hands the sink what the workers kept,
// in file order, and goes on from where each stretch ended into the stretch
// that begins there. A stretch that met a fault, held too much, or ended where
// no stretch begins is read by the reading thread itself, from the place it
// has reached on: so faults, their lines, and what came before them are
// those of a read on one thread.
//
// Every call into the sink, and the stop check, stay on the reading thread.
// Memory: a few stretches' worth of kept groups, bounded whatever the input.
#pragma once

#include "mesh/line_reader.h"
#include "mesh/mesh_reader.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>

namespace mesh {

struct Handoff;

// A place between groups: a header's offset in the input, the lines before
// it and the headers found before it.
struct ReadPosition {
    std::uint64_t offset = 0;
    std::int64_t linesBefore = 0;
    std::int64_t ordinal = 0;
};

// Kept groups beyond this make the stretch the reading thread's own.
inline constexpr std::size_t kMaxStretchRecord = std::size_t{4} << 20;

// An array of plain values, grown without their being set, in pages of its
// own: room for a whole stretch's record is reserved once and only the pages
// written are ever backed, and given back when it goes. Grown on the heap,
// each move left its old block behind, resident, and the viewer's heap grew
// by 4.6 MB over twenty rounds of its commands.
template <typename T> class KeptArray {
public:
    static constexpr std::size_t kRoom = kMaxStretchRecord / sizeof(T);

    KeptArray() = default;
    ~KeptArray()
    {
        if (data_)
            ::munmap(data_, kRoom * sizeof(T));
    }
    KeptArray(const KeptArray&) = delete;
    KeptArray& operator=(const KeptArray&) = delete;
    // Room for `n` more at the end, to be written there.
    T* grow(std::size_t n)
    {
        if (!data_) {
            void* const pages = ::mmap(nullptr, kRoom * sizeof(T), PROT_READ | PROT_WRITE,
                                       MAP_PRIVATE | MAP_ANONYMOUS | kNoReserve, -1, 0);
            if (pages == MAP_FAILED)
                throw std::bad_alloc();
            data_ = static_cast<T*>(pages);
        }
        if (n > kRoom - size_)
            throw std::bad_alloc(); // beyond any stretch's record: the reader's check comes first
        T* const at = data_ + size_;
        size_ += n;
        return at;
    }
    void clear() { size_ = 0; }
    std::size_t size() const { return size_; }
    const T* data() const { return data_; }

private:
#if defined(MAP_NORESERVE)
    static constexpr int kNoReserve = MAP_NORESERVE;
#else
    static constexpr int kNoReserve = 0;
#endif
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

// What a worker kept of one stretch.
struct Stretch {
    struct Group {
        std::string text;
        std::int64_t line = 0; // within the stretch, from 1
        std::uint64_t offset = 0;
        std::int32_t vertexCount = 0, triangleCount = 0;
        std::size_t vertexEnd = 0, numberEnd = 0; // where its items end in the arrays
    };
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};

    std::uint64_t start = kNone; // its first header; kNone: the stretch holds none
    std::uint64_t end = 0;       // the header it stopped at, unless atEnd
    std::int64_t lines = 0;      // lines from start to end
    bool atEnd = false;          // read to the input's end
    bool failed = false;
    std::vector<Group> groups;
    KeptArray<Vertex> vertices;       // a table mode's entries, or the points
    // Two (or three, for Triangles) a triangle: vertex numbers are 16-bit.
    KeptArray<std::uint16_t> numbers;
    std::size_t bytes = 0;            // what all of it holds

    void clear();
};

// Defined with the reader: reads `source`, whose first byte is the header
// `start` bytes into the input, as the reader reads between groups, into
// `into`, up to the first header met between groups at or past `limit`.
// Throws whatever the reader's faults throw.
void readStretch(ByteSource& source, std::uint64_t start, std::uint64_t limit, ReadMode mode, VertexTable& table,
                 std::size_t block, Stretch& into);

class ParseAhead {
public:
    static constexpr std::uint64_t kStretch = std::uint64_t{256} << 10;

    struct Settings {
        ReadMode mode = ReadMode::Indexed; // Points, Wireframe, Indexed or Triangles
        std::size_t tableCapacity = 0;
        std::uint64_t stretch = kStretch;
        int workers = 1;
        std::uint64_t end = 0; // input offset where stretches end: the size, or a later part's start
        std::size_t block = 0; // each worker's reads; 0: the usual
    };

    // Starts the workers on `file` from its current position; null where
    // no thread or memory is to be had.
    static std::unique_ptr<ParseAhead> start(const FileSource& file, const Settings& settings);
    ~ParseAhead();
    ParseAhead(const ParseAhead&) = delete;
    ParseAhead& operator=(const ParseAhead&) = delete;

    // Below this offset no header begins a stretch still to come.
    std::uint64_t nextFrom() const { return next_ < count_ ? next_ * stretch_ : Stretch::kNone; }
    // The reader's stop check, told how far the read has come; it throws to
    // end the read.
    using StopCheck = std::function<void(std::uint64_t reached)>;

    // Whether the header met between groups at `offset` begins the next
    // stretch to come, so that replay() can take over from it. May wait for
    // a worker, asking `stop` meanwhile.
    bool takesOver(std::uint64_t offset, const StopCheck& stop);

    struct Outcome {
        bool finished = false; // the input was read to its end, or handed off
        ReadPosition resume;   // otherwise: where the reading thread reads on
    };
    // From `at`, which takesOver() accepted: hands the kept groups to the
    // sink, the table's entries filled as the reader fills them (a table
    // mode's; Points needs none). `stop` is asked before each stretch.
    Outcome replay(ReadPosition at, MeshSink& sink, VertexTable* table, const StopCheck& stop,
                   const Handoff* handoff);
    // Stretches handed to the sink so far.
    std::int64_t replayed() const { return replayed_; }

private:
    struct Slot {
        Stretch stretch;
        std::uint64_t index = 0; // the stretch it holds
        // Its first header is known; the worker is done with it (so, when
        // released too, another may take the slot).
        bool started = false, done = true;
    };

    // What a worker needs, all had before it starts: once a worker has
    // taken a stretch, nothing may keep it from filling the stretch's slot.
    struct Worker {
        Worker(std::size_t capacity, std::size_t window) : table(capacity), window(window) {}
        FileSource file;
        VertexTable table;
        std::vector<char> window;
    };

    ParseAhead(const FileSource& file, const Settings& settings);
    void work(Worker& worker);
    void fill(std::uint64_t index, Slot& slot, Worker& worker);
    Slot& waitFor(std::uint64_t index, bool done, const std::function<void()>& stop);
    void release(std::uint64_t index);
    static void deliver(const Stretch& stretch, std::size_t group, ReadMode mode, MeshSink& sink, VertexTable* table);

    const ReadMode mode_;
    const std::uint64_t base_, stretch_, end_, count_;
    const std::size_t block_;
    std::int64_t replayed_ = 0;
    std::uint64_t next_ = 1; // the next stretch the reading thread may take over at
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t taken_ = 1;    // the next stretch a worker takes
    std::uint64_t released_ = 1; // stretches before this are done with
    std::atomic<bool> cancel_ = false;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::thread> threads_;
};

} // namespace mesh
