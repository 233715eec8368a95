// Replacement of a file through a private temporary file, and the
// removal of the temporary files that killed runs left.
#include "core/ReplacementFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <utility>

#include "core/FileAccess.h"
#include "core/FileNames.h"
#include "core/TransientFiles.h"

namespace wexal::detail {

namespace {

// Distinguishes the temporary names of one process.
std::atomic<unsigned> tempCounter{0};

constexpr const char* kTempMark = ".tmp";
// The files of the working directory whose temporary files are named after
// them; pi.lock's are the probes of the check before a run.
constexpr const char* kReplacedFiles[] = {kDigitsFile, kRecordFile, kRecordBackupFile,
                                          kMillisecondFile, kLockFile};
// The temporary files of any other file: a short fixed name in the file's
// directory, so that the name stays within 255 bytes whatever the file's.
constexpr const char* kOtherTempPrefix = ".wexal.tmp";

// Whether rest is "<pid>.<k>" in digits; the pid, else 0.
pid_t PidAndCounter(std::string_view rest) {
    const size_t dot = rest.find('.');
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

// The process of a temporary name of another file (".wexal.tmp<pid>.<k>"),
// or 0.
pid_t OtherTemporaryFileOwner(std::string_view name) {
    const std::string_view prefix = kOtherTempPrefix;
    if (name.substr(0, prefix.size()) != prefix) return 0;
    return PidAndCounter(name.substr(prefix.size()));
}

// The directory part of path, with its slash ("" for a bare name), and
// whether path is a bare name of one of kReplacedFiles.
std::string DirectoryPart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool NamedAfterItself(const std::string& path) {
    for (std::string_view file : kReplacedFiles)
        if (path == file) return true;
    return false;
}

// The digits of a process id in "<file>.tmp<pid>.<k>", or 0 when name is
// not a temporary name of this program.
pid_t TemporaryFileOwner(std::string_view name) {
    for (std::string_view file : kReplacedFiles) {
        std::string prefix = std::string(file) + kTempMark;
        if (name.substr(0, prefix.size()) != prefix) continue;
        return PidAndCounter(name.substr(prefix.size()));
    }
    return 0;
}

// Removes the regular files of directory (with its slash, "" for the
// working one) whose names owner maps to a process that no longer exists,
// and, with ownOnly, only those of the user running.
template <typename Owner>
void RemoveStaleIn(const std::string& directory, const Owner& owner, bool ownOnly) {
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t pid = owner(entry->d_name);
        if (pid <= 0 || pid == self) continue;
        // A process that still exists (or that we may not signal) may still
        // be writing its file.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        const std::string name = directory + entry->d_name;
        struct stat st {};
        if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            (!ownOnly || st.st_uid == ::geteuid())) {
            ::unlink(name.c_str());
        }
    }
    ::closedir(dir);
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
        const bool own = NamedAfterItself(path_);
        std::snprintf(suffix, sizeof suffix, "%s%ld.%u", own ? kTempMark : kOtherTempPrefix,
                      static_cast<long>(::getpid()), tempCounter.fetch_add(1));
        std::string candidate = own ? path_ + suffix : DirectoryPart(path_) + suffix;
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

void RemoveStaleTemporaryFiles() {
    RemoveStaleIn("", TemporaryFileOwner, false);
}

void RemoveStaleTemporaryFilesBeside(const std::string& path) {
    if (NamedAfterItself(path)) return;
    RemoveStaleIn(DirectoryPart(path), OtherTemporaryFileOwner, true);
}

bool IsTemporaryFileName(std::string_view name) {
    return TemporaryFileOwner(name) > 0 || OtherTemporaryFileOwner(name) > 0;
}

}  // namespace wexal::detail
