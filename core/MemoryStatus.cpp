// The machine's total and available physical memory, for the memory check of
// the compute run.
#include "core/MemoryStatus.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SafeOpen.h"

namespace wexal {

namespace detail {

namespace {

// Works out how much memory the process can count on: the machine's figures from /proc/meminfo,
// lowered by the limits of its cgroups. SystemMemoryStatus does the reading; the functions before
// it work on texts alone. It takes the starting figures from MemoryStatusFromTexts, has
// CgroupMemoryFilesOf turn the process's cgroup paths and the mount table into candidate limit
// files, and passes the text of each readable one to CapByCgroup. A cap can only lower the
// figures, so the order of the files does not change the result.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The result is a view into the caller's characters, so it must not outlive them; a text of blanks
// alone becomes empty.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The unsigned decimal number that makes up all of text (blanks around it
// allowed); nullopt for anything else, "max" included, and on overflow.
std::optional<uint64_t> WholeNumber(std::string_view text) {
    text = Trimmed(text);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that is no digit, so "12x" parses as 12 but leaves
    // stop short of end and is refused. A number past 64 bits sets error, and so does a leading
    // minus sign.
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

// The figure of the line "key: value kB" of /proc/meminfo, in bytes.
std::optional<uint64_t> MeminfoBytes(std::string_view meminfo, std::string_view key) {
    size_t pos = 0;
    while (pos < meminfo.size()) {
        size_t end = meminfo.find('\n', pos);
        if (end == std::string_view::npos) end = meminfo.size();
        std::string_view line = meminfo.substr(pos, end - pos);
        pos = end + 1;
        // The length test comes first because it makes line[key.size()] a valid index. The colon
        // test keeps a key from matching a longer name that starts with it.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != ':') {
            continue;
        }
        std::string_view rest = Trimmed(line.substr(key.size() + 1));
        if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "kB") {
            rest.remove_suffix(2);
        }
        std::optional<uint64_t> kilobytes = WholeNumber(rest);
        // The bound keeps the multiplication by 1024 from wrapping round to a small figure. A line
        // such as "MemTotal: 16384 kB" gives 16777216.
        if (!kilobytes || *kilobytes > UINT64_MAX / 1024) return std::nullopt;
        return *kilobytes * 1024;
    }
    return std::nullopt;
}

}  // namespace

void CapByCgroup(MemoryStatus& status, std::string_view limitText,
                 std::optional<std::string_view> usageText) {
    const std::optional<uint64_t> limit = WholeNumber(limitText);
    if (!limit) return;
    status.totalBytes = std::min(status.totalBytes, *limit);
    uint64_t room = *limit;
    const std::optional<uint64_t> usage = usageText ? WholeNumber(*usageText) : std::nullopt;
    // Usage can stand above the limit, and the unsigned difference would then wrap to a huge
    // figure, so the room is 0. With limit 1000, usage 300 leaves 700 and usage 1200 leaves 0.
    // Without a readable usage the whole limit counts as room.
    if (usage) room = *usage < *limit ? *limit - *usage : 0;
    status.availableBytes = std::min(status.availableBytes, room);
}

MemoryStatus MemoryStatusFromTexts(std::string_view meminfo,
                                   std::optional<std::string_view> cgroupMax,
                                   std::optional<std::string_view> cgroupCurrent) {
    MemoryStatus status;
    // A missing figure becomes 0 and stays 0, since the cap below takes minimums.
    status.totalBytes = MeminfoBytes(meminfo, "MemTotal").value_or(0);
    status.availableBytes = MeminfoBytes(meminfo, "MemAvailable").value_or(0);
    if (cgroupMax) CapByCgroup(status, *cgroupMax, cgroupCurrent);
    return status;
}

namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        // Empty parts are kept: "a,,b" gives three parts, and an empty text gives one empty part,
        // so the result is never empty.
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// A hierarchy's mount point and the cgroup its root shows.
struct Mount {
    std::string point;
    std::string root;
};

// The directories of path's cgroup and its ancestors in the hierarchy
// mounted at mount, the own one first.
void AddDirectories(const Mount& mount, std::string path, std::vector<std::string>& directories) {
    if (mount.root != "/" && path.compare(0, mount.root.size(), mount.root) == 0) {
        path = path.substr(mount.root.size());
    }
    // Each round drops the last path component. With the mount point /sys/fs/cgroup, "/a/b" yields
    // /sys/fs/cgroup/a/b, then /sys/fs/cgroup/a, then /sys/fs/cgroup itself, where the empty path
    // ends the loop.
    for (;;) {
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        directories.push_back(mount.point + path);
        if (path.empty()) return;
        path.resize(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    }
}

}  // namespace

std::vector<CgroupMemoryFiles> CgroupMemoryFilesOf(std::string_view procCgroup,
                                                   std::string_view mountinfo) {
    // "0::/path" is the v2 cgroup; "N:...memory...:/path" the v1 memory one.
    std::optional<std::string> v2Path, v1Path;
    for (std::string_view line : Split(procCgroup, '\n')) {
        const size_t first = line.find(':');
        // Only the first two colons separate fields, so a path that contains colons stays whole.
        // Lines with fewer, such as the empty one after the last newline, are skipped.
        const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string path(line.substr(second + 1));
        if (line.substr(0, first) == "0" && controllers.empty()) v2Path = path;
        for (std::string_view name : Split(controllers, ','))
            if (name == "memory") v1Path = path;
    }
    // The mounts of the hierarchies: "id parent dev root point options ...
    // - type source super-options".
    std::vector<Mount> v2Mounts, v1Mounts;
    for (std::string_view line : Split(mountinfo, '\n')) {
        const std::vector<std::string_view> fields = Split(line, ' ');
        // The number of optional fields before the "-" varies, so the type and super options can
        // only be found by their distance from it.
        size_t dash = 0;
        while (dash < fields.size() && fields[dash] != "-")
            ++dash;
        // Guarantees that root (3) and point (4) lie before the dash and that dash + 3 exists.
        // Without a dash, dash equals fields.size() and the line is skipped here too.
        if (dash < 5 || dash + 3 >= fields.size()) continue;
        const Mount mount{std::string(fields[4]), std::string(fields[3])};
        if (fields[dash + 1] == "cgroup2") v2Mounts.push_back(mount);
        // Every v1 hierarchy has the type "cgroup"; the super options tell which one carries the
        // memory controller.
        if (fields[dash + 1] == "cgroup") {
            for (std::string_view option : Split(fields[dash + 3], ','))
                if (option == "memory") v1Mounts.push_back(mount);
        }
    }
    // The usual places come last, so they still yield candidates when mountinfo is empty or
    // unreadable; where it already named them, add drops the repeats.
    v2Mounts.push_back({"/sys/fs/cgroup", "/"});
    v1Mounts.push_back({"/sys/fs/cgroup/memory", "/"});

    std::vector<CgroupMemoryFiles> files;
    auto add = [&files](const std::string& limit, const std::string& usage) {
        // The limit path alone identifies an entry, and the first one added keeps its position.
        for (const CgroupMemoryFiles& known : files)
            if (known.limit == limit) return;
        files.push_back({limit, usage});
    };
    std::vector<std::string> directories;
    if (v2Path) {
        for (const Mount& mount : v2Mounts) {
            // AddDirectories appends, so the list has to be emptied for each mount.
            directories.clear();
            AddDirectories(mount, *v2Path, directories);
            for (const std::string& d : directories)
                add(d + "/memory.max", d + "/memory.current");
        }
    }
    if (v1Path) {
        for (const Mount& mount : v1Mounts) {
            directories.clear();
            AddDirectories(mount, *v1Path, directories);
            for (const std::string& d : directories) {
                add(d + "/memory.limit_in_bytes", d + "/memory.usage_in_bytes");
                add(d + "/memory.memsw.limit_in_bytes", d + "/memory.memsw.usage_in_bytes");
            }
        }
    }
    return files;
}

}  // namespace detail

