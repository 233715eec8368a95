// The result files: pai.dat (the decimal text of a run), pi.dat (its digits
// laid out for reading) and pi.log (one line per finished run).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/FileIo.h"
#include "core/core.h"

namespace wexal {

namespace {

constexpr const char* kResultTextFile = "pai.dat";
constexpr const char* kDigitsFile = "pi.dat";
constexpr const char* kLogFile = "pi.log";

// Removes pai.dat; a file that is already gone counts as removed.
bool RemoveResultText() {
    return ::unlink(kResultTextFile) == 0 || errno == ENOENT;
}

// The layout of pi.dat as a character machine over the decimal text.
// Each digit is copied and counted into groups of ten, groups into lines of
// ten and lines into blocks of ten; a blank separates groups, a line end
// closes a line, and one more line end follows each block. Any other
// character is copied and followed by two line ends, and the counting starts
// afresh, so the "3" before the point stands alone on the first line.
class DigitLayout {
  public:
    // Feeds one character of the text into the output.
    void Put(char c, std::string& out) {
        out.push_back(c);
        if (c < '0' || c > '9') {
            out.append("\r\n\r\n");
            digits_ = groups_ = lines_ = 0;
            return;
        }
        if (++digits_ < 10) return;
        digits_ = 0;
        if (++groups_ < 10) {
            out.push_back(' ');
            return;
        }
        groups_ = 0;
        out.append("\r\n");
        if (++lines_ < 10) return;
        lines_ = 0;
        out.append("\r\n");
    }

    // Ends the last line.
    static void Finish(std::string& out) { out.append("\r\n"); }

  private:
    int digits_ = 0;
    int groups_ = 0;
    int lines_ = 0;
};

// The characters that end the text of pai.dat: the "e" of its exponent, or
// the line end of its one line when the exponent is missing.
bool EndsText(char c) {
    return c == 'e' || c == '\r' || c == '\n';
}

// Reads pai.dat from fd and writes the laid-out digits to out. False when a
// read or a write fails.
bool LayOutDigits(int fd, detail::ReplacementFile& out) {
    constexpr size_t kChunk = size_t{1} << 20;
    std::string input(kChunk, '\0');
    std::string output;
    // A character of input makes at most 5 bytes of output.
    output.reserve(5 * kChunk + 8);
    DigitLayout layout;
    for (;;) {
        ssize_t got = ::read(fd, input.data(), input.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // The end of the file ends the text like its "e".
        bool ended = got == 0;
        for (ssize_t k = 0; k < got; ++k) {
            char c = input[static_cast<size_t>(k)];
            if (EndsText(c)) {
                ended = true;
                break;
            }
            layout.Put(c, output);
        }
        if (ended) DigitLayout::Finish(output);
        if (!out.Write(output)) return false;
        output.clear();
        if (ended) return true;
    }
}

}  // namespace

bool WriteResultText(const char* text) {
    int fd = ::open(kResultTextFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = detail::WriteWithCrLf(fd, text) && detail::WriteWithCrLf(fd, "\n");
    ok = ::close(fd) == 0 && ok;
    // A partial pai.dat is of no use to anyone; do not leave it behind.
    if (!ok) RemoveResultText();
    return ok;
}

bool FormatDigitsFile() {
    int in = ::open(kResultTextFile, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        RemoveResultText();
        return false;
    }
    detail::ReplacementFile out(kDigitsFile);
    bool ok = out.Open() && LayOutDigits(in, out) && out.Commit();
    ::close(in);
    // pai.dat goes in any case: it is a transient file, and a large one left
    // on a full disk would keep the disk full.
    ok = RemoveResultText() && ok;
    return ok;
}

bool AppendLogLine(int digits, int hours, int minutes, int seconds, const std::string& dateText) {
    char head[64];
    std::snprintf(head, sizeof head, "%8d桁を%2d時間", digits, hours);
    char minuteField[32];
    std::snprintf(minuteField, sizeof minuteField, minutes < 10 ? " 0%d分" : " %2d分", minutes);
    char secondField[32];
    std::snprintf(secondField, sizeof secondField, seconds < 10 ? " 0%d秒" : " %2d秒", seconds);
    std::string line =
        std::string(head) + minuteField + secondField + "で計算しました。日時 " + dateText;
    std::optional<std::string> bytes = detail::Utf8ToCp932(detail::WithCrLf(line));
    if (!bytes) return false;

    int fd = ::open(kLogFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    off_t previousSize = ::lseek(fd, 0, SEEK_END);
    bool ok = previousSize >= 0 && detail::WriteAll(fd, bytes->data(), bytes->size());
    // A line cut short by a full disk would be glued to the next run's line:
    // take the partial line back out.
    if (!ok && previousSize >= 0) {
        int savedErrno = errno;
        [[maybe_unused]] int ignored = ::ftruncate(fd, previousSize);
        errno = savedErrno;
    }
    ok = ::close(fd) == 0 && ok;
    return ok;
}

}  // namespace wexal
