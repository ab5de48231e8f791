#include "base/PictureMemory.h"

#include <cstdlib> // defines __GLIBC__ on the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessaly {

void KeepPictureMemory() {
#if defined(__GLIBC__)
    // Setting either turns off the allocator's own moving thresholds, so both are set.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

} // namespace tessaly
