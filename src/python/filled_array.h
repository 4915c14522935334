// Values filled front to back in a mapping of address space, for arrays
// handed to numpy without a copy. POSIX and Linux only; no Python here.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace pyarrays {

// A mapping of address space as large as the file could need, of which only
// what is written becomes memory; then cut to its length in place, with no
// copy, for numpy to keep. A file read in two parts has room for as much
// again: the later part fills from `room()` on and is closed up behind the
// first part's at the join.
template <typename T> class FilledArray {
public:
    explicit FilledArray(std::size_t most) : room_(roomFor(most)), capacity_(2 * room_)
    {
        void* p = ::mmap(nullptr, capacity_ * sizeof(T), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        // Huge pages: a fault costs as much for 2 MB as for 4 KB, and faults
        // were half of a 5M-triangle read here.
        ::madvise(p, capacity_ * sizeof(T), MADV_HUGEPAGE);
        data_ = static_cast<T*>(p);
    }
    ~FilledArray()
    {
        if (data_)
            ::munmap(data_, capacity_ * sizeof(T));
    }
    FilledArray(const FilledArray&) = delete;
    FilledArray& operator=(const FilledArray&) = delete;

    std::size_t room() const { return room_; }
    T* data() { return data_; }

    // Moves the later part's `count` values from room() down to `to`. Its
    // pages are moved, not copied, where they cannot land on themselves: a
    // copy would fault in fresh pages for all of it and hold both for a while.
    void closeUp(std::size_t to, std::size_t count)
    {
        const std::size_t page = pageSize();
        char* const base = reinterpret_cast<char*>(data_);
        const std::size_t target = to * sizeof(T), from = room_ * sizeof(T), bytes = count * sizeof(T);
        const std::size_t landing = target / page * page, offset = target - landing;
        const std::size_t span = (offset + bytes + page - 1) / page * page;
        if (bytes != 0 && landing + span <= from && from + span <= capacity_ * sizeof(T)) {
            // The values move within their own pages to where they will sit in
            // the landing pages, whose first one brings the first part's end.
            std::memmove(base + from + offset, base + from, bytes);
            std::memcpy(base + from, base + landing, offset);
            // The old pages stay mapped (empty): a hole in the mapping could
            // be taken by another thread's mapping, which the unmap at the
            // end would then take away.
            if (::mremap(base + from, span, span, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, base + landing) !=
                MAP_FAILED)
                return;
            std::memmove(base + target, base + from + offset, bytes);
            return;
        }
        std::memmove(base + target, base + from, bytes);
    }

    struct Mapping {
        void* at;
        std::size_t bytes; // to unmap when done with the values
    };
    // The first `size` values, with what is left of the mapping: the caller
    // unmaps it.
    Mapping release(std::size_t size)
    {
        const std::size_t bytes = std::max<std::size_t>(size * sizeof(T), 1);
        void* p = ::mremap(data_, capacity_ * sizeof(T), bytes, 0); // shrinking never moves it
        Mapping kept{p, bytes};
        if (p == MAP_FAILED)
            kept = {data_, capacity_ * sizeof(T)};
        data_ = nullptr;
        return kept;
    }

private:
    static std::size_t pageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }
    // At least one value, and whole huge pages, so the later part starts on a page.
    static std::size_t roomFor(std::size_t most)
    {
        constexpr std::size_t kValuesPerHugePage = (std::size_t{2} << 20) / sizeof(T);
        const std::size_t pageValues = std::max(kValuesPerHugePage, pageSize() / sizeof(T));
        return (std::max<std::size_t>(most, 1) + pageValues - 1) / pageValues * pageValues;
    }

    T* data_ = nullptr;
    std::size_t room_, capacity_;
};

} // namespace pyarrays
