#include "desktop/memory_reuse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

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
// or every command faults them in again page by page. The settings hold for
// the whole process, so they are tried in a child of their own: the tests
// after this one run with the allocator as they found it.
TEST(MemoryReuse, FreedBlocksOfAFewMegabytesStayInTheProcess)
{
#if !defined(__GLIBC__) || defined(TESSARO_OWN_ALLOCATOR)
    GTEST_SKIP() << "only the GNU C library's allocator is tuned";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto trial = [] {
        keepFreedMemoryForReuse();
        const std::size_t size = std::size_t{4} << 20;
        const std::size_t mappedBefore = mallinfo2().hblks;
        auto* block = static_cast<char*>(std::malloc(size));
        if (!block)
            std::exit(3);
        std::memset(block, 1, size);
        static char* volatile seen;
        seen = block;
        const struct mallinfo2 during = mallinfo2();
        std::free(seen);
        if (during.hblks != mappedBefore) {
            std::fputs("the block was mapped on its own\n", stderr);
            std::exit(1);
        }
        if (mallinfo2().arena != during.arena) {
            std::fputs("the heap gave the block back\n", stderr);
            std::exit(2);
        }
        std::exit(0);
    };
    EXPECT_EXIT(trial(), ::testing::ExitedWithCode(0), "");
#endif
}

// Threads that all allocate at once share two arenas, however many cores
// the machine has: each arena keeps what was freed in it, so more arenas
// would keep more.
TEST(MemoryReuse, ThreadsShareTwoArenas)
{
#if !defined(__GLIBC__) || defined(TESSARO_OWN_ALLOCATOR)
    GTEST_SKIP() << "only the GNU C library's allocator is tuned";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto trial = [] {
        keepFreedMemoryForReuse();
        constexpr int kThreads = 8;
        std::mutex lock;
        std::condition_variable allHold;
        int holding = 0;
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&] {
                void* block = std::malloc(std::size_t{1} << 20);
                std::unique_lock<std::mutex> guard(lock);
                if (++holding == kThreads)
                    allHold.notify_all();
                allHold.wait(guard, [&] { return holding == kThreads; });
                guard.unlock();
                std::free(block);
            });
        for (std::thread& thread : threads)
            thread.join();
        // malloc_info lists each arena as a <heap nr="..."> element.
        char* text = nullptr;
        std::size_t length = 0;
        FILE* out = open_memstream(&text, &length);
        malloc_info(0, out);
        std::fclose(out);
        int arenas = 0;
        for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
            ++arenas;
        std::free(text);
        if (arenas < 1 || arenas > 2) {
            std::fprintf(stderr, "%d arenas\n", arenas);
            std::exit(1);
        }
        std::exit(0);
    };
    EXPECT_EXIT(trial(), ::testing::ExitedWithCode(0), "");
#endif
}

} // namespace
