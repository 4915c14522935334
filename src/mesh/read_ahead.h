// A source read on a thread of its own, a few blocks ahead of its reader.
//
// The kernel's copy of a file into memory is a sixth of a read's time; done
// here, it overlaps the reader's work on the blocks before. The blocks are
// lent in place (ByteSource::lend), so the bytes are copied once, as before.
// read() works too, copying out of the blocks, for callers that want it.
//
// A reader that keeps finding the next block unread (one that only counts
// lines goes faster than the kernel copies) gains nothing from the other
// thread and pays for handing blocks over: after kWaitsBeforeAlone such
// blocks in a row, the thread ends and the reader reads the rest itself.
//
// The source is read on the other thread, one read a block, until then: it
// must be one no other thread touches meanwhile (a file source of the
// reader's own), and its reads must do nothing a caller waits to see (a stop
// check, a progress count): those belong on the sources above this one.
#pragma once

#include "mesh/line_reader.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace mesh {

class ReadAheadSource : public ByteSource {
public:
    static constexpr std::size_t kBlocks = 4;
    static constexpr int kWaitsBeforeAlone = 3;

    // Starts the thread; null where no thread or memory is to be had, and
    // the source is to be read as it is.
    static std::unique_ptr<ReadAheadSource> start(ByteSource& source, std::size_t blockSize);
    ~ReadAheadSource() override;
    ReadAheadSource(const ReadAheadSource&) = delete;
    ReadAheadSource& operator=(const ReadAheadSource&) = delete;

    std::size_t read(char* into, std::size_t size) override;
    bool lends() const override { return true; }
    LentBlock lend() override;

private:
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    ReadAheadSource(ByteSource& source, std::size_t blockSize, std::unique_ptr<char[], Free> memory);

    struct Slot {
        char* bytes = nullptr; // kLentRoom after the slot's start
        std::size_t size = 0;  // 0: the source's end
        std::size_t taken = 0; // handed out already, by read() or lend()
        std::exception_ptr fault;
    };
    void fill();
    // One read of the source into `slot`; a fault is kept in it.
    void readInto(Slot& slot);
    // The slot whose bytes come next, once filled; rethrows its fault.
    Slot& current(std::unique_lock<std::mutex>& lock);
    void giveBack(std::uint64_t upTo, std::unique_lock<std::mutex>& lock);

    ByteSource& source_;
    const std::size_t blockSize_;
    std::unique_ptr<char[], Free> memory_;
    Slot slots_[kBlocks];
    std::mutex mutex_;
    std::condition_variable filledOne_, freedOne_;
    // Counted from the first block: filled by the thread, handed on whole
    // (the current one is slot `handed_ % kBlocks`) and given back.
    std::uint64_t filled_ = 0, handed_ = 0, givenBack_ = 0;
    bool stop_ = false;
    int waits_ = 0;     // blocks in a row the reader had to wait for
    bool alone_ = false; // the thread has ended; the reader reads for itself
    std::thread thread_;
};

} // namespace mesh
