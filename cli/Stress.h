// wexal-cli stress: the computation of one setting again and again, each
// result checked, for testing a machine's stability.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "cli/TerminalStatus.h"
#include "core/core.h"

namespace wexal::cli {

struct StressOptions {
    int setting = 0;
    // How long to go on: a number of loops, or minutes after which no new
    // loop starts (at least one loop runs). Neither: 10 loops.
    std::optional<long> loops;
    std::optional<double> minutes;
    ComputeOptions compute;
    // One JSON document on `document` instead of the summary lines; the
    // loop lines then go to `lines` all the same.
    bool json = false;
    // Only the failed loops' lines, the summary and the result line.
    bool quiet = false;
    std::string version;
    // One thread bound to each CPU the process may use in turn, for
    // minutesPerCpu minutes (at least one loop) or loops loops on each;
    // a CPU whose loop fails is left for the next one.
    bool cpuCycle = false;
    std::optional<double> minutesPerCpu;
    // The terminal's status line, when one is shown: the loop and its
    // steps. Every line goes through it.
    TerminalStatus* status = nullptr;
};

inline constexpr long kDefaultStressLoops = 10;
inline constexpr double kDefaultMinutesPerCpu = 1;

// Runs the loops: each computes the setting in memory and checks the pi.dat
// bytes against the correct digest (touching no file), and prints one line
// to `lines`: the loop number (and with cpuCycle its CPU), its computing
// time to the millisecond and the verdict. Stops at the first failure,
// naming the loop and the check (with cpuCycle: goes on with the next CPU),
// or when *stop becomes nonzero. Ends with a summary (with cpuCycle one line
// per CPU first; then loops, failures, fastest, median and slowest time) and
// the result line (ResultLine) on `document`, or the JSON document and the
// result line on `lines`. Returns the exit status: 0 when every loop passed,
// 1 after a failure, 130 when stopped.
int RunStress(const StressOptions& options, std::FILE* lines, std::FILE* document, StopFlag stop,
              const ComputeHooks& hooks = {}, const MemorySource& memory = SystemMemoryStatus);

}  // namespace wexal::cli
