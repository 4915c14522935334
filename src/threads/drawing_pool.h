// Drawing threads fed in batches of records, in the order given.
//
// The contract:
// - Every worker is handed every batch, in the order the records were put,
//   on a thread of its own: what a worker writes (its pictures, its copy of
//   the table of mapped vertices) has that one writer.
// - put() blocks only when every slot is still being drawn; settle() returns
//   once every record put so far has been drawn by every worker; the
//   destructor settles, then ends the threads.
// - start() either starts every worker's thread or, when the system has no
//   thread to give, starts none and says so: the caller then draws itself.
#pragma once

#include <bit>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace drawing {

// One thing to draw, in 16 bytes: an edge between two table entries, a table
// entry's vertex, or a point. Entries are below 2^30, so the first word's two
// top bits can say which kind a record is.
struct Record {
    static constexpr std::uint32_t kEntry = 0x80000000u; // fills a table entry
    static constexpr std::uint32_t kPoint = 0x40000000u; // plots a point
    static constexpr std::size_t kEntries = std::size_t{1} << 30;

    std::uint32_t word[4];

    static Record edge(std::size_t a, std::size_t b)
    {
        return {{static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), 0, 0}};
    }
    static Record entry(std::size_t entry, float x, float y, float z)
    {
        return {{kEntry | static_cast<std::uint32_t>(entry), bits(x), bits(y), bits(z)}};
    }
    static Record point(float x, float y, float z) { return {{kPoint, bits(x), bits(y), bits(z)}}; }

    bool isEntry() const { return (word[0] & kEntry) != 0; }
    bool isPoint() const { return (word[0] & (kEntry | kPoint)) == kPoint; }
    std::uint32_t entryIndex() const { return word[0] & ~kEntry; }
    float x() const { return std::bit_cast<float>(word[1]); }
    float y() const { return std::bit_cast<float>(word[2]); }
    float z() const { return std::bit_cast<float>(word[3]); }

private:
    static std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
};

class DrawingPool {
public:
    // Draws a batch; called on its worker's thread only.
    using Worker = std::function<void(const Record* records, std::size_t count)>;

    DrawingPool() = default;
    ~DrawingPool();
    DrawingPool(const DrawingPool&) = delete;
    DrawingPool& operator=(const DrawingPool&) = delete;

    bool start(std::vector<Worker> workers);
    bool running() const { return !threads_.empty(); }

    void put(const Record& record)
    {
        *cursor_++ = record;
        if (cursor_ == limit_)
            publish();
    }
    void settle();

private:
    static constexpr std::size_t kBatchRecords = 8192;
    static constexpr std::size_t kSlots = 4;

    struct Slot {
        std::vector<Record> records;
        std::size_t used = 0;
        int pending = 0; // workers yet to draw it
    };

    void publish();
    void run(const Worker& worker);
    void stop();

    std::vector<Slot> slots_;
    std::size_t current_ = 0;
    Record* cursor_ = nullptr; // the next record of the current slot
    Record* limit_ = nullptr;
    int workers_ = 0;
    std::mutex mutex_;
    std::condition_variable work_, freed_;
    std::uint64_t published_ = 0; // batches handed over so far
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

} // namespace drawing
