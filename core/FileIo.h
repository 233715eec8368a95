// Small file helpers of the core: checked writes, replacement of a file
// through a private temporary file, the directory's lock, the reading of
// small regular files, CR LF line ends and the CP932 conversion.
//
// Runs may share a directory. Each run writes through temporary files of
// its own ("<name>.tmp<pid>.<k>", created exclusively, never through a
// link), and the file phase of a run (pi.dat, pi.log, kiroku.dat) holds the
// directory's lock, so that one run's files are complete before the next
// run looks at them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/core.h"

namespace wexal::detail {

// Writes all of data to fd, continuing after short writes and EINTR.
bool WriteAll(int fd, const char* data, size_t size);

// Writes a file that replaces `path` only once it is complete: the bytes go
// to a new temporary file in the same directory, which Commit flushes to
// disk, closes and renames over `path`. The rename replaces `path` itself,
// never a file that a link named `path` points to. Any failure, Abandon, or
// destruction without Commit removes the temporary file and leaves `path` as
// it was; so does a SIGINT, SIGTERM or SIGHUP once InstallInterruptCleanup
// has run.
//
// The new file keeps the permission bits of the regular file it replaces
// when that file belongs to the user running, and gets 0666 less the umask
// otherwise. A regular file that its user has protected from writing is not
// replaced: Open fails with EACCES; nor is another user's file in a
// directory with the sticky bit that the user running does not own: EPERM.
class ReplacementFile {
  public:
    explicit ReplacementFile(std::string path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file; false with errno set when `path` may not
    // be replaced or no file can be created beside it.
    bool Open();
    // Appends bytes; false (and the file abandoned) when a write fails.
    bool Write(std::string_view bytes);
    // Syncs, closes and renames into place; false when any step fails.
    bool Commit();
    // Removes the temporary file; `path` stays as it was.
    void Abandon();

  private:
    std::string path_;
    std::string tempPath_;
    int fd_ = -1;
    int slot_ = -1;
};

// Replaces `path` with exactly `bytes` through a ReplacementFile.
bool ReplaceFileContents(const std::string& path, std::string_view bytes);

// Whether a new file can be created in the working directory and the
// regular file `path`, if there is one, may be replaced: a temporary file
// beside it is created and removed again. 0 when it can, else the errno.
int CheckReplaceable(const std::string& path);

// Whether a file renamed over `path` would be let in: 0 when there is no
// such file or the user running may replace it, EPERM for another user's
// file in a directory with the sticky bit that the user does not own.
int CheckRenameAllowed(const std::string& path);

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
    // says so, and the wait goes on.
    bool Acquire(const Notice& notice = {});
    // Takes the lock only when nobody holds it; false otherwise.
    bool TryAcquire();
    // Removes the lock file and lets the lock go.
    void Release();

  private:
    bool Lock(bool wait, const Notice& notice);

    int fd_ = -1;
    int slot_ = -1;
};

// The text of a run that waits for another run's lock, naming the other
// run's process id when it is known (holder above 0).
std::string LockWaitText(long holder);

// What killed runs left: the lock file and the temporary files of gone
// processes are removed, when no run holds the lock now. For the start of
// a command that will take the lock.
void ClearStaleFiles();

// Removes the temporary files of this program's naming ("pi.dat.tmp<pid>.<k>",
// "kiroku.dat.tmp<pid>.<k>", "kiroku.json.tmp<pid>.<k>") whose process no longer exists: what a
// killed run left. Call only while holding the DirectoryLock, so that no other run is between
// creating such a file and renaming it.
void RemoveStaleTemporaryFiles();

// The longest record file that is read.
inline constexpr size_t kSmallFileLimit = 64 * 1024;

// Reads a regular file of at most kSmallFileLimit bytes: the one safe read
// of the record files. A link is followed only when the link and its target
// belong to the user running (a link that another user may have planted
// would show that user a file of ours when we rewrite it). The file is
// opened without blocking, so a FIFO or device never stalls the reader.
// nullopt with errno set when it cannot be read: ENOENT when it does not
// exist, EINVAL when it is not a regular file, EFBIG when it is longer,
// EACCES (and *refusedLink true, when given) for a link that is not followed.
std::optional<std::string> ReadSmallRegularFile(const char* path, bool* refusedLink = nullptr);

// Reads a whole file, such as one of /proc. nullopt with errno set when it
// cannot be opened or read.
std::optional<std::string> ReadWholeFile(const char* path);

// Opens `path` for appending, creating it (0666 less the umask) when missing
// and create is true. The file must be a regular file of the user running
// with no other hard link, not marked read-only (for root: no write bit at
// all); a link is followed only when the link and its target belong to the
// user running, and never to a missing target. -1 with errno set on refusal.
int OpenForAppend(const char* path, bool create = true);

// Whether `path` can be appended to by OpenForAppend: 0 when it can or does
// not exist, else the errno of the refusal.
int CheckAppendable(const char* path);

// Enters name (relative to the working directory) into the list of files
// that an interrupt removes; the slot to forget it by, or -1 when the list
// is full or the name too long (the file is then only removed by a later
// run). With fd (open on the file) the interrupt removes the name only
// while it still names that file.
int RegisterTransientFile(const std::string& name, int fd = -1);
// Takes the entry of slot (may be -1) off the list.
void ForgetTransientFile(int slot);

// The process's umask, read without changing it where the system allows.
mode_t CurrentUmask();

// The bytes a text-mode write stores: every "\n" becomes "\r\n".
std::string WithCrLf(std::string_view text);

// Converts UTF-8 text to CP932 (Windows Shift_JIS); nullopt when the text
// holds a character that CP932 cannot represent or is not valid UTF-8.
std::optional<std::string> Utf8ToCp932(std::string_view text);

}  // namespace wexal::detail
