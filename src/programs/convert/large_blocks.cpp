// The converter's work is a few arrays of tens or hundreds of megabytes, each
// filled once and freed a step later. Left to the defaults, each is faulted in
// 4 KB at a time, and on a virtual machine 512 faults of 4 KB take many times
// as long as one of 2 MB. Here each block of a megabyte or more is a mapping of its
// own, made of huge pages where the kernel offers them on request
// (transparent huge pages in "madvise" mode), and goes back to the system
// when freed, so one step's tables never add to a later step's peak; smaller
// blocks stay in the heap for the next.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// What the C library adds to a block it maps on its own: its header, rounded.
constexpr std::size_t kMappedHeader = 32;
#if defined(MADV_COLLAPSE)
constexpr int kCollapse = MADV_COLLAPSE;
#else
constexpr int kCollapse = 25; // Linux 6.1 on; refused as unknown before
#endif

// For the block at `at` of `size` bytes that the library mapped on its own.
void adviseHugePages(std::uintptr_t at, std::size_t size)
{
    constexpr std::uintptr_t kMask = kHugePage - 1;
    if ((at & kMask) < 4096) { // the mapping starts on a huge page, as the kernel places large ones
        void* mapping = reinterpret_cast<void*>(at & ~kMask);
        ::madvise(mapping, size + kMappedHeader, MADV_HUGEPAGE);
        // The library wrote its header before the advice, in a 4 KB page that
        // would keep the rest of that huge page to 4 KB faults: made one huge
        // page now, where the kernel can.
        ::madvise(mapping, kHugePage, kCollapse);
        return;
    }
    // Elsewhere only the whole huge pages inside the block: the rest is another's.
    const std::uintptr_t first = (at + kMask) & ~kMask, last = (at + size) & ~kMask;
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void* allocate(std::size_t size)
{
    // A block of half a huge page or more is asked for as whole huge pages,
    // less the library's header, so that the mapping made for it is huge
    // pages to its end.
    const bool large = size >= kHugePage / 2 && size <= SIZE_MAX / 2;
    const std::size_t asked =
        large ? ((size + kMappedHeader + kHugePage - 1) & ~(kHugePage - 1)) - kMappedHeader : (size ? size : 1);
    for (;;) {
        if (void* p = std::malloc(asked)) {
            if (large)
                adviseHugePages(reinterpret_cast<std::uintptr_t>(p), asked);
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
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}
