// The time a compute run has left, estimated at each of its steps.
#pragma once

#include <cstdint>
#include <optional>

namespace wexal {

// The milliseconds left to a run that has done done of its steps steps
// (ProgressSink::Advance) elapsedMs after the start of its computation, its
// initial step having ended at initialStepMs. From bestMs, the best time of
// the setting, while the run is still below it; otherwise from the loops
// ended so far, their mean time for each loop still to come and once more for
// the end (the final combination and the files). nullopt while neither is
// known.
std::optional<int64_t> RemainingMilliseconds(int done, int steps, int64_t elapsedMs,
                                             int64_t initialStepMs,
                                             std::optional<int64_t> bestMs);

}  // namespace wexal
