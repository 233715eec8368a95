// Matching the texts of a compute run whose times and dates vary from run to
// run: a shape is the text with placeholders.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"

namespace wexal::test {

// Whether text has the shape: in shape, '#' stands for one ASCII digit, '~'
// for a digit or a blank, '+' for one or more digits, '@' for an ASCII
// letter and '*' for any bytes, none included; every other byte stands for
// itself.
inline bool MatchesShape(std::string_view text, std::string_view shape) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (shape.empty()) return text.empty();
    char s = shape.front();
    if (s == '*') {
        for (size_t skip = 0; skip <= text.size(); ++skip) {
            if (MatchesShape(text.substr(skip), shape.substr(1))) return true;
        }
        return false;
    }
    if (s == '+') {
        size_t digits = 0;
        while (digits < text.size() && isDigit(text[digits]))
            ++digits;
        for (size_t take = digits; take >= 1; --take) {
            if (MatchesShape(text.substr(take), shape.substr(1))) return true;
        }
        return false;
    }
    if (text.empty()) return false;
    char c = text.front();
    bool fits = s == '#'   ? isDigit(c)
                : s == '~' ? isDigit(c) || c == ' '
                : s == '@' ? isLetter(c)
                           : c == s;
    return fits && MatchesShape(text.substr(1), shape.substr(1));
}

// Memory enough for any setting: 16 GiB, 8 GiB of it free.
inline MemoryStatus PlentyOfMemory() {
    return {uint64_t{16} << 30, uint64_t{8} << 30};
}

// A ProgressSink that records what the run told it.
// What the run told its sink, in order.
struct Event {
    enum Kind { kReset, kLine, kWarn, kNotify } kind;
    std::string text;
    bool operator==(const Event&) const = default;
};

inline void PrintTo(const Event& e, std::ostream* os) {
    static const char* const kNames[] = {"ResetLines", "AddLine", "Warn", "Notify"};
    *os << kNames[e.kind] << "(" << e.text << ")";
}

class RecordingSink : public wexal::ProgressSink {
  public:
    void ResetLines() override { events.push_back({Event::kReset, ""}); }
    void AddLine(const std::string& text) override { events.push_back({Event::kLine, text}); }
    void Warn(const std::string& text) override { events.push_back({Event::kWarn, text}); }
    void Notify(const std::string& text) override { events.push_back({Event::kNotify, text}); }

    // The texts of the AddLine events.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const Event& e : events)
            if (e.kind == Event::kLine) lines.push_back(e.text);
        return lines;
    }

    // The Warn and Notify events as "Warn: text" and "Notify: text".
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (const Event& e : events) {
            if (e.kind == Event::kWarn) messages.push_back("Warn: " + e.text);
            if (e.kind == Event::kNotify) messages.push_back("Notify: " + e.text);
        }
        return messages;
    }

    std::vector<Event> events;
};

}  // namespace wexal::test
