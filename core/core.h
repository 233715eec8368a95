// The compute run's files and texts: pi.dat and pi.log, the record file
// kiroku.dat, and the time texts of the progress lines and the log.
// Every file lies in the current working directory under its fixed name;
// every line end written is CR LF, and pi.log holds its Japanese in CP932.
// Runs may share a directory: files are replaced through private temporary
// files, and a run's file phase holds the directory's lock (pi.lock).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Translate.h"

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

// The layouts of the digits a run writes: kGrouped is pi.dat's (groups of
// ten, ten groups to a CRLF line, an empty line after every ten lines);
// kPlain is "3.", the digits and one "\n".
enum class DigitFormat { kGrouped, kPlain };

// Receives bytes in order, one chunk at a time; returning false stops the
// output.
using ByteSink = std::function<bool(std::string_view bytes)>;

// Lays out the decimal text of a result ("3.", the digits, "e0", as
// BigToText makes it) as the bytes of pi.dat and hands them to sink in
// chunks of about 1 MiB: groups of ten digits, ten groups to a line, an empty
// line after every ten lines. The text ends at its "e", at a line end or at
// its end. Returns false as soon as sink does.
bool FormatDigitsFile(std::string_view text, const ByteSink& sink);

// The decimal text of a result as "3.", its digits and one "\n", handed to
// sink in chunks of about 1 MiB. Returns false as soon as sink does.
bool FormatPlainDigits(std::string_view text, const ByteSink& sink);

// The digits of text cut after its last digit, as format says: in pi.dat's
// layout ending in that digit and one line end (FormatDigitsFile would keep
// the blank or line ends that follow a whole group, line or block), or as
// FormatPlainDigits.
bool FormatDigits(std::string_view text, DigitFormat format, const ByteSink& sink);

// The start of a result's decimal text up to the digits-th digit after the
// point (all of it when it holds fewer).
std::string_view DigitTextPrefix(std::string_view text, int64_t digits);

// Replaces pi.dat with the layout of text, through a private temporary
// file. Returns false, leaving pi.dat and no temporary file, when it cannot
// be written completely or pi.dat is write-protected.
bool WriteDigitsFile(std::string_view text);

// Looks at the bytes of a new pi.dat as they are written, and decides before
// the file is put in place whether it may be.
class DigitsFileCheck {
  public:
    virtual ~DigitsFileCheck() = default;
    // Receives the next bytes of the file, exactly as written.
    virtual void Consume(std::string_view bytes) = 0;
    // Asked once, after the last byte and before the rename: false keeps the
    // previous pi.dat.
    virtual bool Accept() = 0;
};

// The bytes of pi.dat for the decimal text of a result ("3.", the digits,
// "e0"), handed to consume piece by piece: FormatDigitsFile for a consumer
// that never refuses.
void LayOutDigitText(std::string_view text, const std::function<void(std::string_view)>& consume);

// Appends one line to pi.log (created if missing): digit count, elapsed
// hours, minutes and seconds, and dateText (which carries its own newline).
// Returns false, leaving pi.log as it was, when the line could not be added.
// A symlink pi.log is followed only when it and its target belong to the
// user running; pi.log must be a regular file.
bool AppendLogLine(int digits, int hours, int minutes, int seconds, const std::string& dateText);

// Receives a text for the user that is neither a progress line nor a
// warning, such as that the run waits for another run of the directory.
using Notice = std::function<void(const std::string& text)>;

// ---- Record file ----

// Number of digit settings, and so of entries in the record file.
inline constexpr int kDigitSettings = 13;

// Best time in whole seconds of each digit setting; -1 when never computed.
using BestTimeTable = std::array<int32_t, kDigitSettings>;

// The table held by the text of a record file, read number by number as
// "%d" reads (white space skipped). Entries out of -1 .. 35999999 read as
// -1. *isShort, when given, becomes true when the text holds fewer than 12
// numbers: such a file starts over with 13 entries of -1 (as the table
// returned then holds).
BestTimeTable BestTimesFromText(std::string_view text, bool* isShort = nullptr);

// The table of kiroku.dat and what became of the file.
struct RecordFileLoad {
    BestTimeTable table{};
    // False when kiroku.dat exists but cannot be read: not a regular file
    // (a FIFO, a device, a directory), not readable, or longer than 64 KiB.
    // It is kept, and the table holds 13 entries of -1. So is a link that
    // another user may have planted (see linkRefused).
    bool readable = true;
    // kiroku.dat is a link that is not read: it, or its target, belongs to
    // another user. A record entered replaces the link with a file.
    bool linkRefused = false;
    // False when a missing or short file needed to be written and was not.
    bool saved = true;
    // A short file was started over with 13 entries of -1; its old bytes
    // are in kiroku.dat.bak (a short file whose copy cannot be made is kept,
    // and saved is false).
    bool reset = false;
};

// What the user is told when kiroku.dat was started over (reset true), or
// rewritten without the parts that could not be read: that it happened,
// and that the old file is in kiroku.dat.bak.
std::string RecordBackupText(bool reset);

