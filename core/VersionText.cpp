// VersionText: the version, copyright and licence lines of both programs.
#include "core/VersionText.h"

namespace wexal {

std::string VersionText(const std::string& programName) {
    return programName + " (wexal) " + WEXAL_VERSION +
           "\n"
           "Copyright (C) " WEXAL_COPYRIGHT_YEAR
           " The wexal authors\n"
           "License MIT: the MIT License <https://opensource.org/licenses/MIT>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace wexal
