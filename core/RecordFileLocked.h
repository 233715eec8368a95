// The record file as a run's file phase sees it: read and rewritten under
// the directory's lock (DirectoryLock), with what became of the run's time.
#pragma once

#include <cstdint>

#include "core/RecordFile.h"

namespace wexal::detail {

// ReadRecordFile for a caller that holds the DirectoryLock.
RecordFileLoad ReadRecordFileLocked();

// What became of a finished run's time in kiroku.dat.
struct RecordEntry {
    // The file could be read; a link that is not followed counts as
    // unreadable, and is replaced by a file of the new time alone.
    bool readable = true;
    // The time was entered (saved when it was a new best); false when the
    // file could not be read and was kept, or the save failed.
    bool saved = false;
    // The file was written anew.
    bool rewritten = false;
    // The file held too few numbers and was started over (RecordFileLoad::reset).
    bool reset = false;
    // The file held what its table does not (a byte order mark, a stray
    // byte): its old bytes were kept in kiroku.dat.bak before the rewrite.
    bool backedUp = false;
    // The errno of a failed save; 0 otherwise.
    int error = 0;
    // The setting's entry in the table afterwards, in whole seconds (-1:
    // none yet, or the file was not read).
    int32_t best = -1;
};

// Enters a finished run's time into kiroku.dat as it is now, for a caller
// that holds the DirectoryLock: the file is read again, and rewritten when
// the time is the setting's new best.
RecordEntry EnterBestTimeLocked(int setting, int elapsedSeconds);

}  // namespace wexal::detail
