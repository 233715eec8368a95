// The lock of the working directory's file phase (pi.lock).
#include "core/DirectoryLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "core/FileAccess.h"
#include "core/FileNames.h"
#include "core/ReplacementFile.h"
#include "core/TransientFiles.h"
#include "core/Translate.h"

namespace wexal::detail {

DirectoryLock::~DirectoryLock() {
    Release();
}

namespace {

// How long a run waits for the lock before it says so.
constexpr auto kQuietWait = std::chrono::milliseconds(1000);
// How often the lock is tried meanwhile.
constexpr auto kLockRetry = std::chrono::milliseconds(20);

// The process id that the holder wrote into the lock file; 0 when there is
// none to be read.
long HolderPid(int fd) {
    char text[24] = {};
    ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0) return 0;
    const char* end = std::find(text, text + got, '\n');
    long pid = 0;
    // Only digits, at most nine of them (a pid below 10^9); none gives 0.
    if (end == text || text[0] < '0' || text[0] > '9') return 0;
    const auto [stop, error] = std::from_chars(text, end, pid);
    if (error != std::errc{} || stop != end || end - text > 9) return 0;
    return pid;
}

// Takes the flock of fd: at once when nobody holds it; otherwise, with
// wait, after the holder lets it go, saying so through notice (once, when
// *noticed is false) after kQuietWait. A wait with a stop flag keeps trying
// and gives up (EINTR) once the flag is set. False with errno set otherwise.
bool TakeFlock(int fd, bool wait, const Notice& notice, bool* noticed,
               const std::atomic<int>* stop) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || !wait) return false;
        if (stop != nullptr && stop->load() != 0) {
            errno = EINTR;
            return false;
        }
        if (notice && !*noticed && std::chrono::steady_clock::now() - start >= kQuietWait) {
            *noticed = true;
            notice(LockWaitText(HolderPid(fd)));
        }
        if (stop == nullptr && (!notice || *noticed)) break;
        std::this_thread::sleep_for(kLockRetry);
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace

std::string LockWaitText(long holder) {
    if (holder <= 0) return Tr("pi.lockの解放を待っています…");
    char text[256];
    std::snprintf(text, sizeof text, Tr("pi.lockの解放を待っています…（プロセス %ld が使用中）"),
                  holder);
    return text;
}

bool DirectoryLock::Acquire(const Notice& notice, const std::atomic<int>* stop) {
    return Lock(true, notice, stop);
}

bool DirectoryLock::TryAcquire() {
    return Lock(false, {}, nullptr);
}

bool DirectoryLock::Lock(bool wait, const Notice& notice, const std::atomic<int>* stop) {
    Release();
    bool noticed = false;
    for (;;) {
        // Read-only is enough for flock, and lets a run lock a file that a
        // run of another user created; read and write when it may, to leave
        // its process id there. O_NONBLOCK: a FIFO planted under the name
        // must not stall the open.
        const int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int fd = ::open(kLockFile, O_RDWR | flags, 0666);
        const bool writable = fd >= 0;
        if (fd < 0 && errno == EACCES) fd = ::open(kLockFile, O_RDONLY | flags, 0666);
        if (fd < 0) return false;
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            if (S_ISREG(held.st_mode) || held.st_mode == 0) {
                CloseKeepingErrno(fd);
            } else {
                ::close(fd);
                errno = EINVAL;
            }
            return false;
        }
        if (!TakeFlock(fd, wait, notice, &noticed, stop)) {
            CloseKeepingErrno(fd);
            return false;
        }
        // The holder before us removes the file before it lets go: the lock
        // counts only on the file that still bears the name.
        struct stat named {};
        if (::lstat(kLockFile, &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            fd_ = fd;
            slot_ = RegisterTransientFile(kLockFile, fd_);
            if (writable) {
                const std::string pid = std::to_string(::getpid()) + "\n";
                if (::pwrite(fd_, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size())) {
                    [[maybe_unused]] int ignored = ::ftruncate(fd_, static_cast<off_t>(pid.size()));
                }
            }
            return true;
        }
        ::close(fd);
    }
}

void DirectoryLock::Release() {
    if (fd_ < 0) return;
    int savedErrno = errno;
    // The name is forgotten before it is removed: once it is gone, the next
    // run may create and lock a file of that name, which an interrupt
    // between the two steps must not remove.
    ForgetTransientFile(std::exchange(slot_, -1));
    ::unlink(kLockFile);
    ::close(std::exchange(fd_, -1));
    errno = savedErrno;
}

int CheckLockable() {
    struct stat st {};
    if (::lstat(kLockFile, &st) != 0) return errno == ENOENT ? CheckReplaceable(kLockFile) : errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    const int fd = ::open(kLockFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

void ClearStaleFiles() {
    DirectoryLock lock;
    if (!lock.TryAcquire()) return;
    RemoveStaleTemporaryFiles();
}

}  // namespace wexal::detail
