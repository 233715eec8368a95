// The SETTING operand of wexal-cli.
#include "cli/Settings.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/core.h"

namespace wexal::cli {

std::optional<int> ParseSetting(std::string_view text) {
    int64_t multiplier = 1;
    if (!text.empty()) {
        char last = text.back();
        if (last == 'K' || last == 'k') multiplier = 1024;
        if (last == 'M' || last == 'm') multiplier = 1048576;
        if (multiplier != 1) text.remove_suffix(1);
    }
    // Nine digits are more than any digit count needs, and keep the value
    // and its product with the multiplier far from overflow.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (multiplier == 1 && value < kDigitSettings) return static_cast<int>(value);
    value *= multiplier;
    for (int index = 0; index < kDigitSettings; ++index) {
        if (value == SettingDecimalDigits(index)) return index;
    }
    return std::nullopt;
}

}  // namespace wexal::cli
