// The result files: pi.dat (the digits of a run laid out for reading) and
// pi.log (one line per finished run).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "core/Cp932Text.h"
#include "core/FileAccess.h"
#include "core/FileNames.h"
#include "core/SafeOpen.h"
#include "core/core.h"

namespace wexal {

namespace {

using detail::kDigitsFile;
using detail::kLogFile;

// The bytes handed to the sink at a time: large enough for few writes,
// small beside the text of a large setting.
constexpr size_t kChunkBytes = size_t{1} << 20;

// The layout of pi.dat as a character machine over the decimal text.
// Each digit is copied and counted into groups of ten, groups into lines of
// ten and lines into blocks of ten; a blank separates groups, a line end
// closes a line, and one more line end follows each block. Any other
// character is copied and followed by two line ends, and the counting starts
// afresh, so the "3" before the point stands alone on the first line. The
// separator after a character is held until the next character comes.
class DigitLayout {
  public:
    // Feeds one character of the text into the output.
    void Put(char c, std::string& out) {
        out.append(pending_);
        pending_ = {};
        out.push_back(c);
        if (c < '0' || c > '9') {
            pending_ = "\r\n\r\n";
            digits_ = groups_ = lines_ = 0;
            return;
        }
        if (++digits_ < 10) return;
        digits_ = 0;
        if (++groups_ < 10) {
            pending_ = " ";
            return;
        }
        groups_ = 0;
        pending_ = "\r\n";
        if (++lines_ < 10) return;
        lines_ = 0;
        pending_ = "\r\n\r\n";
    }

    // Feeds a run of decimal digits: as Put for each, a group's worth of
    // them appended at a time.
    void PutDigits(std::string_view digits, std::string& out) {
        while (!digits.empty()) {
            const size_t take = std::min(digits.size(), size_t(10 - digits_));
            out.append(pending_);
            pending_ = {};
            out.append(digits.substr(0, take - 1));
            digits_ += int(take) - 1;
            Put(digits[take - 1], out);
            digits.remove_prefix(take);
        }
    }

    // Ends the last line. The separator held after the last character is
    // written first, as the layout has always done, unless the text was cut
    // after its last digit: then the output ends in that digit and one line
    // end.
    void Finish(std::string& out, bool cut) {
        if (!cut) out.append(pending_);
        out.append("\r\n");
    }

  private:
    std::string_view pending_;
    int digits_ = 0;
    int groups_ = 0;
    int lines_ = 0;
};

// The characters that end the decimal text: the "e" of its exponent, or a
// line end when the exponent is missing.
bool EndsText(char c) {
    return c == 'e' || c == '\r' || c == '\n';
}

}  // namespace

namespace {

bool LayOutDigits(std::string_view text, bool cut, const ByteSink& sink) {
    std::string output;
    // A character of text makes at most 5 bytes of output.
    output.reserve(std::min(5 * text.size(), kChunkBytes) + 8);
    DigitLayout layout;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t i = 0; i < text.size() && !EndsText(text[i]);) {
        if (isDigit(text[i])) {
            // The digits up to the next other character, as many as keep the
            // output within a chunk: k digits make less than 2k bytes.
            const size_t room = (kChunkBytes - output.size()) / 2;
            const size_t limit = std::min(text.size(), i + std::max<size_t>(room, 1));
            size_t end = i;
            while (end < limit && isDigit(text[end]))
                ++end;
            layout.PutDigits(text.substr(i, end - i), output);
            i = end;
        } else {
            layout.Put(text[i++], output);
        }
        if (output.size() >= kChunkBytes - 16) {
            if (!sink(output)) return false;
            output.clear();
        }
    }
    layout.Finish(output, cut);
    return sink(output);
}

}  // namespace

bool FormatDigitsFile(std::string_view text, const ByteSink& sink) {
    return LayOutDigits(text, false, sink);
}

bool FormatPlainDigits(std::string_view text, const ByteSink& sink) {
    const size_t end = std::min(text.find_first_of("e\r\n"), text.size());
    for (size_t start = 0; start < end; start += kChunkBytes) {
        if (!sink(text.substr(start, std::min(kChunkBytes, end - start)))) return false;
    }
    return sink("\n");
}

bool FormatDigits(std::string_view text, DigitFormat format, const ByteSink& sink) {
    return format == DigitFormat::kPlain ? FormatPlainDigits(text, sink)
                                         : LayOutDigits(text, true, sink);
}

std::string_view DigitTextPrefix(std::string_view text, int64_t digits) {
    const size_t point = text.find('.');
    if (point == std::string_view::npos) return text;
    return text.substr(0, std::min(text.size(), point + 1 + static_cast<size_t>(digits)));
}

void LayOutDigitText(std::string_view text, const std::function<void(std::string_view)>& consume) {
    FormatDigitsFile(text, [&](std::string_view bytes) {
        consume(bytes);
        return true;
    });
}

bool AppendLogLine(int64_t digits, int hours, int minutes, int seconds,
                   const std::string& dateText) {
    char head[64];
    std::snprintf(head, sizeof head, "%8lld桁を%2d時間", static_cast<long long>(digits), hours);
    char minuteField[32];
    std::snprintf(minuteField, sizeof minuteField, minutes < 10 ? " 0%d分" : " %2d分", minutes);
    char secondField[32];
    std::snprintf(secondField, sizeof secondField, seconds < 10 ? " 0%d秒" : " %2d秒", seconds);
    std::string line =
        std::string(head) + minuteField + secondField + "で計算しました。日時 " + dateText;
    std::optional<std::string> bytes = detail::Utf8ToCp932(detail::WithCrLf(line));
    if (!bytes) return false;

    int fd = detail::OpenForAppend(kLogFile);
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
