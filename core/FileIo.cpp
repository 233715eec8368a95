// Checked file writes, safe replacement of a file, and text conversion.
#include "core/FileIo.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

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

// close() that is not repeated after EINTR: on Linux the descriptor is
// released even then, and a second close could hit another thread's file.
bool CloseChecked(int fd) {
    return ::close(fd) == 0 || errno == EINTR;
}

}  // namespace

ReplacementFile::ReplacementFile(std::string path) : path_(std::move(path)) {}

ReplacementFile::~ReplacementFile() {
    Abandon();
}

bool ReplacementFile::Open() {
    Abandon();
    // O_EXCL with a fresh name: never opens a file that someone else made.
    // Mode 0666 lets the umask decide, as for any newly created file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".tmp%ld.%u", static_cast<long>(::getpid()),
                      tempCounter.fetch_add(1));
        std::string candidate = path_ + suffix;
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            tempPath_ = std::move(candidate);
            return true;
        }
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
    errno = savedErrno;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes) {
    ReplacementFile file(path);
    return file.Open() && file.Write(bytes) && file.Commit();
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
            int savedErrno = errno;
            ::close(fd);
            errno = savedErrno;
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
