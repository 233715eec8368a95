// The time a compute run has left, estimated at each of its steps, and the
// one-line status a terminal shows of a run that is working.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace wexal {

// The milliseconds left to a run that has done done of its steps steps
// (ProgressSink::Advance) elapsedMs after the start of its computation, its
// initial step having ended at initialStepMs. From bestMs, the best time of
// the setting, while the run is still below it; otherwise from the loops
// ended so far, their mean time for each loop still to come and once more for
// the end (the final combination and the files). nullopt while neither is
// known.
std::optional<int64_t> RemainingMilliseconds(int done, int steps, int64_t elapsedMs,
                                             int64_t initialStepMs, std::optional<int64_t> bestMs);

// A run's steps as they come, and its time left at any moment: the estimate
// of its last step (RemainingMilliseconds) counted down since, never below 0.
// Times are milliseconds since the computation started (Advance(0, ...)).
class RunEstimate {
  public:
    explicit RunEstimate(std::optional<int64_t> bestMs = std::nullopt) : bestMs_(bestMs) {}

    void Advance(int done, int steps, int64_t nowMs);
    // nullopt before the first step and while nothing can be estimated.
    std::optional<int64_t> LeftAt(int64_t nowMs) const;
    int done() const { return done_; }
    int steps() const { return steps_; }
    bool started() const { return steps_ > 0; }

  private:
    std::optional<int64_t> bestMs_;
    int done_ = 0;
    int steps_ = 0;
    int64_t initialStepMs_ = 0;
    int64_t stepAtMs_ = 0;
    std::optional<int64_t> leftAtStep_;
};

// The status line of a working run, in the current language: "ステップ 5/15
// (33%)  経過 0時間 00分 12秒  残り 0時間 00分 24秒" ("step 5/15 (33%)  elapsed
// 0 h 00 min 12 s  left 0 h 00 min 24 s"), the time left only when it is
// known, and "ループ 3  " (loop 3) in front when loop is above 0 (stress).
std::string RunStatusText(int done, int steps, int64_t elapsedMs, std::optional<int64_t> leftMs,
                          long loop = 0);

}  // namespace wexal
