// The time left of a run: from the best time, or from the loops ended so far;
// and the status line that shows it in a terminal.
#include "core/RemainingTime.h"

#include <algorithm>
#include <cstdio>

#include "core/TimeText.h"
#include "core/Translate.h"

namespace wexal {

std::optional<int64_t> RemainingMilliseconds(int done, int steps, int64_t elapsedMs,
                                             int64_t initialStepMs, std::optional<int64_t> bestMs) {
    if (done >= steps) return 0;
    if (bestMs && elapsedMs < *bestMs) return *bestMs - elapsedMs;
    const int loopsDone = done - 1;
    if (loopsDone < 1) return std::nullopt;
    const int64_t perLoop = (elapsedMs - initialStepMs) / loopsDone;
    return perLoop * (steps - done);
}

void RunEstimate::Advance(int done, int steps, int64_t nowMs) {
    done_ = done;
    steps_ = steps;
    // The initial step's end is the origin of the loops' mean time.
    if (done == 1) initialStepMs_ = nowMs;
    stepAtMs_ = nowMs;
    leftAtStep_ = RemainingMilliseconds(done, steps, nowMs, initialStepMs_, bestMs_);
}

std::optional<int64_t> RunEstimate::LeftAt(int64_t nowMs) const {
    if (!leftAtStep_) return std::nullopt;
    return std::max<int64_t>(0, *leftAtStep_ - (nowMs - stepAtMs_));
}

namespace {

constexpr const char* kStatusLoop = TrId("ループ %ld");
constexpr const char* kStatusSteps = TrId("ステップ %d/%d (%s)");
constexpr const char* kStatusElapsed = TrId("経過 %d時間 %s分 %s秒");
constexpr const char* kStatusLeft = TrId("残り %d時間 %s分 %s秒");

std::string TimePart(const char* id, int seconds) {
    const ElapsedTime t = ElapsedText(seconds);
    char text[128];
    std::snprintf(text, sizeof text, Tr(id), t.hours, t.minutesText.c_str(), t.secondsText.c_str());
    return text;
}

}  // namespace

std::string RunStatusText(int done, int steps, int64_t elapsedMs, std::optional<int64_t> leftMs,
                          long loop) {
    std::string status;
    char text[128];
    if (loop > 0) {
        std::snprintf(text, sizeof text, Tr(kStatusLoop), loop);
        status = std::string(text) + "  ";
    }
    const int percent = steps > 0 ? static_cast<int>(int64_t{done} * 100 / steps) : 0;
    const std::string percentText = std::to_string(percent) + "%";
    std::snprintf(text, sizeof text, Tr(kStatusSteps), done, steps, percentText.c_str());
    status += text;
    status +=
        "  " + TimePart(kStatusElapsed, static_cast<int>(std::max<int64_t>(0, elapsedMs) / 1000));
    // The time left rounds up, so that a run never shows 0 while it works.
    if (leftMs) status += "  " + TimePart(kStatusLeft, static_cast<int>((*leftMs + 999) / 1000));
    return status;
}

}  // namespace wexal
