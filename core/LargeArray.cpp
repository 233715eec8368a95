// AllocateLarge: 2 MiB-aligned memory advised for transparent huge pages.
#include "core/LargeArray.h"

#include <sys/mman.h>

namespace wexal::detail {

void* AllocateLarge(size_t bytes) {
    constexpr size_t kHugePage = size_t{2} << 20;
    if (bytes < kHugePage) return std::malloc(bytes == 0 ? 1 : bytes);
    void* p = nullptr;
    if (posix_memalign(&p, kHugePage, bytes) != 0) return nullptr;
    // Only the whole huge pages: the tail keeps small pages, so that the
    // resident memory does not grow by a huge page per buffer. Only a hint:
    // a kernel without transparent huge pages refuses it, and the memory
    // keeps small pages.
    madvise(p, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
    return p;
}

}  // namespace wexal::detail
