// Small file helpers of the core: checked writes, replacement of a file
// through a temporary file, CR LF line ends and the CP932 conversion.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wexal::detail {

// Writes all of data to fd, continuing after short writes and EINTR.
bool WriteAll(int fd, const char* data, size_t size);

// Writes text to fd as a text-mode write stores it: every "\n" as "\r\n".
bool WriteWithCrLf(int fd, std::string_view text);

// Writes a file that replaces `path` only once it is complete: the bytes go
// to a new temporary file in the same directory, which Commit flushes to
// disk, closes and renames over `path`. Any failure, or destruction without
// Commit, removes the temporary file and leaves `path` as it was.
class ReplacementFile {
  public:
    explicit ReplacementFile(std::string path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file; false when it cannot be created.
    bool Open();
    // Appends bytes; false (and the file abandoned) when a write fails.
    bool Write(std::string_view bytes);
    // Syncs, closes and renames into place; false when any step fails.
    bool Commit();

  private:
    void Abandon();

    std::string path_;
    std::string tempPath_;
    int fd_ = -1;
};

// Replaces `path` with exactly `bytes` through a ReplacementFile.
bool ReplaceFileContents(const std::string& path, std::string_view bytes);

// Reads a whole file. nullopt with errno set when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const char* path);

// The bytes a text-mode write stores: every "\n" becomes "\r\n".
std::string WithCrLf(std::string_view text);

// Converts UTF-8 text to CP932 (Windows Shift_JIS); nullopt when the text
// holds a character that CP932 cannot represent or is not valid UTF-8.
std::optional<std::string> Utf8ToCp932(std::string_view text);

}  // namespace wexal::detail
