// A second user for the tests of directories that users share: the
// attacker's part of a test runs in a child process as that user.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>

namespace wexal::test {

// The user "nobody" (65534), when the tests run as root and so can act as
// that user; nullopt otherwise. A test that needs it says why it skips.
inline std::optional<uid_t> OtherUser() {
    if (::geteuid() != 0) return std::nullopt;
    return uid_t{65534};
}

inline constexpr const char* kNoOtherUser =
    "not run: acting as a second user needs root (the part with another user's files is untested)";

// Runs body in a child process as user uid (with group uid, no
// supplementary groups); body's result is the child's exit status. The
// status, or -1 when the child could not become that user or did not exit.
inline int RunAs(uid_t uid, const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(126);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 126 ? -1 : WEXITSTATUS(status);
}

}  // namespace wexal::test
