// A working directory that cannot be written: the tests' way to make file
// operations fail, for root as for other users.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

namespace wexal::test {

enum class Trouble { kReadOnly, kFull };

inline void PrintTo(Trouble t, std::ostream* os) {
    *os << (t == Trouble::kReadOnly ? "read-only" : "full");
}

// A directory ./fs that becomes the working directory and is then made
// unwritable. Root ignores directory permissions, so it gets a small tmpfs,
// remounted read-only or filled up; other users get chmod 0555 for the
// read-only case, with its files made 0444 (a full file system needs the
// mount).
class TroubleDir {
  public:
    static constexpr const char* kMountPoint = "fs";
    static constexpr size_t kFileSystemBytes = 256 * 1024;

    ~TroubleDir() {
        if (!entered_) return;
        if (chmodded_) ::chmod(".", 0755);
        if (::chdir("..") != 0) return;
        if (mounted_ && ::umount2(kMountPoint, 0) != 0) ::umount2(kMountPoint, MNT_DETACH);
    }

    // Makes ./fs the working directory; the reason when it cannot be made.
    std::string Enter(Trouble trouble) {
        if (::mkdir(kMountPoint, 0755) != 0) return Error("mkdir");
        bool root = ::geteuid() == 0;
        if (root || trouble == Trouble::kFull) {
            std::string options = "size=" + std::to_string(kFileSystemBytes) + ",mode=0755";
            if (::mount("tmpfs", kMountPoint, "tmpfs", 0, options.c_str()) != 0) {
                return "cannot mount a tmpfs (" + std::string(std::strerror(errno)) + "), so " +
                       (trouble == Trouble::kFull
                            ? "no small file system can be filled"
                            : "no directory can be made read-only for root, who ignores "
                              "directory permissions");
            }
            mounted_ = true;
        }
        if (::chdir(kMountPoint) != 0) return Error("chdir");
        entered_ = true;
        return {};
    }

    // Makes the working directory unwritable, or full but for `leaveFree`
    // bytes; the reason when this fails.
    std::string Apply(Trouble trouble, size_t leaveFree) {
        if (trouble == Trouble::kReadOnly) {
            if (!mounted_) {
                // The files too: an existing writable file could be appended to.
                for (const auto& entry : std::filesystem::directory_iterator(".")) {
                    if (::chmod(entry.path().c_str(), 0444) != 0) return Error("chmod file");
                }
                if (::chmod(".", 0555) != 0) return Error("chmod");
                chmodded_ = true;
                return {};
            }
            // Remount by path: the working directory is the mount's root.
            std::string self = "../" + std::string(kMountPoint);
            if (::mount("tmpfs", self.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                return Error("remount read-only");
            }
            return {};
        }
        int fd = ::open("filler", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return Error("open filler");
        const std::string chunk(4096, 'f');
        off_t size = 0;
        for (;;) {
            ssize_t written = ::write(fd, chunk.data(), chunk.size());
            if (written <= 0) break;
            size += written;
        }
        int writeErrno = errno;
        bool shrunk = ::ftruncate(fd, size - static_cast<off_t>(leaveFree)) == 0;
        ::close(fd);
        if (writeErrno != ENOSPC) return "filling did not end in ENOSPC";
        if (!shrunk) return Error("ftruncate filler");
        return {};
    }

    // Whether the directory is a file system of its own (so that read-only
    // means EROFS) rather than a directory of mode 0555 (EACCES).
    bool Mounted() const { return mounted_; }

  private:
    static std::string Error(const char* what) {
        return std::string(what) + ": " + std::strerror(errno);
    }

    bool mounted_ = false;
    bool entered_ = false;
    bool chmodded_ = false;
};

}  // namespace wexal::test
