// Bounded and link-safe opening: the reads of the record files and the
// appends to the log never follow a link that another user may have
// planted, never block on a FIFO or device, and read a bounded length.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace wexal::detail {

// The longest record file that is read.
inline constexpr size_t kSmallFileLimit = 64 * 1024;

// Reads a regular file of at most kSmallFileLimit bytes: the one safe read
// of the record files. A link is followed only when the link and its target
// belong to the user running (a link that another user may have planted
// would show that user a file of ours when we rewrite it). The file is
// opened without blocking, so a FIFO or device never stalls the reader.
// nullopt with errno set when it cannot be read: ENOENT when it does not
// exist, EINVAL when it is not a regular file, EFBIG when it is longer,
// EACCES (and *refusedLink true, when given) for a link that is not followed.
std::optional<std::string> ReadSmallRegularFile(const char* path, bool* refusedLink = nullptr);

// Reads a whole file, such as one of /proc. nullopt with errno set when it
// cannot be opened or read.
std::optional<std::string> ReadWholeFile(const char* path);

// Opens `path` for appending, creating it (0666 less the umask) when missing
// and create is true. The file must be a regular file with no other hard
// link that the user running may write (for root: one with a write bit),
// and in a sticky directory that others may write, one of the user or of
// the directory's owner (the kernel's protected_regular rule); a link is followed only when the link and its target belong to the user
// running, and never to a missing target. -1 with errno set on refusal.
int OpenForAppend(const char* path, bool create = true);

// Whether `path` can be appended to by OpenForAppend: 0 when it can or does
// not exist, else the errno of the refusal.
int CheckAppendable(const char* path);

}  // namespace wexal::detail