// Reads kiroku.dat; a missing file, or one holding fewer than 12 numbers,
// is (re)written with 13 lines of -1 under the directory's lock. Only the
// rewrite waits for the lock; notice, when given, hears when that wait is
// long.
RecordFileLoad ReadRecordFile(const Notice& notice = {});

// ReadRecordFile's table. *fileSaved, when given, becomes false if the file
// could not be read or a needed rewrite failed.
BestTimeTable LoadBestTimes(bool* fileSaved = nullptr);

// Replaces kiroku.dat with the 13 entries, one per line, under the
// directory's lock. Returns false, leaving the previous file untouched, when
// it cannot be written completely.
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
    // The run has done done of its steps steps: 0 when the computation
    // starts, 1 after the initial step, 1 + k after loop k, and all of them
    // (the loops announced in the header plus two) at the end of a run that
    // succeeded, just before its last message. For a progress bar; the
    // default ignores it.
    virtual void Advance(int done, int steps) {
        (void)done;
        (void)steps;
    }
    // A notice that is no progress line, such as that the run waits for
    // another run of the directory: a line of the text area unless the
    // sink shows notices elsewhere.
    virtual void Note(const std::string& text) { AddLine(text); }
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

// Radix digits n = 2^(12 + index) of the result of digit setting index (0..12).
inline constexpr int SettingRadixDigits(int index) {
    return 1 << (12 + index);
}
// Decimal digits after the point, 4n, of digit setting index (0..12).
inline constexpr int SettingDecimalDigits(int index) {
    return 4 * SettingRadixDigits(index);
}
// The fixed memory estimate of a run in bytes, 41 (n + 2) + 466, as the
// header's memory line shows it.
inline constexpr int64_t SettingMemoryEstimate(int index) {
    return 41 * (int64_t{SettingRadixDigits(index)} + 2) + 466;
}

// The bytes a run of digit setting index (0..12) really takes: every buffer
// of the computation, the decimal text of the result and a chunk of pi.dat's
// bytes. The run refuses to start unless the available memory plus 20 MiB
// exceeds it.
int64_t SettingMemoryNeeded(int index);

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
    // Called with the decimal text of the result ("3.", the digits, "e0"),
    // zero-ended, before it is laid out into pi.dat; it may change it.
    std::function<void(char* text)> alterText;
    // Called in the file phase once all of pi.dat's bytes are in the run's
    // temporary file, before it is put in place; the run holds the
    // directory's lock meanwhile.
    std::function<void()> beforeCommit;
    // Called after each iteration's arithmetic with the working length and
    // the four numbers aSq, bSq, tSum and delta, to look at.
    std::function<void(int iteration, int len, const int32_t* const numbers[4])> observeNumbers;
    // Called with every backward-transformed product array (nfft + 2
    // doubles) just before its coefficients are rounded, which it may change.
    std::function<void(int nfft, double* D)> beforeGather;
};

// ---- Options and reports of a run ----

// How a run computes and where its digits go. The numbers it computes are
// the same for every choice.
struct ComputeOptions {
    // Threads of the products and transforms; 0: one per CPU that the
    // process may run on (its affinity mask).
    int threads = 0;
    // The count the user asked for, when a front end capped it to threads
    // (CappedThreads); 0: the same as threads.
    int threadsRequested = 0;
    // Kernel level of the transforms, "scalar", "avx2" or "avx512"; empty:
    // the environment variable WEXAL_KERNEL when set, otherwise the best the
    // CPU offers. A level the CPU lacks falls back to the best one it has.
    std::string kernel;
    // How many digits after the point the run writes: 0 for all of its
    // setting's, otherwise 1 .. the setting's count, the first of them. The
    // whole setting is computed and checked all the same; a run that is
    // given a count enters no record.
    int64_t digits = 0;
    // Where the digits go: empty for pi.dat, "-" for standard output, or the
    // name of a file, which is replaced as pi.dat is (a private temporary
    // file renamed over it, a link replaced, never followed).
    std::string output;
    // The layout of the digits: pi.dat's, or "3." and the digits on one line.
    DigitFormat format = DigitFormat::kGrouped;
};

// The smallest digit setting that holds digits digits after the point; -1
// when digits is below 1 or beyond the longest setting.
int SettingForDigits(int64_t digits);

// The CPUs of the process's affinity mask (at least 1).
int AvailableCpus();

// The front ends' rule for a thread count that a user asks for: at most
// one thread per CPU the process may use (more only make the threads wait
// for each other). The count to run with.
int CappedThreads(int requested);

// The kernel level a run with options uses: "scalar", "avx2" or "avx512".
std::string RunKernelName(const ComputeOptions& options);

// The value of WEXAL_KERNEL when it is set but names no kernel level
// (scalar, avx2, avx512); runs then take the best level of the CPU.
std::optional<std::string> UnknownKernelRequest();

// A product coefficient further than this from its integer stops the run
// with "計算誤差が大きすぎます。" (Check::kRounding): the product can no
// longer be trusted.
inline constexpr double kRoundingErrorLimit = 0.25;

