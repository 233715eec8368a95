// Signals during a run: its temporary files and lock file go with it.
#pragma once

namespace wexal {

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files and the lock
// file of the process's run before the signal ends the process as usual,
// and has SIGXFSZ ignored, so that a write past the file-size limit fails
// (EFBIG) instead of ending the process. Signals that are ignored or have a
// handler of their own are left alone; such a handler may call
// RemoveTemporaryFiles. ComputePi calls this itself.
void InstallInterruptCleanup();

// Removes the temporary files and the lock file that the process holds at
// this moment. Safe to call from a signal handler.
void RemoveTemporaryFiles() noexcept;

}  // namespace wexal
