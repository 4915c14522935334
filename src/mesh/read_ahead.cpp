#include "mesh/read_ahead.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

namespace mesh {

std::unique_ptr<ReadAheadSource> ReadAheadSource::start(ByteSource& source, std::size_t blockSize)
{
    blockSize = std::max<std::size_t>(blockSize, 1);
    // Zeroed, so that no byte a reader looks at past the data is one never written.
    std::unique_ptr<char[], Free> memory(static_cast<char*>(std::calloc(kBlocks, kLentRoom + blockSize + kLentPad)));
    if (!memory)
        return nullptr;
    try {
        return std::unique_ptr<ReadAheadSource>(new ReadAheadSource(source, blockSize, std::move(memory)));
    } catch (const std::system_error&) {
        return nullptr; // no thread to be had
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ReadAheadSource::ReadAheadSource(ByteSource& source, std::size_t blockSize, std::unique_ptr<char[], Free> memory)
    : source_(source), blockSize_(blockSize), memory_(std::move(memory))
{
    for (std::size_t i = 0; i < kBlocks; ++i)
        slots_[i].bytes = memory_.get() + i * (kLentRoom + blockSize + kLentPad) + kLentRoom;
    thread_ = std::thread([this] { fill(); });
}

ReadAheadSource::~ReadAheadSource()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    freedOne_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void ReadAheadSource::fill()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        freedOne_.wait(lock, [this] { return stop_ || filled_ - givenBack_ < kBlocks; });
        if (stop_)
            return;
        // No slot from givenBack_ on is this one: it is the thread's alone until filled_ counts it.
        Slot& slot = slots_[filled_ % kBlocks];
        lock.unlock();
        readInto(slot);
        lock.lock();
        ++filled_;
        filledOne_.notify_one();
        if (slot.size == 0)
            return; // the end, or a fault: nothing more is read
    }
}

void ReadAheadSource::readInto(Slot& slot)
{
    slot.taken = 0;
    slot.fault = nullptr;
    try {
        slot.size = source_.read(slot.bytes, blockSize_);
    } catch (...) {
        slot.size = 0;
        slot.fault = std::current_exception();
    }
}

ReadAheadSource::Slot& ReadAheadSource::current(std::unique_lock<std::mutex>& lock)
{
    if (!alone_ && filled_ <= handed_ && handed_ > 0 && ++waits_ >= kWaitsBeforeAlone) {
        // The thread's last read, if one is under way, is the last it makes.
        stop_ = true;
        lock.unlock();
        freedOne_.notify_all();
        thread_.join();
        lock.lock();
        alone_ = true;
    } else if (filled_ > handed_) {
        waits_ = 0;
    }
    if (alone_ && filled_ == handed_) {
        // The reader holds at most the block it lent last, so this one is free.
        readInto(slots_[filled_ % kBlocks]);
        ++filled_;
    }
    filledOne_.wait(lock, [this] { return filled_ > handed_; });
    Slot& slot = slots_[handed_ % kBlocks];
    if (slot.fault)
        std::rethrow_exception(slot.fault);
    return slot;
}

void ReadAheadSource::giveBack(std::uint64_t upTo, std::unique_lock<std::mutex>&)
{
    if (upTo <= givenBack_)
        return;
    givenBack_ = upTo;
    freedOne_.notify_one();
}

std::size_t ReadAheadSource::read(char* into, std::size_t size)
{
    std::unique_lock lock(mutex_);
    giveBack(handed_, lock);
    Slot& slot = current(lock);
    const std::size_t n = std::min(size, slot.size - slot.taken);
    std::memcpy(into, slot.bytes + slot.taken, n);
    slot.taken += n;
    if (slot.size != 0 && slot.taken == slot.size) {
        ++handed_;
        giveBack(handed_, lock);
    }
    return n;
}

LentBlock ReadAheadSource::lend()
{
    std::unique_lock lock(mutex_);
    // The block lent last stays the caller's until the next lend after this one.
    if (handed_ > 0)
        giveBack(handed_ - 1, lock);
    Slot& slot = current(lock);
    if (slot.size == 0)
        return {};
    const LentBlock block{slot.bytes + slot.taken, slot.size - slot.taken};
    slot.taken = slot.size;
    ++handed_;
    return block;
}

} // namespace mesh
