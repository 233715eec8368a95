// The result files: pai.dat (the decimal text of a run), pi.dat (its digits
// laid out for reading) and pi.log (one line per finished run).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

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

// Lays out input up to the end of its text into output; true when the end
// of the text was met (and the last line ended).
bool LayOutPiece(std::string_view input, DigitLayout& layout, std::string& output) {
    for (char c : input) {
        if (EndsText(c)) {
            DigitLayout::Finish(output);
            return true;
        }
        layout.Put(c, output);
    }
    return false;
}

// Reads pai.dat from fd and writes the laid-out digits to out, and to check
// when there is one. False when a read or a write fails.
bool LayOutDigits(int fd, detail::ReplacementFile& out, DigitsFileCheck* check) {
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
        bool ended =
            LayOutPiece(std::string_view(input.data(), static_cast<size_t>(got)), layout, output);
        // The end of the file ends the text like its "e".
        if (!ended && got == 0) {
            DigitLayout::Finish(output);
            ended = true;
        }
        if (!out.Write(output)) return false;
        if (check != nullptr) check->Consume(output);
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
    return FormatDigitsFile(nullptr);
}

bool FormatDigitsFile(DigitsFileCheck* check) {
    int in = ::open(kResultTextFile, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        RemoveResultText();
        return false;
    }
    detail::ReplacementFile out(kDigitsFile);
    bool ok = out.Open() && LayOutDigits(in, out, check) && (check == nullptr || check->Accept()) &&
              out.Commit();
    ::close(in);
    // pai.dat goes in any case: it is a transient file, and a large one left
    // on a full disk would keep the disk full.
    ok = RemoveResultText() && ok;
    return ok;
}

void LayOutDigitText(std::string_view text, const std::function<void(std::string_view)>& consume) {
    constexpr size_t kChunk = size_t{1} << 20;
    std::string output;
    output.reserve(5 * kChunk + 8);
    DigitLayout layout;
    for (;;) {
        std::string_view piece = text.substr(0, kChunk);
        text.remove_prefix(piece.size());
        bool ended = LayOutPiece(piece, layout, output);
        if (!ended && text.empty()) {
            DigitLayout::Finish(output);
            ended = true;
        }
        consume(output);
        output.clear();
        if (ended) return;
    }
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
