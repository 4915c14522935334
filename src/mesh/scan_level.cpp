/*
 * Detects the fastest supported scan level once, on first use, and keeps a process-wide choice
 * that starts there and is capped by it.
 */
#include "mesh/scan_level.h"

#include <algorithm>
#include <atomic>

namespace mesh {
namespace {

ScanLevel detected()
{
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    // Reported only where the system also saves the 256-bit registers.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi"))
        return ScanLevel::Avx2;
#endif
#if defined(__SSE2__)
    return ScanLevel::Sse2;
#else
    return ScanLevel::Portable;
#endif
}

std::atomic<ScanLevel>& chosen()
{
    static std::atomic<ScanLevel> level{supportedScanLevel()};
    return level;
}

} // namespace

ScanLevel supportedScanLevel()
{
    static const ScanLevel level = detected();
    return level;
}

ScanLevel scanLevel()
{
    // Relaxed order is enough, since the level publishes no other data.
    return chosen().load(std::memory_order_relaxed);
}

void setScanLevel(ScanLevel level)
{
    // Relies on the enumerators running slowest to fastest: Avx2 requested where Sse2 is the best
    // supported stores Sse2.
    chosen().store(std::min(level, supportedScanLevel()), std::memory_order_relaxed);
}

} // namespace mesh
