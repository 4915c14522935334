/*
 * Passes batches of records from one producing thread to several workers through a ring of slots.
 * The producer fills the current slot without locking and publishes it when full or when settling;
 * each worker keeps its own count of batches drawn and follows the shared `published_`. A slot is
 * reused only after its `pending` count is back to zero. Records may be put only after start() has
 * returned true.
 */
#include "threads/drawing_pool.h"

#include <algorithm>
#include <system_error>

namespace drawing {

DrawingPool::~DrawingPool()
{
    if (running())
        settle();
    stop();
}

bool DrawingPool::start(std::vector<Worker> workers)
{
    slots_.resize(kSlots);
    for (Slot& slot : slots_)
        slot.records.resize(kBatchRecords);
    workers_ = static_cast<int>(workers.size());
    try {
        for (Worker& worker : workers)
            threads_.emplace_back([this, worker = std::move(worker)] { run(worker); });
    } catch (const std::exception&) {
        // Workers already started find nothing published and leave, so they can be joined;
        // clearing `quit_` afterwards allows another start().
        stop();
        quit_ = false;
        return false;
    }
    cursor_ = slots_[0].records.data();
    limit_ = cursor_ + kBatchRecords;
    return true;
}

void DrawingPool::stop()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
}

void DrawingPool::publish()
{
    Slot& slot = slots_[current_];
    // Written without the lock: no worker looks at this slot until `published_` grows under the
    // mutex below.
    slot.used = static_cast<std::size_t>(cursor_ - slot.records.data());
    if (slot.used == 0)
        return;
    {
        std::lock_guard lock(mutex_);
        slot.pending = workers_;
        ++published_;
    }
    work_.notify_all();
    // Moves in step with `published_`, as empty batches advance neither; batch n therefore lies in
    // slot n % kSlots, where run() looks for it.
    current_ = (current_ + 1) % kSlots;
    Slot& next = slots_[current_];
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return next.pending == 0; });
    cursor_ = next.records.data();
    limit_ = cursor_ + kBatchRecords;
}

void DrawingPool::settle()
{
    if (!running())
        return;
    // Hands over the partly filled batch, which would otherwise wait for more records.
    publish();
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] {
        return std::all_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.pending == 0; });
    });
}

void DrawingPool::run(const Worker& worker)
{
    std::uint64_t next = 0;
    for (;;) {
        Slot* slot = nullptr;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [&] { return quit_ || published_ > next; });
            // Tested instead of `quit_`, so batches already published are still drawn after a
            // stop.
            if (published_ <= next)
                return;
            slot = &slots_[next % kSlots];
        }
        // Drawn outside the lock so workers overlap; the nonzero `pending` keeps the producer out
        // of the slot.
        worker(slot->records.data(), slot->used);
        {
            std::lock_guard lock(mutex_);
            if (--slot->pending == 0)
                freed_.notify_all();
        }
        ++next;
    }
}

} // namespace drawing
