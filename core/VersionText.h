// The --version text shared by wexal and wexal-cli.
#pragma once

#include <string>

namespace wexal {

// The text of `programName --version`, as GNU programs print it: the program,
// the package and its version, the copyright line and the licence, each line
// ending in a newline.
std::string VersionText(const std::string& programName);

}  // namespace wexal
