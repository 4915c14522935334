#include "render/mapped_drawing.h"

#include <algorithm>
#include <system_error>

namespace {

// Below this many items a drawing is over before threads would pay for their
// start (measured: about 2.5 MB of a typical file).
constexpr std::size_t kThreadsAfterItems = 100000;

} // namespace

Threading defaultThreading(std::size_t pictures)
{
    const unsigned cores = std::thread::hardware_concurrency();
    // The caller's thread reads the file; the others draw.
    const std::size_t spare = cores > 1 ? cores - 1 : 0;
    return {static_cast<int>(std::min(spare, pictures)), kThreadsAfterItems};
}

MappedDrawing::MappedDrawing(std::vector<PictureTarget> targets, Shape shape, std::uint32_t colour,
                             Threading threading)
    : targets_(std::move(targets)), shape_(shape), colour_(colour), threading_(threading)
{
    threading_.threads = std::clamp(threading_.threads, 0, static_cast<int>(targets_.size()));
    if (threading_.threads > 0 && threading_.afterItems == 0)
        startThreads();
}

MappedDrawing::~MappedDrawing()
{
    settle();
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    work_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void MappedDrawing::drawNow(const MappedVertex& a, const MappedVertex& b)
{
    for (const PictureTarget& target : targets_)
        drawItem(target, a, b);
    if (threading_.threads > 0 && ++drawnHere_ >= threading_.afterItems)
        startThreads();
}

void MappedDrawing::drawItems(const PictureTarget& target, const MappedVertex* ends, std::size_t items) const
{
    for (std::size_t i = 0; i < items; ++i)
        drawItem(target, ends[2 * i], ends[2 * i + 1]);
}

void MappedDrawing::startThreads()
{
    slots_.resize(kSlots);
    for (Slot& slot : slots_)
        slot.ends.resize(2 * kBatchItems);
    const auto stride = static_cast<std::size_t>(threading_.threads);
    try {
        for (std::size_t i = 0; i < stride; ++i)
            workers_.emplace_back([this, i, stride] { work(i, stride); });
    } catch (const std::system_error&) {
        // No threads to be had: the drawing goes on here, as for a small file.
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        work_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
        workers_.clear();
        quit_ = false;
        threading_.threads = 0;
        return;
    }
    batching_ = true;
}

void MappedDrawing::publish()
{
    Slot& slot = slots_[current_];
    if (slot.items == 0)
        return;
    {
        std::lock_guard lock(mutex_);
        slot.pending = threading_.threads;
        ++published_;
    }
    work_.notify_all();
    current_ = (current_ + 1) % kSlots;
    Slot& next = slots_[current_];
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return next.pending == 0; });
    next.items = 0;
}

void MappedDrawing::settle()
{
    if (!batching_)
        return;
    publish();
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] {
        return std::all_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.pending == 0; });
    });
}

void MappedDrawing::work(std::size_t first, std::size_t stride)
{
    std::uint64_t next = 0;
    for (;;) {
        Slot* slot = nullptr;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [&] { return quit_ || published_ > next; });
            if (published_ <= next)
                return;
            slot = &slots_[next % kSlots];
        }
        for (std::size_t t = first; t < targets_.size(); t += stride)
            drawItems(targets_[t], slot->ends.data(), slot->items);
        {
            std::lock_guard lock(mutex_);
            if (--slot->pending == 0)
                freed_.notify_all();
        }
        ++next;
    }
}
