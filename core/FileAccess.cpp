// Checked writes and closes, the write protection of a file, the umask.
#include "core/FileAccess.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

namespace {

bool InSupplementaryGroups(gid_t gid) {
    int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    count = ::getgroups(count, groups.data());
    for (int k = 0; k < count; ++k)
        if (groups[static_cast<size_t>(k)] == gid) return true;
    return false;
}

}  // namespace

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

}  // namespace wexal::detail
