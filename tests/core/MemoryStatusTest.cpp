// The memory figures of the compute run: /proc/meminfo, capped by a cgroup limit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/MemoryStatus.h"
#include "core/core.h"

namespace wexal {
namespace {

// The figures for MemFree and MemAvailable differ, so reading the wrong line would change the
// result and fail the cases below.
constexpr const char* kMeminfo =
    "MemTotal:       24683544 kB\n"
    "MemFree:        23572076 kB\n"
    "MemAvailable:   23949292 kB\n"
    "Buffers:          123456 kB\n"
    "SwapTotal:             0 kB\n";
// The kB figures become bytes by a factor of 1024. The ull suffix keeps the product in 64 bits,
// since 25,275,949,056 does not fit in 32.
constexpr uint64_t kTotal = 24683544ull * 1024;
constexpr uint64_t kAvailable = 23949292ull * 1024;

// One row of the table: the input texts, then the figures expected from them in bytes.
// std::nullopt stands for a cgroup file that gave no text, which is distinct from text that is not
// a number.
struct MemoryCase {
    const char* name;
    const char* meminfo;
    std::optional<std::string_view> cgroupMax;
    std::optional<std::string_view> cgroupCurrent;
    uint64_t total;
    uint64_t available;
};

TEST(MemoryStatusTest, FromMeminfoAndCgroupLimit) {
    // The expected total is the smaller of MemTotal and the limit; the expected available figure
    // is the smaller of MemAvailable and limit minus usage. With a limit of 1073741824 and a usage
    // of 268435456, 805306368 bytes remain. Usage above the limit must give 0, as an unsigned
    // subtraction would wrap to a huge number. Unusable usage counts as 0, an unusable limit caps
    // nothing, and a missing key yields 0.
    const MemoryCase cases[] = {
        {"no cgroup files", kMeminfo, std::nullopt, std::nullopt, kTotal, kAvailable},
        {"no limit", kMeminfo, "max\n", "1048576\n", kTotal, kAvailable},
        {"limit below both", kMeminfo, "1073741824\n", "268435456\n", 1073741824, 805306368},
        {"limit above the total", kMeminfo, "99999999999999\n", "4096\n", kTotal, kAvailable},
        // 25,275,949,056 bytes of total memory, 24,524,075,008 available.
        {"limit between available and total", kMeminfo, "25000000000\n", "2000000000\n",
         25000000000, 23000000000},
        {"usage at the limit", kMeminfo, "536870912\n", "536870912\n", 536870912, 0},
        {"usage above the limit", kMeminfo, "536870912\n", "600000000\n", 536870912, 0},
        {"usage unreadable", kMeminfo, "536870912\n", std::nullopt, 536870912, 536870912},
        {"usage not a number", kMeminfo, "536870912\n", "lots\n", 536870912, 536870912},
        {"limit not a number", kMeminfo, "12x\n", "4096\n", kTotal, kAvailable},
        {"keys in another order", "MemAvailable: 2048 kB\nMemFree: 1 kB\nMemTotal: 4096 kB\n",
         std::nullopt, std::nullopt, 4096 * 1024, 2048 * 1024},
        {"a key that only begins like MemTotal",
         "MemTotalX: 1 kB\nMemTotal: 8 kB\nMemAvailable: 4 kB\n", std::nullopt, std::nullopt,
         8 * 1024, 4 * 1024},
        {"no available figure", "MemTotal: 8 kB\n", std::nullopt, std::nullopt, 8 * 1024, 0},
        {"empty", "", std::nullopt, std::nullopt, 0, 0},
    };
    for (const MemoryCase& c : cases) {
        MemoryStatus status =
            detail::MemoryStatusFromTexts(c.meminfo, c.cgroupMax, c.cgroupCurrent);
        EXPECT_EQ(status.totalBytes, c.total) << c.name;
        EXPECT_EQ(status.availableBytes, c.available) << c.name;
    }
}

// The limit files of a process: its cgroup and each ancestor, in the v2
// hierarchy and the v1 memory controller where mountinfo shows them (a
// mount whose root is a cgroup below the hierarchy's takes the path from
// there), then at their usual places.
TEST(MemoryStatusTest, CgroupFilesOfTheOwnCgroupAndItsAncestors) {
    // The fourth field is the mount's root and the fifth its mount point. With root /box, the
    // cgroup /box/run lies at /custom/memory/run, and the walk upwards ends at /custom/memory. The
    // cpu mount must add no paths.
    const std::string mountinfo =
        "30 25 0:26 / /custom/unified rw,nosuid - cgroup2 cgroup2 rw\n"
        "31 25 0:27 /box /custom/memory rw,nosuid - cgroup cgroup rw,memory\n"
        "32 25 0:28 / /custom/cpu rw,nosuid - cgroup cgroup rw,cpu,cpuacct\n";
    const std::vector<detail::CgroupMemoryFiles> files =
        detail::CgroupMemoryFilesOf("5:memory:/box/run\n1:cpu,cpuacct:/x\n0::/a/b\n", mountinfo);
    std::vector<std::string> limits;
    for (const detail::CgroupMemoryFiles& f : files)
        limits.push_back(f.limit);
    // Order matters here: v2 before v1, mountinfo's places before the usual ones, and the
    // process's own cgroup before its ancestors. Each v1 directory gives two entries, the plain
    // limit and then the memsw one.
    const std::vector<std::string> expected = {
        "/custom/unified/a/b/memory.max",
        "/custom/unified/a/memory.max",
        "/custom/unified/memory.max",
        "/sys/fs/cgroup/a/b/memory.max",
        "/sys/fs/cgroup/a/memory.max",
        "/sys/fs/cgroup/memory.max",
        "/custom/memory/run/memory.limit_in_bytes",
        "/custom/memory/run/memory.memsw.limit_in_bytes",
        "/custom/memory/memory.limit_in_bytes",
        "/custom/memory/memory.memsw.limit_in_bytes",
        "/sys/fs/cgroup/memory/box/run/memory.limit_in_bytes",
        "/sys/fs/cgroup/memory/box/run/memory.memsw.limit_in_bytes",
        "/sys/fs/cgroup/memory/box/memory.limit_in_bytes",
        "/sys/fs/cgroup/memory/box/memory.memsw.limit_in_bytes",
        "/sys/fs/cgroup/memory/memory.limit_in_bytes",
        "/sys/fs/cgroup/memory/memory.memsw.limit_in_bytes",
    };
    EXPECT_EQ(limits, expected);
    // Each limit must be paired with the usage file of the same directory and kind, so a memsw
    // limit goes with memsw usage.
    EXPECT_EQ(files[0].usage, "/custom/unified/a/b/memory.current");
    EXPECT_EQ(files[6].usage, "/custom/memory/run/memory.usage_in_bytes");
    EXPECT_EQ(files[7].usage, "/custom/memory/run/memory.memsw.usage_in_bytes");
}

TEST(MemoryStatusTest, SystemFiguresAreConsistent) {
    // This reads the running machine, whose figures vary, so only their relations can be checked.
    MemoryStatus status = SystemMemoryStatus();
    EXPECT_GT(status.totalBytes, 0u);
    EXPECT_GT(status.availableBytes, 0u);
    EXPECT_LE(status.availableBytes, status.totalBytes);
}

}  // namespace
}  // namespace wexal
