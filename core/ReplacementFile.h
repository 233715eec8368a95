// Safe replacement of a file: a private temporary file in the same
// directory (created exclusively, never through a link), written whole,
// synced and renamed over the name. The working directory's own files
// (pi.dat, kiroku.dat, kiroku.dat.bak, kiroku.json) have temporary files
// named after them ("pi.dat.tmp<pid>.<k>"); any other file has
// ".wexal.tmp<pid>.<k>" beside it, a name short whatever the file's.
#pragma once

#include <string>
#include <string_view>

namespace wexal::detail {

// Writes a file that replaces `path` only once it is complete: the bytes go
// to a new temporary file in the same directory, which Commit flushes to
// disk, closes and renames over `path`. The rename replaces `path` itself,
// never a file that a link named `path` points to. Any failure, Abandon, or
// destruction without Commit removes the temporary file and leaves `path` as
// it was; so does a SIGINT, SIGTERM or SIGHUP once InstallInterruptCleanup
// has run.
//
// The new file keeps the permission bits of the regular file it replaces
// when that file belongs to the user running, and gets 0666 less the umask
// otherwise. A regular file that its user has protected from writing is not
// replaced: Open fails with EACCES; nor is another user's file in a
// directory with the sticky bit that the user running does not own: EPERM.
class ReplacementFile {
  public:
    explicit ReplacementFile(std::string path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file; false with errno set when `path` may not
    // be replaced or no file can be created beside it.
    bool Open();
    // Appends bytes; false (and the file abandoned) when a write fails.
    bool Write(std::string_view bytes);
    // Syncs, closes and renames into place; false when any step fails.
    bool Commit();
    // Removes the temporary file; `path` stays as it was.
    void Abandon();

  private:
    std::string path_;
    std::string tempPath_;
    int fd_ = -1;
    int slot_ = -1;
};

// Replaces `path` with exactly `bytes` through a ReplacementFile.
bool ReplaceFileContents(const std::string& path, std::string_view bytes);

// Whether a new file can be created in the working directory and the
// regular file `path`, if there is one, may be replaced: a temporary file
// beside it is created and removed again. 0 when it can, else the errno.
int CheckReplaceable(const std::string& path);

// Whether a file renamed over `path` would be let in: 0 when there is no
// such file or the user running may replace it, EPERM for another user's
// file in a directory with the sticky bit that the user does not own.
int CheckRenameAllowed(const std::string& path);

// Removes the temporary files of this program's naming ("pi.dat.tmp<pid>.<k>",
// "kiroku.dat.tmp<pid>.<k>", "kiroku.json.tmp<pid>.<k>", ...) in the working directory
// whose process no longer exists: what a killed run left. Call only while holding the
// DirectoryLock, so that no other run is between creating such a file and renaming it.
void RemoveStaleTemporaryFiles();

// Removes the temporary files of the user running (".wexal.tmp<pid>.<k>") that killed
// runs left in the directory of path, a file that is not one of the working directory's
// own, before a run replaces it.
void RemoveStaleTemporaryFilesBeside(const std::string& path);

// Whether name is a temporary name of this program's naming.
bool IsTemporaryFileName(std::string_view name);

}  // namespace wexal::detail
