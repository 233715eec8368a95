// What a path given on the command line leads to, checked before a run
// writes there: links of other users on the way, the process's standard
// output under a file's name, the directory's own files, and targets that
// are not regular files.
#pragma once

#include <string>

namespace wexal {

// The first symbolic link on the way to path that the kernel's
// protected_symlinks rule would not follow: a link in a sticky directory
// that others may write (such as /tmp), which belongs neither to the user
// running nor to the directory's owner. With last, the last component
// counts too. The link as reached (its path); empty when there is none.
std::string ForeignLinkOnPath(const std::string& path, bool last);

// Whether path names the process's standard output: /dev/stdout,
// /dev/fd/1, /proc/self/fd/1 or /proc/<this process>/fd/1.
bool NamesStandardOutput(const std::string& path);

// The file of the working directory's own that path names: pi.lock,
// pi.log, kiroku.dat, kiroku.dat.bak, kiroku.json, a temporary file of
// theirs, or pi.dat unless digitsFile (the run that writes pi.dat itself).
// Decided by identity: path's directory is the working directory (same
// device and inode) and its name is one of them, or path is the same file
// as one of them. Empty when it names none.
std::string OwnFileNamedBy(const std::string& path, bool digitsFile);

// Why the digits may not replace path (English, like the system's
// reasons): another user's link on the way, a directory, FIFO, socket or
// device under the name, a link to one of them or to a file descriptor, or
// a link in a directory of the system. Empty when nothing is refused.
std::string TargetRefusal(const std::string& path);

}  // namespace wexal
