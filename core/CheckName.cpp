// The names of the checks that end a run, as reports give them.
#include "core/core.h"

namespace wexal {

const char* CheckName(Check check) {
    switch (check) {
        case Check::kNone:
            return "";
        case Check::kSetting:
            return "setting";
        case Check::kMemory:
            return "memory";
        case Check::kConvergence:
            return "convergence";
        case Check::kRounding:
            return "rounding";
        case Check::kDigits:
            return "digits";
        case Check::kFiles:
            return "files";
        case Check::kStopped:
            return "stopped";
        case Check::kUsage:
            return "usage";
    }
    return "";
}

}  // namespace wexal
