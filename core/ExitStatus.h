// The exit statuses of wexal-cli and of the window: success, a warning or
// failed check, a usage error, and a run that Ctrl-C interrupted (128 +
// SIGINT, as the shell shows it).
#pragma once

namespace wexal {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitWarned = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

}  // namespace wexal
