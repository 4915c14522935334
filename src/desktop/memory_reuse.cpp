#include "desktop/memory_reuse.h"

#include <cstdlib> // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // Blocks below this come from the heap, so they can be kept when freed.
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    // The heap shrinks only past this much free space at its top.
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    // Each thread that finds every arena busy is given a new one, up to eight
    // for every core, and each arena keeps what was freed in it: on a machine
    // of 15 cores the viewer grew by 6.5 MB over 20 rounds of every command,
    // as the drawing threads of each round landed in arenas of their own.
    // The few allocations a command's threads make share two arenas instead.
    mallopt(M_ARENA_MAX, 2);
#endif
}
