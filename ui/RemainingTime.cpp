// The time left of a run: from the best time, or from the loops ended so far.
#include "ui/RemainingTime.h"

namespace wexal {

std::optional<int64_t> RemainingMilliseconds(int done, int steps, int64_t elapsedMs,
                                             int64_t initialStepMs,
                                             std::optional<int64_t> bestMs) {
    if (done >= steps) return 0;
    if (bestMs && elapsedMs < *bestMs) return *bestMs - elapsedMs;
    const int loopsDone = done - 1;
    if (loopsDone < 1) return std::nullopt;
    const int64_t perLoop = (elapsedMs - initialStepMs) / loopsDone;
    return perLoop * (steps - done);
}

}  // namespace wexal
