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
    char zone[8];
    if (std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local) == 0 ||
        std::strftime(zone, sizeof zone, "%z", &local) != 5) {
        return "";
    }
    // strftime gives the zone as +hhmm; ISO 8601's extended form is +hh:mm.
    char text[48];
    std::snprintf(text, sizeof text, "%s.%03d%.3s:%s", date, static_cast<int>(millis), zone,
                  zone + 3);
    return text;
}

uint64_t PeakMemoryBytes() {
    struct rusage usage {};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    // Linux counts ru_maxrss in kilobytes.
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

}  // namespace wexal::detail
