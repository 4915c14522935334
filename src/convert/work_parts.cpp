#include "convert/work_parts.h"

#include "threads/usable_cpus.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace convert {

namespace {

// Threads kept from one round of parts to the next: starting seven threads
// costs about a quarter of a millisecond, and a conversion asks for parts
// some fifty times. One round at a time; a round asked for while one runs
// (from another thread, or from inside a part) is not the crew's.
//
// Never destroyed: its threads wait idle until the process ends. A forked
// child that exits has none of them, and destroying the crew there waited
// for ever on the parent's waiters, or crashed joining threads it never had.
class Crew {
public:
    // False, with nothing run, where the crew is not to be had.
    bool run(unsigned parts, PartCall call, void* context)
    {
        // A child forked from a process with a crew has none of its threads,
        // and may have its lock as another thread held it then.
        if (::getpid() != owner_)
            return false;
        std::unique_lock lock(mutex_);
        if (busy_)
            return false;
        while (threads_.size() + 1 < parts) {
            try {
                threads_.emplace_back(&Crew::work, this, static_cast<unsigned>(threads_.size()));
            } catch (const std::system_error&) {
                break; // the parts left run here
            }
        }
        const auto helpers = static_cast<unsigned>(std::min<std::size_t>(parts - 1, threads_.size()));
        busy_ = true;
        helpers_ = helpers;
        left_ = helpers;
        call_ = call;
        context_ = context;
        ++round_;
        lock.unlock();
        wake_.notify_all();
        for (unsigned part = helpers; part < parts; ++part)
            call(context, part);
        lock.lock();
        done_.wait(lock, [&] { return left_ == 0; });
        busy_ = false;
        return true;
    }

private:
    void work(unsigned index)
    {
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return round_ != seen; });
            seen = round_;
            if (index >= helpers_)
                continue; // not needed this round
            const PartCall call = call_;
            void* const context = context_;
            lock.unlock();
            call(context, index);
            lock.lock();
            if (--left_ == 0)
                done_.notify_one();
        }
    }

    const pid_t owner_ = ::getpid();
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    bool busy_ = false;
    std::uint64_t round_ = 0;
    unsigned helpers_ = 0, left_ = 0;
    PartCall call_ = nullptr;
    void* context_ = nullptr;
};

} // namespace

void runParts(unsigned parts, PartCall call, void* context)
{
    static Crew& crew = *new Crew;
    if (parts > 1 && crew.run(parts, call, context))
        return;
    std::vector<std::thread> threads;
    threads.reserve(parts);
    for (unsigned part = 0; part + 1 < parts; ++part) {
        try {
            threads.emplace_back(call, context, part);
        } catch (const std::system_error&) {
            call(context, part);
        }
    }
    if (parts > 0)
        call(context, parts - 1);
    for (std::thread& t : threads)
        t.join();
}

unsigned workParts()
{
    static const unsigned parts = std::clamp(usableCpus(), 1u, kMostParts);
    return parts;
}

void faultInParts(void* data, std::size_t bytes, unsigned parts)
{
#if defined(MADV_POPULATE_WRITE)
    constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
    constexpr int kPopulateWrite = 23; // Linux 5.14 on; refused as unknown before
#endif
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (end <= begin)
        return;
    const std::size_t pages = (end - begin) / page;
    onParts(parts, [&](unsigned part) {
        const std::uintptr_t from = begin + partBegin(pages, part, parts) * page;
        const std::uintptr_t to = begin + partBegin(pages, part + 1, parts) * page;
        if (to > from)
            ::madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite);
    });
}

} // namespace convert
