// Quoting an argument or a file name for a message on the terminal, so that
// no name can move the cursor, change colours or flood the terminal.
#pragma once

#include <string>
#include <string_view>

namespace wexal {

// arg between single quotes, safe to print: at most most characters of it
// (all when most is 0 or less), then "..." when it is longer. Control
// characters (C0, DEL, C1) and bytes that are not UTF-8 are written as
// escapes (\n, \t, \r, \e, \xHH), and a backslash as "\\".
std::string QuotedText(std::string_view arg, int most);

// name as it is when it prints as it is (well-formed UTF-8 without control
// characters), else quoted whole as QuotedText quotes it.
std::string PrintableName(std::string_view name);

}  // namespace wexal
