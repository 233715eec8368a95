// Matching the texts of a compute run whose times and dates vary from run to
// run: a shape is the text with placeholders.
#pragma once

#include <string_view>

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

}  // namespace wexal::test
