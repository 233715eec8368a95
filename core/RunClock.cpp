// The clocks of a run and the process's peak memory.
#include "core/RunClock.h"

#include <sys/resource.h>

#include <cstdio>

namespace wexal::detail {

namespace {

std::timespec CpuNow() {
    std::timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now;
}

}  // namespace

RunClock::RunClock()
    : start_(std::chrono::steady_clock::now()),
      cpuStart_(CpuNow()),
      startedText_(IsoLocalTimeText(std::chrono::system_clock::now())) {}

int64_t RunClock::Milliseconds() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
}

int64_t RunClock::CpuMilliseconds() const {
    std::timespec now = CpuNow();
    return (static_cast<int64_t>(now.tv_sec) - cpuStart_.tv_sec) * 1000 +
           (now.tv_nsec - cpuStart_.tv_nsec) / 1000000;
}

std::string IsoLocalTimeText(std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return "";
    char date[32];
    if (std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local) == 0) return "";
    // The offset from the zone's own figure in seconds: strftime's %z drops
    // the seconds of an offset such as TZ=ABC-5:30:45, which are then
    // written as a third field (+05:30:45).
    const long offset = local.tm_gmtoff;
    // Zones lie within a day of UTC.
    const int magnitude = static_cast<int>((offset < 0 ? -offset : offset) % 86400);
    char zone[48];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', magnitude / 3600,
                  magnitude % 3600 / 60);
    if (magnitude % 60 != 0) {
        std::snprintf(zone + 6, sizeof zone - 6, ":%02d", magnitude % 60);
    }
    char text[96];
    std::snprintf(text, sizeof text, "%s.%03d%s", date, static_cast<int>(millis), zone);
    return text;
}

uint64_t PeakMemoryBytes() {
    struct rusage usage {};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    // Linux counts ru_maxrss in kilobytes.
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

}  // namespace wexal::detail
