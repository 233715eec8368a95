// Checked file writes, safe replacement of a file, the directory's lock,
// reading of small files, and text conversion.
#include "core/FileIo.h"
#include "core/FileNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include "core/Translate.h"

namespace wexal::detail {

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

namespace {

// Distinguishes the temporary names of one process.
std::atomic<unsigned> tempCounter{0};

constexpr const char* kTempMark = ".tmp";
// The files whose temporary files carry this program's naming.
constexpr const char* kReplacedFiles[] = {kDigitsFile, kRecordFile, kRecordBackupFile,
                                          kMillisecondFile};

// close() that is not repeated after EINTR: on Linux the descriptor is
// released even then, and a second close could hit another thread's file.
bool CloseChecked(int fd) {
    return ::close(fd) == 0 || errno == EINTR;
}

void CloseKeepingErrno(int fd) {
    int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
}

bool InSupplementaryGroups(gid_t gid) {
    int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    count = ::getgroups(count, groups.data());
    for (int k = 0; k < count; ++k)
        if (groups[static_cast<size_t>(k)] == gid) return true;
    return false;
}

// Whether the user running has protected the regular file st from writing.
// For other users the permission bits of their class decide, as the kernel
// decides. Root may write any file, so for root a file without any write
// bit counts as protected: that is how a user marks a file read-only.
bool WriteProtected(const struct stat& st) {
    const uid_t uid = ::geteuid();
    if (uid == 0) return (st.st_mode & 0222) == 0;
    if (st.st_uid == uid) return (st.st_mode & S_IWUSR) == 0;
    if (st.st_gid == ::getegid() || InSupplementaryGroups(st.st_gid)) {
        return (st.st_mode & S_IWGRP) == 0;
    }
    return (st.st_mode & S_IWOTH) == 0;
}

// The digits of a process id in "<file>.tmp<pid>.<k>", or 0 when name is
// not a temporary name of this program.
pid_t TemporaryFileOwner(std::string_view name) {
    for (std::string_view file : kReplacedFiles) {
        std::string prefix = std::string(file) + kTempMark;
        if (name.substr(0, prefix.size()) != prefix) continue;
        std::string_view rest = name.substr(prefix.size());
        size_t dot = rest.find('.');
        if (dot == 0 || dot == std::string_view::npos || dot + 1 == rest.size()) return 0;
        auto allDigits = [](std::string_view digits) {
            return digits.size() <= 9 &&
                   digits.find_first_not_of("0123456789") == std::string_view::npos;
        };
        if (!allDigits(rest.substr(0, dot)) || !allDigits(rest.substr(dot + 1))) return 0;
        pid_t pid = 0;
        std::from_chars(rest.data(), rest.data() + dot, pid);
        return pid;
    }
    return 0;
}

// Whether the rename over the existing file old at path would be refused:
// in a directory with the sticky bit (such as /tmp), only the owner of a
// file, the owner of the directory and root may replace it. EPERM then, as
// rename gives, so that the refusal is known before the file is written.
int RenameRefusal(const std::string& path, const struct stat& old) {
    const uid_t uid = ::geteuid();
    if (uid == 0 || old.st_uid == uid) return 0;
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat dir {};
    if (::stat(directory.c_str(), &dir) != 0) return 0;
    return (dir.st_mode & S_ISVTX) != 0 && dir.st_uid != uid ? EPERM : 0;
}

}  // namespace

ReplacementFile::ReplacementFile(std::string path) : path_(std::move(path)) {}

ReplacementFile::~ReplacementFile() {
    Abandon();
}

bool ReplacementFile::Open() {
    Abandon();
    // The mode of the file replaced, read without following a link: a link
    // is replaced, not the file it points to.
    mode_t mode = 0666 & ~CurrentUmask();
    struct stat old {};
    if (::lstat(path_.c_str(), &old) == 0) {
        if (int refusal = RenameRefusal(path_, old); refusal != 0) {
            errno = refusal;
            return false;
        }
        if (S_ISREG(old.st_mode)) {
            if (WriteProtected(old)) {
                errno = EACCES;
                return false;
            }
            // Another user's mode is not taken over: a file that user left
            // writable for all would stay writable for that user.
            if (old.st_uid == ::geteuid()) mode = old.st_mode & 0777;
        }
    }
    // O_EXCL with a fresh name never opens a file that someone else made,
    // and O_NOFOLLOW never writes through a link planted under that name.
    // The file is private (0600) until it has its final mode, before any
    // byte is in it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, "%s%ld.%u", kTempMark, static_cast<long>(::getpid()),
                      tempCounter.fetch_add(1));
        std::string candidate = path_ + suffix;
        int slot = RegisterTransientFile(candidate);
        int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_ = fd;
            slot_ = slot;
            tempPath_ = std::move(candidate);
            if (::fchmod(fd_, mode) == 0) return true;
            Abandon();
            return false;
        }
        int openErrno = errno;
        ForgetTransientFile(slot);
        errno = openErrno;
        if (errno != EEXIST) return false;
    }
    return false;
}

