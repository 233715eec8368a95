// The names of the files a run works with, in the working directory.
#pragma once

namespace wexal::detail {

inline constexpr const char* kDigitsFile = "pi.dat";
inline constexpr const char* kLogFile = "pi.log";
inline constexpr const char* kRecordFile = "kiroku.dat";
inline constexpr const char* kRecordBackupFile = "kiroku.dat.bak";
// The best times to the millisecond (MillisecondRecords.h).
inline constexpr const char* kMillisecondFile = "kiroku.json";
inline constexpr const char* kLockFile = "pi.lock";

}  // namespace wexal::detail
