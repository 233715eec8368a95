// The compute run's files and texts: pai.dat, pi.dat and pi.log, the record
// file kiroku.dat, and the time texts of the progress lines and the log.
// Every file lies in the current working directory under its fixed name;
// every line end written is CR LF, and pi.log holds its Japanese in CP932.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace wexal {

// ---- Time texts ----

// An elapsed time split for display: hours as a number, minutes and seconds
// both as numbers and as their two-character texts.
struct ElapsedTime {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    std::string minutesText;
    std::string secondsText;
};

// Splits e whole seconds into hours, minutes (00..59) and seconds (00..59).
ElapsedTime ElapsedText(int elapsedSeconds);

// The decimal digits of value, with a "0" in front when value is below 10.
std::string TwoDigitText(int value);

// Local time of t as "Www Mmm DD hh:mm:ss YYYY\n" (25 characters, English
// names, day with a leading zero); an empty string if t has no local time.
std::string DateText(std::time_t t);

// ---- Result files ----

// Writes text and a line end to pai.dat (created or emptied). Returns false,
// leaving no pai.dat, when it cannot be written completely.
bool WriteResultText(const char* text);

// Lays out the digits of pai.dat into pi.dat (groups of ten, ten groups to a
// line, an empty line after every ten lines) and deletes pai.dat. pi.dat is
// replaced only when it was written completely. Returns false when pi.dat was
// not replaced or pai.dat could not be deleted; pai.dat is deleted either way.
bool FormatDigitsFile();

// Appends one line to pi.log (created if missing): digit count, elapsed
// hours, minutes and seconds, and dateText (which carries its own newline).
// Returns false, leaving pi.log as it was, when the line could not be added.
bool AppendLogLine(int digits, int hours, int minutes, int seconds, const std::string& dateText);

// ---- Record file ----

// Number of digit settings, and so of entries in the record file.
inline constexpr int kDigitSettings = 13;

// Best time in whole seconds of each digit setting; -1 when never computed.
using BestTimeTable = std::array<int32_t, kDigitSettings>;

// Reads kiroku.dat; a missing file, or one holding fewer than 12 numbers, is
// (re)written with 13 lines of -1. Entries out of -1 .. 35999999 read as -1.
// *fileSaved, when given, becomes false if a needed rewrite failed or the file
// could not be read.
BestTimeTable LoadBestTimes(bool* fileSaved = nullptr);

// Replaces kiroku.dat with the 13 entries, one per line. Returns false,
// leaving the previous file untouched, when it cannot be written completely.
bool SaveBestTimes(const BestTimeTable& table);

// Enters a finished run of setting (0..12): when its entry is -1 or greater
// than elapsedSeconds, the entry takes the new time and the file is saved.
// Returns false when the save failed (the entry then keeps its old value).
bool RecordBestTime(BestTimeTable& table, int setting, int elapsedSeconds);

// ---- The compute run ----

// The run's only way to the user. Texts are UTF-8.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // Empties the text area.
    virtual void ResetLines() = 0;
    // Appends text as the last line.
    virtual void AddLine(const std::string& text) = 0;
    // A modal warning titled "円周率"; returns when it is closed.
    virtual void Warn(const std::string& text) = 0;
    // A modal message without icon titled "円周率"; returns when it is closed.
    virtual void Notify(const std::string& text) = 0;
};

// Total and available physical memory in bytes.
struct MemoryStatus {
    uint64_t totalBytes = 0;
    uint64_t availableBytes = 0;
};

// Where the run learns the machine's memory; tests put it at any figure.
using MemorySource = std::function<MemoryStatus()>;

// The machine's memory from /proc/meminfo (MemTotal, MemAvailable), capped by
// the memory limit of the process's cgroup when it has one.
MemoryStatus SystemMemoryStatus();

// One whole Compute command for digit setting index (0..12, -1 when nothing
// is chosen): computes pi to 4 * 2^(12 + index) digits, writes pi.dat, pi.log
// and kiroku.dat in the current directory, and reports through sink.
void ComputePi(int index, ProgressSink& sink, const MemorySource& memory = SystemMemoryStatus);

// Radix digits n = 2^(12 + index) of the result of digit setting index (0..12).
inline constexpr int SettingRadixDigits(int index) {
    return 1 << (12 + index);
}
// Decimal digits after the point, 4n, of digit setting index (0..12).
inline constexpr int SettingDecimalDigits(int index) {
    return 4 * SettingRadixDigits(index);
}
// The fixed memory estimate of a run in bytes, 41 (n + 2) + 466; the run
// refuses to start unless the available memory plus 20 MiB exceeds it.
inline constexpr int64_t SettingMemoryEstimate(int index) {
    return 41 * (int64_t{SettingRadixDigits(index)} + 2) + 466;
}

// Overwrites digits n - 1 and n of the result x (words len - 1 and len, for
// len = n + 2) with the true digits of pi at decimal places 4n - 7 .. 4n of
// digit setting index (0..12): the places that the last Newton steps leave
// uncertain.
void FixLastDigits(int len, int index, int32_t* x);

// Ways for a test to disturb a run from outside. Both are optional.
struct ComputeHooks {
    // Asked before each buffer is allocated, with the buffer's name ("fftIndex",
    // "fftTable", "aSq", ... "fftArray3", "text"); true makes that allocation
    // fail as if the memory were exhausted.
    std::function<bool(const std::string& buffer)> refuseAllocation;
    // Called after the arithmetic of each iteration (1, 2, ...), before its
    // convergence test, with the working length and the numbers delta and
    // tSum, which it may change.
    std::function<void(int iteration, int len, int32_t* delta, int32_t* tSum)> afterIteration;
};

// ComputePi with hooks.
void ComputePi(int index, ProgressSink& sink, const MemorySource& memory,
               const ComputeHooks& hooks);

// ---- Texts of the Records and Explanation commands ----

// The label of digit setting index (0..12) in the records view, e.g. "    1.6万桁".
const std::string& RecordLabel(int index);

// The 13 lines of the records view: each setting's label with its best time,
// or with "  -- まだ未計算です。" when it has never been computed.
std::vector<std::string> RecordLines(const BestTimeTable& table);

// The 30 lines of the explanation of the program, blank lines included.
const std::vector<std::string>& ExplanationLines();

}  // namespace wexal
