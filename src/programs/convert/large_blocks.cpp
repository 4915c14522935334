// The converter's work is a few arrays of tens or hundreds of megabytes, each
// filled once and freed a step later. Left to the defaults, each is faulted in
// 4 KB at a time: over half of a conversion's time. Here each block of 4 MB or
// more is a mapping of its own that asks for huge pages where the kernel
// offers them on request (transparent huge pages in "madvise" mode) and goes
// back to the system when freed, so one step's tables never add to a later
// step's peak; smaller blocks stay in the heap for the next.

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

void* allocate(std::size_t size)
{
    for (;;) {
        if (void* p = std::malloc(size ? size : 1)) {
            if (size >= 2 * kHugePage) {
                // A block this large is a mapping of its own, which the kernel
                // starts on a huge page: from that start, the block's header
                // page included, to the last whole huge page.
                const auto first = reinterpret_cast<std::uintptr_t>(p) & ~(kHugePage - 1);
                const auto last = (reinterpret_cast<std::uintptr_t>(p) + size) & ~(kHugePage - 1);
                if (last > first)
                    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
            }
            return p;
        }
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void mapLargeBlocks()
{
#if defined(__GLIBC__)
    // A fixed threshold: the library would raise its own as mapped blocks are
    // freed, and put later large ones in the heap, resident once freed. The
    // heap is trimmed only past 1 GB free at its top.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}
