// The clocks of a run: wall time from a monotonic clock, the process's CPU
// time, the start as local ISO 8601 text, and the process's peak memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace wexal::detail {

// Started on construction; every figure counts from that moment.
class RunClock {
  public:
    RunClock();

    // Wall milliseconds since the start, by the monotonic clock, which no
    // change of the system time moves.
    int64_t Milliseconds() const;
    // Whole seconds since the start: Milliseconds cut to the second.
    int WholeSeconds() const { return static_cast<int>(Milliseconds() / 1000); }
    // CPU milliseconds of the process (all threads) since the start.
    int64_t CpuMilliseconds() const;
    // The local time of the start, ISO 8601 with milliseconds and the zone
    // as +hh:mm, e.g. "2026-12-15T20:01:02.345+01:00".
    const std::string& StartedText() const { return startedText_; }

  private:
    std::chrono::steady_clock::time_point start_;
    std::timespec cpuStart_{};
    std::string startedText_;
};

// Local time t (with its milliseconds) as ISO 8601 text with the zone's
// offset as +hh:mm ("2026-12-15T20:01:02.345+01:00", "+00:00" for UTC), or
// as +hh:mm:ss when the offset has seconds.
std::string IsoLocalTimeText(std::chrono::system_clock::time_point t);

// The peak resident memory of the process so far, in bytes.
uint64_t PeakMemoryBytes();

}  // namespace wexal::detail
