// wexal-cli stress: the computation of one setting again and again, each
// result checked, for testing a machine's stability.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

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
    std::string version;
};

inline constexpr long kDefaultStressLoops = 10;

// Runs the loops: each computes the setting in memory and checks the pi.dat
// bytes against the correct digest (touching no file), and prints one line
// to `lines`: the loop number, its computing time to the millisecond and
// the verdict. Stops at the first failure, naming the loop and the check,
// or when *stop becomes nonzero. Ends with a summary (loops, failures,
// fastest, median and slowest time) on `document`, or the JSON document.
// Returns the exit status: 0 when every loop passed, 1 after a failure,
// 130 when stopped.
int RunStress(const StressOptions& options, std::FILE* lines, std::FILE* document, StopFlag stop,
              const ComputeHooks& hooks = {}, const MemorySource& memory = SystemMemoryStatus);

}  // namespace wexal::cli
