// Opening without another user's links: bounded reads, appends.
#include "core/SafeOpen.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/FileAccess.h"

namespace wexal::detail {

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

// Whether the file st at path lies in a sticky directory that others may
// write (such as /tmp) and belongs neither to the user running nor to the
// directory's owner: a file that someone else may have put there for us to
// open, which the kernel's protected_regular rule keeps O_CREAT opens off.
bool PlantedInSharedDirectory(const char* path, const struct stat& st) {
    const uid_t uid = ::geteuid();
    if (st.st_uid == uid) return false;
    const std::string_view name = path;
    const size_t slash = name.rfind('/');
    const std::string directory =
        slash == std::string_view::npos ? "." : std::string(name.substr(0, slash + 1));
    struct stat dir {};
    if (::stat(directory.c_str(), &dir) != 0) return true;
    return (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0 && st.st_uid != dir.st_uid;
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
    // Only a regular file under no other name (a hard link planted by
    // another user to one of the user's files would have the line appended
    // there) that the user may write: in a group's directory the group's
    // log takes the lines of every member. Marked read-only (for root: no
    // write bit at all), it is left alone.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || WriteProtected(st) ||
        PlantedInSharedDirectory(path, st)) {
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

}  // namespace wexal::detail
