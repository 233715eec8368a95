// The status line of a working run in a terminal: one line below the
// progress lines, on standard error, kept up to date once a second.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/RemainingTime.h"

namespace wexal::cli {

// Whether a status line belongs on standard error: a terminal (not "dumb"),
// and neither --json nor --quiet.
bool WantsStatusLine(bool json, bool quiet);

// The columns a UTF-8 text takes in a terminal: two for the wide characters
// (CJK, full-width forms), one for the others.
int DisplayColumns(const std::string& text);

// Shows the steps done of all, the percentage, the elapsed time and the time
// left (RunEstimate, as the window estimates it), redrawn at each step and
// once a second between. Every line the command prints while a status line
// may be shown goes through Print, which erases the status line first and
// draws it again after. A status that is not enabled prints the lines only.
class TerminalStatus {
  public:
    explicit TerminalStatus(bool enabled);
    // Erases the line.
    ~TerminalStatus();
    TerminalStatus(const TerminalStatus&) = delete;
    TerminalStatus& operator=(const TerminalStatus&) = delete;

    // A run's step (ProgressSink::Advance): done 0 starts its clock and its
    // estimate from bestMs (the setting's best time, or a stress run's
    // previous loop); the last step erases the line.
    void Advance(int done, int steps, std::optional<int64_t> bestMs = std::nullopt);
    // The loop that a stress run is in (1, 2, ...), shown in front.
    void SetLoop(long loop);
    // Writes text and a newline to stream, flushed, under the status line.
    void Print(std::FILE* stream, const std::string& text);
    // Erases the line until the next step.
    void Erase();

    bool enabled() const { return enabled_; }

  private:
    void Tick();
    void DrawLocked();
    void EraseLocked();
    int64_t ElapsedLocked() const;

    const bool enabled_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread ticker_;
    bool ending_ = false;
    bool shown_ = false;
    bool active_ = false;
    long loop_ = 0;
    RunEstimate estimate_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace wexal::cli
