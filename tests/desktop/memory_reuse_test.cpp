#include "desktop/memory_reuse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// The sanitizers bring allocators of their own, which these settings do not reach.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSARO_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TESSARO_OWN_ALLOCATOR 1
#endif
#endif

namespace {

// A command's few megabytes must come from the heap and stay there once freed,
// or every command faults them in again page by page.
TEST(MemoryReuse, FreedBlocksOfAFewMegabytesStayInTheProcess)
{
#if !defined(__GLIBC__) || defined(TESSARO_OWN_ALLOCATOR)
    GTEST_SKIP() << "only the GNU C library's allocator is tuned";
#else
    mallopt(M_MMAP_THRESHOLD, 128 * 1024); // the library's default, without its own adjustments
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    keepFreedMemoryForReuse();
    // Free space the tests before left at the heap's top would count towards the trim.
    malloc_trim(0);
    const std::size_t size = std::size_t{4} << 20;
    const std::size_t mappedBefore = mallinfo2().hblks;
    auto* block = static_cast<char*>(std::malloc(size));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, size);
    static char* volatile seen;
    seen = block;
    const struct mallinfo2 during = mallinfo2();
    std::free(seen);
    EXPECT_EQ(during.hblks, mappedBefore) << "the block was mapped on its own";
    EXPECT_EQ(mallinfo2().arena, during.arena) << "the heap gave the block back";
#endif
}

} // namespace