// The check that ended a run or a command without success, for reports that
// programs read. Each has one name (CheckName); kNone while nothing failed.
enum class Check {
    kNone,
    kSetting,      // no valid digit setting
    kMemory,       // not enough memory
    kConvergence,  // the iteration did not converge
    kRounding,     // a product strayed too far from integers
    kDigits,       // the digits were not pi's
    kFiles,        // a file could not be read or written
    kStopped,      // the run was asked to stop
    kUsage,        // the command line was not understood
};

// The name of check in reports: "setting", "memory", "convergence",
// "rounding", "digits", "files", "stopped" or "usage"; "" for kNone.
const char* CheckName(Check check);

// What one run did and measured, for reports that programs read. Times are
// counted in milliseconds from the start of the computation (after the
// header lines) by the monotonic clock; the whole seconds of the progress
// lines, pi.log and kiroku.dat are these times cut to the second.
struct ComputeReport {
    int setting = -1;
    int digits = 0;
    // The digits after the point written, once they are: the setting's
    // digits, or the count the options asked for.
    int64_t digitsWritten = 0;
    // Threads the arithmetic used, and the kernel level of its transforms.
    int threads = 1;
    // The thread count the user asked for; 0 when none was, and the run
    // took one thread per available CPU.
    int threadsRequested = 0;
    std::string kernel;
    // Local start time of the computation, ISO 8601 with milliseconds and
    // the zone ("2026-12-15T20:01:02.345+01:00"); empty when it never began.
    std::string started;
    // Local time when the run ended, on every path, in the same form.
    std::string finished;
    // The computing time: up to the end of the final combination, without
    // the text, the check and the files. nullopt when it never ended.
    std::optional<int64_t> milliseconds;
    // CPU time of the process over the same span.
    std::optional<int64_t> cpuMilliseconds;
    // The end time of each iteration, in order.
    std::vector<int64_t> iterationMilliseconds;
    // The work of the products so far (ProductContext::transformDoubles, the
    // summed lengths of the transforms taken) at the end of the initial step,
    // of each iteration and of the final combination, for benchmarks.
    std::vector<int64_t> stageTransformDoubles;
    // The peak resident memory of the process when the run ended.
    uint64_t peakMemoryBytes = 0;
    // The rounding guard's figure: the largest distance of a product's
    // coefficient from its integer over the whole run (ProductContext::
    // maxRoundingError of the run's context); nullopt when no product ran.
    std::optional<double> maxRoundingError;
    // The pi.dat bytes made from the result had the correct SHA-256.
    bool verified = false;
    // SHA-256 of the pi.dat bytes made; empty when none were made.
    std::string sha256;
    // Absolute paths of the files the run wrote.
    std::vector<std::string> files;
    // The run ended without a warning.
    bool ok = false;
    // The warning that ended the run, as shown in the current language
    // (empty when ok, or when the run was stopped), and the check it names
    // (kNone when ok).
    std::string warning;
    // The same warning in the program's original Japanese, whatever the
    // language.
    std::string warningJa;
    Check failedCheck = Check::kNone;
};

// A flag that asks a run to stop: set by a signal handler (the atomic is
// lock-free) or by another thread, such as the window's.
using StopFlag = const std::atomic<int>*;

// Where a compute run's result goes. kFiles: pi.dat (or the output the
// options name), pi.log and the records in the current directory, and the
// box "計算が終了しました。" at the end. kInMemory: the bytes of pi.dat are laid
// out in memory and checked against the correct digest, touching no file;
// the header, progress lines and warnings are the same.
enum class RunMode { kFiles, kInMemory };

// One compute run: what to compute, how, and where the result goes.
struct ComputeRequest {
    // The digit setting, 0..12; -1 when nothing is chosen (the run warns).
    int setting = -1;
    ComputeOptions options;
    ComputeHooks hooks;
    // Total and available memory, asked once before the run takes its
    // buffers.
    MemorySource memory = SystemMemoryStatus;
    // When *stop becomes nonzero before the file phase, the run ends at its
    // next product or loop end with failedCheck Check::kStopped, no warning
    // and no file touched; once the file phase has begun, the run completes.
    StopFlag stop = nullptr;
    RunMode mode = RunMode::kFiles;
};

// The one compute run: computes pi to 4 * 2^(12 + setting) digits, checks
// them, reports through sink and puts the result where request.mode says.
// Returns what the run did.
ComputeReport ComputePi(const ComputeRequest& request, ProgressSink& sink);

// ---- Interrupts ----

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

// ---- Texts of the Records and Explanation commands ----
// In the current language (core/Translate.h).

// The label of digit setting index (0..12) in the records view, e.g. "    1.6万桁".
std::string RecordLabel(int index);

// The warning of the records view when kiroku.dat exists but cannot be read.
inline constexpr const char* kRecordsUnreadableWarning = TrId("kiroku.datを読み込めませんでした。");

// The 13 lines of the records view: each setting's label with its best time,
// or with "  -- まだ未計算です。" when it has never been computed.
std::vector<std::string> RecordLines(const BestTimeTable& table);

// The 30 lines of the explanation of the program, blank lines included.
std::vector<std::string> ExplanationLines();

}  // namespace wexal