bool ReplacementFile::Write(std::string_view bytes) {
    if (fd_ < 0) return false;
    if (WriteAll(fd_, bytes.data(), bytes.size())) return true;
    Abandon();
    return false;
}

bool ReplacementFile::Commit() {
    if (fd_ < 0) return false;
    // The data must be on disk before the rename makes it the file's content,
    // or a crash could leave an empty file under the old name.
    bool ok = ::fsync(fd_) == 0;
    int fd = std::exchange(fd_, -1);
    ok = CloseChecked(fd) && ok;
    if (ok && ::rename(tempPath_.c_str(), path_.c_str()) == 0) {
        tempPath_.clear();
        ForgetTransientFile(std::exchange(slot_, -1));
        return true;
    }
    Abandon();
    return false;
}

void ReplacementFile::Abandon() {
    int savedErrno = errno;
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    ForgetTransientFile(std::exchange(slot_, -1));
    errno = savedErrno;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes) {
    ReplacementFile file(path);
    return file.Open() && file.Write(bytes) && file.Commit();
}

int CheckReplaceable(const std::string& path) {
    ReplacementFile probe(path);
    if (!probe.Open()) return errno != 0 ? errno : EIO;
    probe.Abandon();
    return 0;
}

int CheckRenameAllowed(const std::string& path) {
    struct stat old {};
    if (::lstat(path.c_str(), &old) != 0) return 0;
    return RenameRefusal(path, old);
}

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
// *noticed is false) after kQuietWait. False with errno set otherwise.
bool TakeFlock(int fd, bool wait, const Notice& notice, bool* noticed) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || !wait) return false;
        if (!notice || *noticed) break;
        if (std::chrono::steady_clock::now() - start >= kQuietWait) {
            *noticed = true;
            notice(LockWaitText(HolderPid(fd)));
            break;
        }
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

bool DirectoryLock::Acquire(const Notice& notice) {
    return Lock(true, notice);
}

bool DirectoryLock::TryAcquire() {
    return Lock(false, {});
}

