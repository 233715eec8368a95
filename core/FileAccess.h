// The file checks every part of the core's file handling shares: checked
// writes and closes, who may write a file, and the process's umask.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace wexal::detail {

// Writes all of data to fd, continuing after short writes and EINTR.
bool WriteAll(int fd, const char* data, size_t size);

// close() that is not repeated after EINTR (on Linux the descriptor is
// released even then); false when the close reports a failure.
bool CloseChecked(int fd);

// close() that leaves errno as it was, for the failure paths.
void CloseKeepingErrno(int fd);

// Whether the user running has protected the regular file st from writing:
// for root, no write bit at all; for others, the bit of their class.
bool WriteProtected(const struct stat& st);

// The process's umask, read without changing it where the system allows.
mode_t CurrentUmask();

}  // namespace wexal::detail
