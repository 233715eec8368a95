// The checks of a path before a run writes there.
#include "core/PathChecks.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <string_view>

#include "core/FileNames.h"
#include "core/ReplacementFile.h"

namespace wexal {

namespace {

// The kernel's own limit of links followed in one path.
constexpr int kMostLinks = 40;

// Cuts path at its slashes and drops the empty pieces, so "/a//b/" gives "a" and "b". The leading
// slash leaves no trace here, so a caller that needs to know whether the path is absolute looks at
// its first character. "." and ".." are kept as components.
std::deque<std::string> Components(std::string_view path) {
    std::deque<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        // Without this, npos + 1 would wrap start to 0 and the loop would never end; with it,
        // start passes path.size() after the last piece.
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string Joined(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// path without the slashes that end it (but "/" itself).
std::string_view Trimmed(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

// The directory part of path ("." for a bare name) and its last component.
std::string DirectoryOf(const std::string& path) {
    // "/a/b/" gives "/a", "/a" gives "/" and "a" gives ".".
    const std::string_view trimmed = Trimmed(path);
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return slash == 0 ? "/" : std::string(trimmed.substr(0, slash));
}

std::string NameOf(const std::string& path) {
    const std::string_view trimmed = Trimmed(path);
    const size_t slash = trimmed.rfind('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::string RealDirectory(const std::string& directory) {
    char resolved[PATH_MAX];
    // Empty when the directory cannot be resolved. An empty text lies within none of the roots
    // tested in this file, so those tests then refuse nothing.
    if (::realpath(directory.c_str(), resolved) == nullptr) return {};
    return resolved;
}

bool Within(const std::string& path, std::string_view root) {
    // The character after the root must be a slash or the end: "/proc/1" is within "/proc", but
    // "/process" is not.
    return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

// The directories that belong to the system: a link there is never
// replaced by a file of digits.
bool SystemDirectory(const std::string& real) {
    // These are compared as text, so real must already be resolved: a directory reached through a
    // link is judged by where it really lies.
    static constexpr std::string_view kRoots[] = {"/dev",  "/proc", "/sys",  "/run",
                                                  "/etc",  "/usr",  "/bin",  "/sbin",
                                                  "/lib",  "/lib32", "/lib64", "/boot"};
    for (std::string_view root : kRoots)
        if (Within(real, root)) return true;
    return false;
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "not a regular file";
}

}  // namespace

// Walks the path one component at a time. reached is the part already walked, free of links, and
// rest is what is still to come; a link's target is put in front of rest instead of being left to
// the system to follow.
std::string ForeignLinkOnPath(const std::string& path, bool last) {
    const uid_t uid = ::geteuid();
    std::deque<std::string> rest = Components(path);
    // An empty reached stands for the working directory.
    std::string reached = !path.empty() && path[0] == '/' ? "/" : "";
    int links = 0;
    while (!rest.empty()) {
        const std::string part = rest.front();
        rest.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            // reached holds no link, so its parent is the lexical one.
            if (reached.empty() || reached == "..") {
                // A relative path may climb above the working directory, so the ".." parts are
                // kept: "" becomes "..", then "../..", and the next branch appends further ones.
                // At "/" the parent is "/" itself.
                reached = reached.empty() ? ".." : "../..";
            } else if (NameOf(reached) == "..") {
                reached += "/..";
            } else if (reached != "/") {
                reached = DirectoryOf(reached);
                // Back to the empty form, so that "a/.." ends at the working directory as it
                // began.
                if (reached == ".") reached.clear();
            }
            continue;
        }
        const std::string candidate = Joined(reached, part);
        struct stat link {};
        // A component that is missing or cannot be examined ends the walk with no link reported.
        if (::lstat(candidate.c_str(), &link) != 0) return {};
        if (!S_ISLNK(link.st_mode)) {
            reached = candidate;
            continue;
        }
        // Nothing follows this link, and without last the final component is not followed.
        if (rest.empty() && !last) return {};
        struct stat directory {};
        if (::stat(reached.empty() ? "." : reached.c_str(), &directory) != 0) return {};
        const bool sharedSticky =
            (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
        if (sharedSticky && link.st_uid != uid && link.st_uid != directory.st_uid) {
            return candidate;
        }
        char target[PATH_MAX];
        // readlink adds no terminating zero, so the text is built from the returned length.
        const ssize_t length = ::readlink(candidate.c_str(), target, sizeof target - 1);
        // Stopping at a length of 0 also keeps text[0] below valid, and the count ends a cycle of
        // links.
        if (length <= 0 || ++links > kMostLinks) return {};
        const std::string text(target, static_cast<size_t>(length));
        std::deque<std::string> more = Components(text);
        // For "/tmp/l/x" with l pointing to "a/b", rest becomes a, b, x and reached stays "/tmp";
        // an absolute target starts again from "/".
        rest.insert(rest.begin(), more.begin(), more.end());
        if (text[0] == '/') reached = "/";
    }
    return {};
}

bool NamesStandardOutput(const std::string& path) {
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/1";
    for (const std::string& name :
         {std::string("/dev/stdout"), std::string("/dev/fd/1"), std::string("/proc/self/fd/1"),
          std::string("/proc/thread-self/fd/1"), own}) {
        if (path == name) return true;
    }
    return false;
}

std::string OwnFileNamedBy(const std::string& path, bool digitsFile) {
    const char* const own[] = {detail::kLockFile,        detail::kLogFile,
                               detail::kRecordFile,      detail::kRecordBackupFile,
                               detail::kMillisecondFile, detail::kDigitsFile};
    // Leaving out the digits file works only while it is the last entry of own: the count goes
    // from 6 to 5.
    const size_t count = std::size(own) - (digitsFile ? 1 : 0);
    struct stat here {}, there {};
    const std::string name = NameOf(path);
    // The test by directory and name also catches a file that does not exist yet, which has no
    // inode to compare.
    if (::stat(".", &here) == 0 && ::stat(DirectoryOf(path).c_str(), &there) == 0 &&
        here.st_dev == there.st_dev && here.st_ino == there.st_ino) {
        for (size_t k = 0; k < count; ++k)
            if (name == own[k]) return own[k];
        if (detail::IsTemporaryFileName(name)) return name;
    }
    struct stat target {};
    // stat follows links, so a link or a hard link elsewhere to one of these files is found by its
    // inode, whatever its name.
    if (::stat(path.c_str(), &target) != 0) return {};
    for (size_t k = 0; k < count; ++k) {
        struct stat file {};
        if (::stat(own[k], &file) == 0 && file.st_dev == target.st_dev &&
            file.st_ino == target.st_ino) {
            return own[k];
        }
    }
    return {};
}

std::string TargetRefusal(const std::string& path) {
    // This comes before the calls below that resolve the path and would follow such a link.
    if (const std::string link = ForeignLinkOnPath(path, false); !link.empty()) {
        return "'" + link + "' is another user's link in a sticky directory";
    }
    // /dev/fd/N and the like: a descriptor, not a place for a file.
    const std::string directory = RealDirectory(DirectoryOf(path));
    if (Within(directory, "/proc")) return "a file descriptor of the process, not a regular file";
    struct stat named {};
    // Nothing stands under the name, so there is nothing to refuse.
    if (::lstat(path.c_str(), &named) != 0) return {};
    if (!S_ISLNK(named.st_mode)) {
        if (S_ISREG(named.st_mode) || S_ISDIR(named.st_mode)) return {};
        return std::string(KindOf(named.st_mode)) + ", not a regular file";
    }
    // A link is replaced, not followed; but not one that stands for a
    // device or a descriptor, nor one of the system's.
    if (SystemDirectory(directory)) return "a link in a directory of the system";
    char target[PATH_MAX];
    // Files under /proc can report themselves as regular, which the test of the type below would
    // let through.
    if (::realpath(path.c_str(), target) != nullptr && Within(target, "/proc")) {
        return "a link to a file descriptor, not a regular file";
    }
    struct stat followed {};
    // A link whose target is missing fails here and is accepted, since the link itself is what
    // gets replaced.
    if (::stat(path.c_str(), &followed) == 0 && !S_ISREG(followed.st_mode)) {
        return std::string("a link to ") + KindOf(followed.st_mode) + ", not a regular file";
    }
    return {};
}

}  // namespace wexal
