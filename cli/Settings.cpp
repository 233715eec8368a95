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
        if (last == 'G' || last == 'g') multiplier = 1073741824;
        if (multiplier != 1) text.remove_suffix(1);
    }
    // Ten digits are as many as any digit count needs (2147483648).
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (multiplier == 1 && value < kSettingCount) return static_cast<int>(value);
    // Ten digits times G would pass the 64-bit range; no setting is that long.
    if (value > SettingDecimalDigits(kSettingCount - 1)) return std::nullopt;
    value *= multiplier;
    for (int index = 0; index < kSettingCount; ++index) {
        if (value == SettingDecimalDigits(index)) return index;
    }
    return std::nullopt;
}

}  // namespace wexal::cli
