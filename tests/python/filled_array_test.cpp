#include "python/filled_array.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace {

// Every seam between the two parts, at every offset within a page that
// matters, and later parts from none to several pages, checked value by
// value against the values written.
template <typename T> void closeUpKeepsEveryValue()
{
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) / sizeof(T);
    const std::vector<std::size_t> firsts{0, 1, 3, page - 1, page, page + 5, 3 * page - 2, 600001};
    const std::vector<std::size_t> laters{0, 1, 3, page - 1, page, page + 1, 5 * page + 7, 300000};
    for (const std::size_t first : firsts)
        for (const std::size_t later : laters) {
            SCOPED_TRACE(testing::Message() << "first " << first << ", later " << later);
            pyarrays::FilledArray<T> array(700000);
            ASSERT_GE(array.room(), first + 1);
            T* data = array.data();
            for (std::size_t i = 0; i < first; ++i)
                data[i] = static_cast<T>(i + 1);
            for (std::size_t i = 0; i < later; ++i)
                data[array.room() + i] = static_cast<T>(1000000 + i);
            array.closeUp(first, later);
            // No hole left behind for another mapping to take.
            ASSERT_EQ(::msync(data, 2 * array.room() * sizeof(T), MS_ASYNC), 0);
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < first + later; ++i)
                wrong += data[i] != static_cast<T>(i < first ? i + 1 : 1000000 + (i - first));
            EXPECT_EQ(wrong, 0u);
            const auto kept = array.release(first + later);
            EXPECT_EQ(kept.at, static_cast<void*>(data));
            ::munmap(kept.at, kept.bytes);
        }
}

} // namespace

TEST(FilledArray, ClosingUpTheLaterPartKeepsEveryValueInOrder)
{
    closeUpKeepsEveryValue<float>();
    closeUpKeepsEveryValue<std::int64_t>();
}

// A later part as large as the room behind the first part cannot be moved
// by pages onto itself: copied instead, the same values.
TEST(FilledArray, ALaterPartThatWouldLandOnItselfIsCopied)
{
    pyarrays::FilledArray<std::int64_t> array(1000);
    const std::size_t room = array.room(), first = room - 10, later = room - 3;
    std::int64_t* data = array.data();
    for (std::size_t i = 0; i < first; ++i)
        data[i] = static_cast<std::int64_t>(i);
    for (std::size_t i = 0; i < later; ++i)
        data[room + i] = -static_cast<std::int64_t>(i) - 1;
    array.closeUp(first, later);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < first + later; ++i)
        wrong += data[i] != (i < first ? static_cast<std::int64_t>(i) : -static_cast<std::int64_t>(i - first) - 1);
    EXPECT_EQ(wrong, 0u);
}
