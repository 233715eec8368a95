// Checked file writes, safe replacement of a file, the directory's lock,
// reading of small files, and text conversion.
#include "core/FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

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

bool WriteWithCrLf(int fd, std::string_view text) {
    while (!text.empty()) {
        size_t lineEnd = text.find('\n');
        if (lineEnd == std::string_view::npos) return WriteAll(fd, text.data(), text.size());
        if (!WriteAll(fd, text.data(), lineEnd) || !WriteAll(fd, "\r\n", 2)) return false;
        text.remove_prefix(lineEnd + 1);
    }
    return true;
}

namespace {

// Distinguishes the temporary names of one process.
std::atomic<unsigned> tempCounter{0};

constexpr const char* kLockFile = "pi.lock";
constexpr const char* kTempMark = ".tmp";
// The files whose temporary files carry this program's naming.
constexpr const char* kReplacedFiles[] = {"pi.dat", "kiroku.dat", "kiroku.json"};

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
        return static_cast<pid_t>(std::stol(std::string(rest.substr(0, dot))));
    }
    return 0;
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
    if (::lstat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (WriteProtected(old)) {
            errno = EACCES;
            return false;
        }
        mode = old.st_mode & 0777;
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

DirectoryLock::~DirectoryLock() {
    Release();
}

bool DirectoryLock::Acquire() {
    Release();
    for (;;) {
        // Read-only is enough for flock, and lets a run lock a file that a
        // run of another user created. O_NONBLOCK: a FIFO planted under the
        // name must not stall the open.
        int fd = ::open(kLockFile, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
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
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                CloseKeepingErrno(fd);
                return false;
            }
        }
        // The holder before us removes the file before it lets go: the lock
        // counts only on the file that still bears the name.
        struct stat named {};
        if (::lstat(kLockFile, &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            fd_ = fd;
            slot_ = RegisterTransientFile(kLockFile);
            return true;
        }
        ::close(fd);
    }
}

void DirectoryLock::Release() {
    if (fd_ < 0) return;
    int savedErrno = errno;
    ::unlink(kLockFile);
    ForgetTransientFile(std::exchange(slot_, -1));
    ::close(std::exchange(fd_, -1));
    errno = savedErrno;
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

std::optional<std::string> ReadSmallRegularFile(const char* path, bool followLink) {
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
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

int OpenForAppend(const char* path) {
    const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
    const uid_t uid = ::geteuid();
    struct stat link {};
    int fd = -1;
    bool followed = false;
    if (::lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        // A link that another user may have planted is not followed. The
        // target must exist: following a dangling link would create a file
        // elsewhere.
        if (link.st_uid != uid) {
            errno = EACCES;
            return -1;
        }
        fd = ::open(path, flags);
        followed = true;
    } else {
        fd = ::open(path, flags | O_CREAT | O_NOFOLLOW, 0666);
    }
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        CloseKeepingErrno(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode) || (followed && st.st_uid != uid)) {
        ::close(fd);
        errno = S_ISREG(st.st_mode) ? EACCES : EINVAL;
        return -1;
    }
    // Regular files never block; the flag was for the open alone.
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    return fd;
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
