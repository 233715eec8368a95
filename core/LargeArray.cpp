// AllocateLarge: 2 MiB-aligned memory advised for transparent huge pages.
#include "core/LargeArray.h"

#include <sys/mman.h>

#include <cstdint>

#include "exec/Exec.h"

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

void TouchLarge(void* p, size_t bytes, ThreadTeam* team) {
    if (p == nullptr || team == nullptr || team->size() < 2) return;
    constexpr size_t kPage = 4096;
    auto* bytesAt = static_cast<volatile unsigned char*>(p);
    const size_t pages = (bytes + kPage - 1) / kPage;
    // Counts of pages fit an int up to 8 TiB.
    const Exec exec{team};
    exec.ForEachRange(static_cast<int>(pages), kCoarseGrain, [&](int lo, int hi) {
        for (size_t page = size_t(lo); page < size_t(hi); ++page)
            bytesAt[page * kPage] = 0;
    });
}

}  // namespace wexal::detail
