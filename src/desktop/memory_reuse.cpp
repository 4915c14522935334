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
#endif
}
