// Memory for a run's large buffers.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace wexal {
class ThreadTeam;
}

namespace wexal::detail {

// Releases memory from AllocateLarge.
struct LargeFree {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <typename T>
using LargeArray = std::unique_ptr<T[], LargeFree>;

// bytes of uninitialised memory, nullptr when there is none. From 2 MiB on
// it is aligned to 2 MiB and offered to the kernel for transparent huge
// pages, so that its first touch takes one page fault per 2 MiB instead of
// one per 4 KiB page; where the kernel keeps small pages it works the same.
void* AllocateLarge(size_t bytes);

// Writes one byte of every 4 KiB page of the bytes at p (uninitialised
// memory of AllocateLarge), the pages cut into ranges on the team's
// threads; nothing on one thread or for no memory.
void TouchLarge(void* p, size_t bytes, ThreadTeam* team);

}  // namespace wexal::detail
