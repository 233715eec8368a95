// The SETTING operand of wexal-cli.
#pragma once

#include <optional>
#include <string_view>

namespace wexal::cli {

// The digit setting index named by text: an index 0..17, or the number of
// digits after the point of a setting (16384 .. 2147483648), plain or with a
// K (1024), M (1048576) or G (1073741824) multiplier in either case: 16K,
// 1M, 64m, 1G, 2G. nullopt for anything else.
std::optional<int> ParseSetting(std::string_view text);

}  // namespace wexal::cli
