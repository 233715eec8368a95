// The machine's total and available physical memory, for the memory check of
// the compute run.
#include "core/MemoryStatus.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/SafeOpen.h"

namespace wexal {

namespace detail {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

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
        if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != ':') {
            continue;
        }
        std::string_view rest = Trimmed(line.substr(key.size() + 1));
        if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "kB") {
            rest.remove_suffix(2);
        }
        std::optional<uint64_t> kilobytes = WholeNumber(rest);
        if (!kilobytes || *kilobytes > UINT64_MAX / 1024) return std::nullopt;
        return *kilobytes * 1024;
    }
    return std::nullopt;
}

}  // namespace

MemoryStatus MemoryStatusFromTexts(std::string_view meminfo,
                                   std::optional<std::string_view> cgroupMax,
                                   std::optional<std::string_view> cgroupCurrent) {
    MemoryStatus status;
    status.totalBytes = MeminfoBytes(meminfo, "MemTotal").value_or(0);
    status.availableBytes = MeminfoBytes(meminfo, "MemAvailable").value_or(0);
    std::optional<uint64_t> limit = cgroupMax ? WholeNumber(*cgroupMax) : std::nullopt;
    if (limit) {
        status.totalBytes = std::min(status.totalBytes, *limit);
        uint64_t room = *limit;
        std::optional<uint64_t> current =
            cgroupCurrent ? WholeNumber(*cgroupCurrent) : std::nullopt;
        if (current) room = *current < *limit ? *limit - *current : 0;
        status.availableBytes = std::min(status.availableBytes, room);
    }
    return status;
}

}  // namespace detail

MemoryStatus SystemMemoryStatus() {
    std::optional<std::string> meminfo = detail::ReadWholeFile("/proc/meminfo");
    std::optional<std::string> cgroupMax = detail::ReadWholeFile("/sys/fs/cgroup/memory.max");
    std::optional<std::string> cgroupCurrent =
        detail::ReadWholeFile("/sys/fs/cgroup/memory.current");
    std::optional<std::string_view> maxText, currentText;
    if (cgroupMax) maxText = *cgroupMax;
    if (cgroupCurrent) currentText = *cgroupCurrent;
    return detail::MemoryStatusFromTexts(meminfo ? std::string_view(*meminfo) : std::string_view(),
                                         maxText, currentText);
}

}  // namespace wexal
