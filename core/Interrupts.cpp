// The files a run must not leave behind when a signal ends the process: the
// list of them, and the handlers of SIGINT, SIGTERM and SIGHUP that remove
// them before the signal takes its usual course.
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/Interrupts.h"
#include "core/TransientFiles.h"

namespace wexal {

using detail::HoldSignalInFilePhase;

namespace {

// A fixed table, so that the handler reads it without locks or allocation.
// A slot is free (0), being filled (1) or in use (2); the handler only reads
// slots in use, whose name is complete.
constexpr int kSlots = 16;
// A name as long as a path may be, so that every temporary file is listed
// whatever the length of its directory's path.
constexpr size_t kNameBytes = PATH_MAX;

struct TransientSlot {
    std::atomic<int> state{0};
    char name[kNameBytes] = {};
    // A descriptor open on the file, or -1: the name is then removed only
    // while it still names that file.
    int fd = -1;
};

TransientSlot slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots");

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Whether a file phase holds the signals back, and the first signal that
// came meanwhile (0 while none).
std::atomic<bool> holding{false};
std::atomic<int> heldSignal{0};

static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the flag");

extern "C" void RemoveAndResignal(int signo) {
    const int savedErrno = errno;
    if (HoldSignalInFilePhase(signo)) {
        errno = savedErrno;
        return;
    }
    RemoveTemporaryFiles();
    // The default action, once this handler returns: the process ends as
    // the signal ends it, with the status a shell shows as 128 + signo.
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    ::sigemptyset(&usual.sa_mask);
    ::sigaction(signo, &usual, nullptr);
    ::raise(signo);
    errno = savedErrno;
}

}  // namespace

namespace detail {

int RegisterTransientFile(const std::string& name, int fd) {
    if (name.size() >= kNameBytes) return -1;
    for (int k = 0; k < kSlots; ++k) {
        int expected = 0;
        if (!slots[k].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(slots[k].name, name.c_str(), name.size() + 1);
        slots[k].fd = fd;
        slots[k].state.store(2);
        return k;
    }
    return -1;
}

void ForgetTransientFile(int slot) {
    if (slot >= 0 && slot < kSlots) slots[slot].state.store(0);
}

void HeldSignals::Begin() {
    holding_ = true;
    holding.store(true);
}

HeldSignals::~HeldSignals() {
    if (!holding_) return;
    holding.store(false);
    // The handler in place answers it now, as it would have then.
    if (const int signo = heldSignal.exchange(0); signo != 0) ::raise(signo);
}

bool HoldSignalInFilePhase(int signo) noexcept {
    if (!holding.load()) return false;
    int none = 0;
    heldSignal.compare_exchange_strong(none, signo);
    return true;
}

}  // namespace detail

void RemoveTemporaryFiles() noexcept {
    for (TransientSlot& slot : slots) {
        if (slot.state.load() != 2) continue;
        if (slot.fd >= 0) {
            // The lock file: once the run has let it go, the name may belong
            // to the next run's lock file, which must stay.
            struct stat held {}, named {};
            if (::fstat(slot.fd, &held) != 0 || ::lstat(slot.name, &named) != 0 ||
                held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
                continue;
            }
        }
        ::unlink(slot.name);
    }
}

void InstallInterruptCleanup() {
    // A write past the file-size limit (ulimit -f) must fail with EFBIG and
    // be reported like a full disk, not end the process between pi.dat and
    // its log line; a program that chose its own way keeps it.
    struct sigaction fileSize {};
    if (::sigaction(SIGXFSZ, nullptr, &fileSize) == 0 && (fileSize.sa_flags & SA_SIGINFO) == 0 &&
        fileSize.sa_handler == SIG_DFL) {
        fileSize.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &fileSize, nullptr);
    }
    for (int signo : kCleanedSignals) {
        struct sigaction current {};
        if (::sigaction(signo, nullptr, &current) != 0) continue;
        // A signal that is ignored (nohup, a background job) stays ignored,
        // and one that the program handles itself stays with its handler.
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction cleanup {};
        cleanup.sa_handler = RemoveAndResignal;
        ::sigemptyset(&cleanup.sa_mask);
        for (int other : kCleanedSignals)
            ::sigaddset(&cleanup.sa_mask, other);
        ::sigaction(signo, &cleanup, nullptr);
    }
}

}  // namespace wexal