MemoryStatus SystemMemoryStatus() {
    const std::optional<std::string> meminfo = detail::ReadWholeFile("/proc/meminfo");
    // No cgroup texts are passed here, because the loop below applies the limits one by one.
    MemoryStatus status = detail::MemoryStatusFromTexts(
        meminfo ? std::string_view(*meminfo) : std::string_view(), std::nullopt, std::nullopt);
    // Every limit of the process's cgroup and its ancestors, in both
    // hierarchies: the smallest room decides.
    const std::string procCgroup = detail::ReadWholeFile("/proc/self/cgroup").value_or("");
    const std::string mountinfo = detail::ReadWholeFile("/proc/self/mountinfo").value_or("");
    for (const detail::CgroupMemoryFiles& files :
         detail::CgroupMemoryFilesOf(procCgroup, mountinfo)) {
        const std::optional<std::string> limit = detail::ReadWholeFile(files.limit.c_str());
        // Candidates are built from paths without checking that they exist, so an unreadable one
        // is expected and simply sets no cap.
        if (!limit) continue;
        const std::optional<std::string> usage = detail::ReadWholeFile(files.usage.c_str());
        detail::CapByCgroup(status, *limit,
                            usage ? std::optional<std::string_view>(*usage) : std::nullopt);
    }
    return status;
}

}  // namespace wexal
