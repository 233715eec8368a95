// The bytes of pi.log's text: CR LF line ends and CP932 (Windows
// Shift_JIS), whatever the locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wexal::detail {

// The bytes a text-mode write stores: every "\n" becomes "\r\n".
std::string WithCrLf(std::string_view text);

// Converts UTF-8 text to CP932 (Windows Shift_JIS); nullopt when the text
// holds a character that CP932 cannot represent or is not valid UTF-8.
std::optional<std::string> Utf8ToCp932(std::string_view text);

}  // namespace wexal::detail
