// The directory's lock: the file phases of runs that share a directory
// (pi.dat, pi.log, the records) take turns under an flock on pi.lock.
#pragma once

#include <atomic>
#include <string>

#include "core/ResultFiles.h"

namespace wexal::detail {

// The exclusive lock of the working directory's file phase: a lock file
// (pi.lock) held with flock, waited for when another run holds it. The lock
// file exists only while it is held: the holder removes it before it lets
// go, and a waiter that finds its file removed locks the new one. The
// holder writes its process id into the file when it may write it, so that
// a waiter can name it.
class DirectoryLock {
  public:
    DirectoryLock() = default;
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Waits for the lock; false with errno set when the lock file cannot be
    // made or is not a regular file. When another run has held it for
    // about a second, notice (when given) receives, once, the text that
    // says so, and the wait goes on. A stop flag that is set ends the wait:
    // false with errno EINTR.
    bool Acquire(const Notice& notice = {}, const std::atomic<int>* stop = nullptr);
    // Takes the lock only when nobody holds it; false otherwise.
    bool TryAcquire();
    // Removes the lock file and lets the lock go.
    void Release();

  private:
    bool Lock(bool wait, const Notice& notice, const std::atomic<int>* stop);

    int fd_ = -1;
    int slot_ = -1;
};

// Whether the lock could be taken in the working directory: 0 when pi.lock
// is a regular file that can be opened, or can be made there; else the
// errno (EINVAL: not a regular file).
int CheckLockable();

// The text of a run that waits for another run's lock, naming the other
// run's process id when it is known (holder above 0).
std::string LockWaitText(long holder);

// What killed runs left: the lock file and the temporary files of gone
// processes are removed, when no run holds the lock now. For the start of
// a command that will take the lock.
void ClearStaleFiles();

}  // namespace wexal::detail
