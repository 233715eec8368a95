// Signals during a run: its temporary files and lock file go with it.
#pragma once

namespace wexal {

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files and the lock
// file of the process's run before the signal ends the process as usual,
// and has SIGXFSZ ignored, so that a write past the file-size limit fails
// (EFBIG) instead of ending the process. Signals that are ignored or have a
// handler of their own are left alone; such a handler may call
// RemoveTemporaryFiles. ComputePi calls this itself.
void InstallInterruptCleanup();

// Removes the temporary files and the lock file that the process holds at
// this moment. Safe to call from a signal handler.
void RemoveTemporaryFiles() noexcept;

namespace detail {

// Holds back the signals that InstallInterruptCleanup handles while a file
// phase writes its files: from Begin on, such a signal is only noted, and
// once the object goes (the phase done, its files consistent) the first one
// noted ends the process as it would have, with 128 + the signal.
class HeldSignals {
  public:
    HeldSignals() = default;
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

    void Begin();

  private:
    bool holding_ = false;
};

// For a signal handler of the program's own that would end the process:
// while a file phase holds the signals back, notes signo (it comes again
// once the phase is done) and returns true; false otherwise. Safe in a
// signal handler.
bool HoldSignalInFilePhase(int signo) noexcept;

}  // namespace detail

}  // namespace wexal
