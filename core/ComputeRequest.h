// One compute run as a caller asks for it (ComputeRequest) and what it did
// (ComputeReport), and the entry point ComputePi.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ComputeRun.h"
#include "exec/MemoryTraffic.h"
#include "core/ResultFiles.h"

namespace wexal {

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
    // The CPU the run's threads are bound to for its duration (with one
    // thread: the calling thread); -1 for none. A CPU outside the process's
    // affinity mask ends the run with Check::kSetting.
    int cpu = -1;
};

// The CPUs of the calling thread's affinity mask, in increasing order.
std::vector<int> AllowedCpus();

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
    int64_t digits = 0;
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
    // The traffic of the products so far in the same way (FftWorkspace::
    // passDoubles: nfft for each pass over one FftArray).
    std::vector<int64_t> stagePassDoubles;
    // Every byte the run's operations moved over memory so far, by kind
    // (exec/MemoryTraffic.h), at the same points: the products' arrays,
    // the spreads, gathers, additions and the rest; the decimal text is not
    // counted.
    std::vector<MemoryTraffic> stageTraffic;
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
    // The CPU the run was bound to, as the calling thread's affinity mask
    // showed it during the run; -1 when it was not bound.
    int cpu = -1;
    // The run's whole time, from the call to its end on every path: the
    // header, the computation, the check and the files.
    int64_t wallMilliseconds = 0;
    // The reader of standard output went away while the digits were being
    // written there (--output -): the run ended at once, without a warning.
    bool outputClosed = false;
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
// box "計算が終了しました。" at the end; when the options name standard output
// ("-"), the run is a filter: the checked digits go there and no file of the
// directory is read or written (no log line, no record, no lock).
// kInMemory: the bytes of pi.dat are laid
// out in memory and checked against the correct digest, touching no file;
// the header, progress lines and warnings are the same.
enum class RunMode { kFiles, kInMemory };

// One compute run: what to compute, how, and where the result goes.
struct ComputeRequest {
    // The digit setting, 0..17; -1 when nothing is chosen (the run warns).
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

}  // namespace wexal
