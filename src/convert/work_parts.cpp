#include "convert/work_parts.h"

#include "threads/usable_cpus.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace convert {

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
