// The list of files that a signal removes before it ends the process
// (Interrupts.h): the temporary files and the lock file a run holds.
#pragma once

#include <string>

namespace wexal::detail {

// Enters name (relative to the working directory) into the list of files
// that an interrupt removes; the slot to forget it by, or -1 when the list
// is full or the name longer than a path may be (the file is then only
// removed by a later run). With fd (open on the file) the interrupt removes the name only
// while it still names that file.
int RegisterTransientFile(const std::string& name, int fd = -1);
// Takes the entry of slot (may be -1) off the list.
void ForgetTransientFile(int slot);

}  // namespace wexal::detail
