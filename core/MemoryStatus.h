// The machine's memory figures from the texts of the kernel's files, apart
// from the reading of the files so that any figures can be tried.
#pragma once

#include <optional>
#include <string_view>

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

}  // namespace wexal::detail
