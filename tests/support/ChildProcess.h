// The child processes of a test, ended by a guard: a test that fails an
// assertion half way leaves no process running behind it (a run holding a
// directory's lock, or writing into the next test's directory).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

namespace wexal::test {

// One child process. Until it has been waited for, the object kills it
// (SIGKILL) and reaps it when it goes. Move-only.
class ChildProcess {
  public:
    ChildProcess() = default;
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { End(); }

    // The process id; -1 when no process was started or it has been reaped.
    pid_t pid() const { return pid_; }
    bool Started() const { return pid_ > 0; }
    // Sends signo to the process; whether it could be sent.
    bool Signal(int signo) const;
    // Waits for the process to end and reaps it: its exit status, or 128 +
    // the signal that ended it; -1 when there is no process.
    int Wait();
    // The same, waiting at most limit; nullopt while it still runs.
    std::optional<int> WaitFor(std::chrono::milliseconds limit);
    // Kills and reaps the process, unless it has been waited for.
    void End();

  private:
    pid_t pid_ = -1;
};

// Runs body in a forked child process, whose exit status is body's result
// (the child never returns into the test). Output buffers are flushed first,
// so that nothing is written twice.
ChildProcess ForkChild(const std::function<int()>& body);

}  // namespace wexal::test
