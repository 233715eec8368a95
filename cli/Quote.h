// Quoting a command-line argument for a message on the terminal.
#pragma once

#include <string>
#include <string_view>

#include "core/Quote.h"

namespace wexal::cli {

// The longest part of an argument that a message quotes, in characters.
inline constexpr int kQuotedCharacters = 40;

// arg between single quotes, safe to print: at most kQuotedCharacters
// characters of it, then "..." when it is longer. Control characters (C0,
// DEL, C1) and bytes that are not UTF-8 are written as escapes (\n, \t, \r,
// \e, \xHH), and a backslash as "\\", so that no argument can move the
// cursor, change colours or flood the terminal.
inline std::string QuotedArgument(std::string_view arg) {
    return QuotedText(arg, kQuotedCharacters);
}

}  // namespace wexal::cli
