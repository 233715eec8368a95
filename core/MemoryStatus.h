// The machine's memory figures from the texts of the kernel's files, apart
// from the reading of the files so that any figures can be tried.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ComputeRun.h"

namespace wexal::detail {

// Total and available memory from the text of /proc/meminfo (MemTotal and
// MemAvailable, in kB) and, when the process's cgroup has them, the texts of
// its memory.max and memory.current. A numeric memory.max caps the total,
// and memory.max minus memory.current caps the available figure ("max" means
// no limit). A figure that cannot be read counts as 0.
MemoryStatus MemoryStatusFromTexts(std::string_view meminfo,
                                   std::optional<std::string_view> cgroupMax,
                                   std::optional<std::string_view> cgroupCurrent);

// The memory limit of a cgroup and its usage, as files to read.
struct CgroupMemoryFiles {
    std::string limit;
    std::string usage;
};

// The limit files that apply to the process, from the texts of
// /proc/self/cgroup and /proc/self/mountinfo: for its own cgroup and each
// ancestor up to the hierarchy's root, in the v2 hierarchy memory.max and
// memory.current, in the v1 memory controller memory.limit_in_bytes and
// memory.usage_in_bytes, then memory.memsw.limit_in_bytes and
// memory.memsw.usage_in_bytes. The hierarchies are found where mountinfo
// shows them and at their usual places (/sys/fs/cgroup, and
// /sys/fs/cgroup/memory for v1).
std::vector<CgroupMemoryFiles> CgroupMemoryFilesOf(std::string_view procCgroup,
                                                   std::string_view mountinfo);

// Caps status by a cgroup's limit and usage (texts): the limit caps the
// total, the limit less the usage the available figure. A limit that is no
// number ("max") caps nothing.
void CapByCgroup(MemoryStatus& status, std::string_view limit,
                 std::optional<std::string_view> usage);

}  // namespace wexal::detail
