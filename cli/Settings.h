// The SETTING operand of wexal-cli.
#pragma once

#include <optional>
#include <string_view>

namespace wexal::cli {

// The digit setting index named by text: an index 0..12, or the number of
// digits after the point of a setting (16384 .. 67108864), plain or with a
// K (1024) or M (1048576) multiplier in either case: 16K, 1M, 64m. nullopt
// for anything else.
std::optional<int> ParseSetting(std::string_view text);

}  // namespace wexal::cli
