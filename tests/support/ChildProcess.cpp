// The child processes of a test, ended by a guard.
#include "tests/support/ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace wexal::test {

namespace {

int ExitCode(int status) {
    // A child killed by SIGKILL (9) gives 137, while one that returns 3 gives 3.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The process held so far is reaped before its pid is overwritten and lost; the self-check
        // keeps a self-move from killing its own child.
        End();
        pid_ = std::exchange(other.pid_, -1);
    }
    return *this;
}

bool ChildProcess::Signal(int signo) const {
    // The guard matters: kill() with pid -1 would signal every process the user may signal.
    return pid_ > 0 && ::kill(pid_, signo) == 0;
}

int ChildProcess::Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    // Forgotten even on failure, since the system may reuse a reaped pid and End() must not kill a
    // stranger.
    pid_ = -1;
    return got < 0 ? -1 : ExitCode(status);
}

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid_, &status, WNOHANG);
        // waitpid gives 0 while the child runs; that and EINTR fall through to the deadline, so
        // even a zero limit polls once.
        if (got == pid_ || (got < 0 && errno != EINTR)) {
            pid_ = -1;
            return got < 0 ? -1 : ExitCode(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        ::usleep(10000);
    }
}

void ChildProcess::End() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    Wait();
}

ChildProcess ForkChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // _exit skips the exit handlers and stream flushing inherited from the parent.
    if (pid == 0) ::_exit(body());
    return ChildProcess(pid);
}

}  // namespace wexal::test