bool DirectoryLock::Lock(bool wait, const Notice& notice) {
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
        if (!TakeFlock(fd, wait, notice, &noticed)) {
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

void ClearStaleFiles() {
    DirectoryLock lock;
    if (!lock.TryAcquire()) return;
    RemoveStaleTemporaryFiles();
}

void RemoveStaleTemporaryFiles() {
    DIR* dir = ::opendir(".");
    if (dir == nullptr) return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        pid_t owner = TemporaryFileOwner(entry->d_name);
        if (owner <= 0 || owner == self) continue;
        // A process that still exists (or that we may not signal) may still
        // be writing its file.
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (::lstat(entry->d_name, &st) == 0 && S_ISREG(st.st_mode)) ::unlink(entry->d_name);
    }
    ::closedir(dir);
}

namespace {

// Opens path with flags, never through a link that another user may have
// planted: a link is followed only when it belongs to the user running, and
// then only to a file of that user, as the kernel's protected_symlinks rule
// has it. O_CREAT creates a missing file, but never a link's missing target.
// -1 with errno set on failure; a refused link sets EACCES and *refusedLink.
int OpenWithoutForeignLink(const char* path, int flags, mode_t mode, bool* refusedLink) {
    if (refusedLink) *refusedLink = false;
    int fd = ::open(path, flags | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != ELOOP) return fd;
    // A link: its owner and its target are read from the link itself, held
    // by an O_PATH descriptor, so that no other link can be swapped in
    // between the look and the open.
    const uid_t uid = ::geteuid();
    auto refuse = [refusedLink](int linkFd) {
        if (linkFd >= 0) ::close(linkFd);
        if (refusedLink) *refusedLink = true;
        errno = EACCES;
        return -1;
    };
    int linkFd = ::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (linkFd < 0) return -1;
    struct stat link {};
    if (::fstat(linkFd, &link) != 0) {
        CloseKeepingErrno(linkFd);
        return -1;
    }
    if (!S_ISLNK(link.st_mode) || link.st_uid != uid) return refuse(linkFd);
    char target[PATH_MAX];
    ssize_t length = ::readlinkat(linkFd, "", target, sizeof target - 1);
    if (length < 0) {
        CloseKeepingErrno(linkFd);
        return -1;
    }
    ::close(linkFd);
    target[length] = '\0';
    // A relative target is relative to the directory that holds the link.
    std::string resolved = target;
    std::string_view name = path;
    if (resolved[0] != '/' && name.find('/') != std::string_view::npos) {
        resolved = std::string(name.substr(0, name.rfind('/') + 1)) + resolved;
    }
    fd = ::open(resolved.c_str(), flags & ~(O_CREAT | O_EXCL), mode);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        CloseKeepingErrno(fd);
        return -1;
    }
    if (st.st_uid != uid) return refuse(fd);
    return fd;
}

}  // namespace

std::optional<std::string> ReadSmallRegularFile(const char* path, bool* refusedLink) {
    int fd = OpenWithoutForeignLink(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0, refusedLink);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        CloseKeepingErrno(fd);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kSmallFileLimit)) {
        ::close(fd);
        errno = S_ISREG(st.st_mode) ? EFBIG : EINVAL;
        return std::nullopt;
    }
    // The file may grow while it is read: one byte more than the limit is
    // asked for, to notice that.
    std::string content(kSmallFileLimit + 1, '\0');
    size_t have = 0;
    while (have < content.size()) {
        ssize_t got = ::read(fd, content.data() + have, content.size() - have);
        if (got < 0) {
            if (errno == EINTR) continue;
            CloseKeepingErrno(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        have += static_cast<size_t>(got);
    }
    ::close(fd);
    if (have > kSmallFileLimit) {
        errno = EFBIG;
        return std::nullopt;
    }
    content.resize(have);
    return content;
}

int OpenForAppend(const char* path, bool create) {
    const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd = OpenWithoutForeignLink(path, flags, 0666, nullptr);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        CloseKeepingErrno(fd);
        return -1;
    }
    // Only a file of the user running, under no other name (a hard link
    // planted by another user to one of the user's files would have the
    // line appended there), and not marked read-only: the rule of the files
    // that are replaced.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
        WriteProtected(st)) {
        ::close(fd);
        errno = S_ISREG(st.st_mode) ? EACCES : EINVAL;
        return -1;
    }
    // Regular files never block; the flag was for the open alone.
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    return fd;
}

int CheckAppendable(const char* path) {
    int fd = OpenForAppend(path, false);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    ::close(fd);
    return 0;
}

mode_t CurrentUmask() {
    // Linux shows the umask in /proc/self/status; changing it to read it
    // would race with other threads creating files.
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) {
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask & 0777);
    }
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

std::optional<std::string> ReadWholeFile(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    char buffer[1 << 14];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            CloseKeepingErrno(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        content.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return content;
}

std::string WithCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

std::optional<std::string> Utf8ToCp932(std::string_view text) {
    iconv_t cd = ::iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // A CP932 character never takes more bytes than its UTF-8 form.
    std::string out(text.size(), '\0');
    std::string in(text);
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    size_t result = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    if (result == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace wexal::detail
