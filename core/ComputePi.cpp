// The compute run: one whole Compute command, from the chosen digit setting
// to pi.dat, pi.log and kiroku.dat, reporting through a ProgressSink. The run
// checks the setting, the files and the memory, owns the buffers, the thread
// team and the product context, checks every stage and reports its progress;
// the mathematics, the Gauss-Legendre iteration on the run's numbers, is
// GaussLegendre.cpp's.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "bignum/bignum.h"
#include "core/ComputeSetup.h"
#include "core/DigitDigests.h"
#include "core/DirectoryLock.h"
#include "core/FileNames.h"
#include "core/FilePhase.h"
#include "core/GaussLegendre.h"
#include "core/LargeArray.h"
#include "core/MillisecondRecords.h"
#include "core/RecordFileLocked.h"
#include "core/ReplacementFile.h"
#include "core/RunBuffers.h"
#include "core/RunClock.h"
#include "core/RunTexts.h"
#include "core/SafeOpen.h"
#include "core/Translate.h"
#include "core/core.h"

namespace wexal {

namespace {

using namespace detail;

// Whether a run that takes needed bytes may start with available bytes
// free: available + 20 MiB must exceed them, the allowance the original
// check gave its estimate. Written without the sum, which could wrap for a
// huge available figure.
bool MemorySuffices(uint64_t available, int64_t needed) {
    constexpr uint64_t kAllowance = 20971520;
    const auto bytes = static_cast<uint64_t>(needed);
    return bytes < kAllowance || available > bytes - kAllowance;
}

// Thrown between two products once the run's stop flag is set, and caught
// by the run, which then ends with failedCheck Check::kStopped. Nothing between
// the product layer and the run holds a resource, and no product is half
// done at that point: the team is idle and the buffers belong to the run.
struct RunStopped {};

// Thrown by the context's fault seam, where a product or a Newton driver
// fails, and caught by the run, which has noted the failure by then.
struct RunFaulted {};

// What the run looks at before every gather: the test hook, then the stop
// flag. A long Newton step (a square root at setting 12 takes seconds) is
// thus left within one product of a request to stop.
struct GatherSeam {
    const ComputeHooks* hooks = nullptr;
    StopFlag stop = nullptr;
};

void BeforeGather(void* seam, int nfft, double* D) {
    const auto& s = *static_cast<const GatherSeam*>(seam);
    if (s.hooks->beforeGather) s.hooks->beforeGather(nfft, D);
    if (s.stop != nullptr && *s.stop != 0) throw RunStopped{};
}

// The notices of what came before the run (kiroku.dat started over): they
// follow the header lines, or come before a warning that ends the run
// before the header, once.
class RunNotes {
  public:
    RunNotes(const std::vector<std::string>& notes, ProgressSink& sink)
        : notes_(notes), sink_(sink) {}
    void Show() {
        if (std::exchange(shown_, true)) return;
        for (const std::string& note : notes_)
            sink_.Note(note);
    }

  private:
    const std::vector<std::string>& notes_;
    ProgressSink& sink_;
    bool shown_ = false;
};

// Why a run ended early, for the warning shown once its buffers are gone.
struct RunFailure {
    Check check = Check::kNone;
    const char* warningId = nullptr;
    std::string reason;
};

// One run from its setting to the decimal text of its result, in the order
// it happens: Prepare checks the setting, the files and the memory, takes
// the buffers and shows the header; Iterate takes the initial step and the
// loops; Finish combines the result, fixes its last digits and prints it.
// A step that fails returns false (Finish: nullptr) with the failure kept
// for Failure(); a stop request throws RunStopped between two products. The
// buffers and the thread team belong to the object and go with it.
class ComputeRun {
  public:
    ComputeRun(const ComputeRequest& request, bool writesFiles, RunNotes& notes, ProgressSink& sink,
               std::optional<detail::RunClock>& clock, ComputeReport& report)
        : request_(request),
          writesFiles_(writesFiles),
          notes_(notes),
          sink_(sink),
          clock_(clock),
          report_(report) {}

    bool Prepare() {
        const int index = request_.setting;
        const ComputeOptions& options = request_.options;
        report_.setting = index;
        report_.threads = RunThreads(options);
        report_.threadsRequested =
            options.threadsRequested > 0 ? options.threadsRequested : options.threads;
        const KernelLevel kernel = RunKernel(options);
        report_.kernel = KernelLevelName(kernel);
        if (index < 0 || index >= kSettingCount) return Failed(Check::kSetting, kSettingWarning);
        report_.digits = SettingDecimalDigits(index);
        nfft_ = SettingRadixDigits(index);
        len_ = nfft_ + 2;

        // Every file the run will write is checked before the memory is
        // taken and the time spent; a failure names the file that failed.
        if (writesFiles_) {
            std::string reason;
            if (const char* warning = CheckRunFiles(options, index, &reason)) {
                return Failed(Check::kFiles, warning, std::move(reason));
            }
        }
        if (!buffers_.AllocateAll(nfft_, request_.hooks))
            return Failed(Check::kMemory, kMemoryWarning);
        // The header shows the fixed estimate (for the longer settings the
        // real total); the check asks for what the run really takes, so that
        // a run that starts also ends.
        const MemoryStatus status = request_.memory ? request_.memory() : MemoryStatus{};
        if (!MemorySuffices(status.availableBytes, SettingMemoryNeeded(index))) {
            return Failed(Check::kMemory, kMemoryWarning);
        }
        // The team's threads start here, once for the whole run.
        if (report_.threads > 1) {
            team_ = std::make_unique<ThreadTeam>(report_.threads);
            report_.threads = team_->size();
            buffers_.TouchAll(team_.get());
        }
        ctx_ = buffers_.Context(team_.get(), kernel);
        ctx_.roundingLimit = kRoundingErrorLimit;
        ctx_.fft.passDoubles = &passDoubles_;
        ctx_.fft.fuseProducts = !request_.hooks.productsApart;
        if (request_.hooks.stagePasses) ctx_.fft.columnWidth = -1;
        ctx_.onFault = OnFault;
        ctx_.onFaultContext = this;
        if (request_.hooks.alterTables) request_.hooks.alterTables(buffers_.tables, nfft_);
        seam_ = GatherSeam{&request_.hooks, request_.stop};
        if (request_.hooks.beforeGather || request_.stop != nullptr) {
            ctx_.beforeGather = BeforeGather;
            ctx_.beforeGatherContext = &seam_;
        }

        sink_.ResetLines();
        sink_.AddLine(HeaderLine(index));
        sink_.AddLine(MemoryLine(status, SettingMemoryShown(index)));
        sink_.AddLine(StartLine(std::time(nullptr)));
        notes_.Show();
        steps_ = RunSteps(index);
        sink_.Advance(0, steps_);
        return true;
    }

    // The initial step and the iterations, each checked for its rounding and
    // followed by its progress line, until they converge; iterations that
    // diverge fail the convergence check.
    bool Iterate() {
        const detail::RunClock& t0 = clock_.emplace();
        report_.started = t0.StartedText();
        const ComputeHooks& hooks = request_.hooks;
        const int rescaleExponent =
            hooks.rescaleExponent > 0 ? hooks.rescaleExponent : detail::kRescaleExponent;
        detail::GaussLegendre& pi = pi_.emplace(
            request_.setting,
            detail::GaussLegendreNumbers{
                buffers_.aSq.get(), buffers_.bSq.get(), buffers_.tSum.get(), buffers_.delta.get(),
                buffers_.spare.get(), buffers_.scratch.get(), detail::ReciprocalDigits(nfft_)},
            ctx_, rescaleExponent);
        pi.InitialStep();
        if (RoundingFailed()) return false;
        sink_.AddLine(ProgressLine(t0.WholeSeconds(), Tr("初期値の計算を終了しました。")));
        sink_.Advance(1, steps_);

        for (;;) {
            const int iterations = pi.Iterations();
            pi.Iterate();
            if (RoundingFailed()) return false;
            if (hooks.observeNumbers) {
                const BigWord* const numbers[4] = {buffers_.aSq.get(), buffers_.bSq.get(),
                                                   buffers_.tSum.get(), buffers_.delta.get()};
                hooks.observeNumbers(iterations + 1, len_, numbers);
            }
            if (hooks.afterIteration) {
                hooks.afterIteration(iterations + 1, len_, buffers_.delta.get(),
                                     buffers_.tSum.get());
            }
            const detail::GaussLegendre::Progress progress = pi.Check();
            if (progress == detail::GaussLegendre::Progress::kDiverged) {
                return Failed(Check::kConvergence, kConvergenceWarning);
            }
            const int64_t end = t0.Milliseconds();
            report_.iterationMilliseconds.push_back(end);
            sink_.AddLine(
                ProgressLine(static_cast<int>(end / 1000),
                             Format(Tr("%2d回目のル－プを終了しました。"), iterations + 1)));
            sink_.Advance(2 + iterations, steps_);
            ThrowIfStopped();
            if (progress == detail::GaussLegendre::Progress::kConverged) return true;
        }
    }

    std::unique_ptr<char[]> Finish() {
        pi_->FinalCombination();
        if (RoundingFailed()) return nullptr;
        buffers_.ReleaseDoubleArrays();
        // The time of the computation alone, without the text and file output.
        report_.milliseconds = clock_->Milliseconds();
        report_.cpuMilliseconds = clock_->CpuMilliseconds();
        FixLastDigits(len_, request_.setting, buffers_.aSq.get());

        std::unique_ptr<char[]> text;
        if (!Allocate(text, detail::ResultTextBytes(nfft_), "text", request_.hooks)) {
            Failed(Check::kMemory, kMemoryWarning);
            return nullptr;
        }
        // The text takes about as long as a loop: a request that came after
        // the last product is not kept waiting for it.
        ThrowIfStopped();
        BigToText(nfft_ + 1, kDecimalsPerDigit, buffers_.aSq.get(), text.get(), team_.get());
        if (request_.hooks.alterText) request_.hooks.alterText(text.get());
        return text;
    }

    // Prepare, Iterate and Finish: the text of the result, or nullptr when
    // a step failed (Failure()), also at the product or Newton step where
    // the arithmetic failed.
    std::unique_ptr<char[]> Compute() {
        // The operations of the run count their bytes into traffic_.
        const CountedTraffic counted(&traffic_);
        try {
            if (Prepare() && Iterate()) return Finish();
        } catch (const RunFaulted&) {
        }
        return nullptr;
    }

    const std::optional<RunFailure>& Failure() const { return failure_; }

  private:
    // The context's fault seam: a product beyond the rounding limit, or a
    // Newton driver that gave up, ends the run there.
    static void OnFault(void* run, ArithmeticFault fault) {
        auto& self = *static_cast<ComputeRun*>(run);
        self.report_.maxRoundingError = self.ctx_.maxRoundingError;
        if (fault == ArithmeticFault::kRounding) {
            self.Failed(Check::kRounding, kRoundingWarning);
        } else {
            self.Failed(Check::kConvergence, kConvergenceWarning);
        }
        throw RunFaulted{};
    }

    bool Failed(Check check, const char* warningId, std::string reason = {}) {
        failure_ = RunFailure{check, warningId, std::move(reason)};
        return false;
    }

    // Every product's coefficients must lie close to integers; the largest
    // distance so far is checked after each stage of the computation, and
    // the products' work so far is noted for the report.
    bool RoundingFailed() {
        report_.maxRoundingError = ctx_.maxRoundingError;
        report_.stageTransformDoubles.push_back(ctx_.transformDoubles);
        report_.stagePassDoubles.push_back(passDoubles_);
        report_.stageTraffic.push_back(traffic_);
        if (ctx_.maxRoundingError <= kRoundingErrorLimit) return false;
        return !Failed(Check::kRounding, kRoundingWarning);
    }

    void ThrowIfStopped() const {
        if (request_.stop != nullptr && *request_.stop != 0) throw RunStopped{};
    }

    const ComputeRequest& request_;
    const bool writesFiles_;
    RunNotes& notes_;
    ProgressSink& sink_;
    std::optional<detail::RunClock>& clock_;
    ComputeReport& report_;
    int nfft_ = 0;
    int len_ = 0;
    int steps_ = 0;
    RunBuffers buffers_;
    std::unique_ptr<ThreadTeam> team_;
    ProductContext ctx_;
    // The products' passes over memory (ctx_.fft.passDoubles).
    int64_t passDoubles_ = 0;
    // The bytes the run's operations move over memory, by kind.
    MemoryTraffic traffic_;
    // The iteration on the numbers of buffers_, once the computation begins.
    std::optional<detail::GaussLegendre> pi_;
    GatherSeam seam_;
    std::optional<RunFailure> failure_;
};

// The decimal text of a run's result ("3.", the digits, "e0", zero-ended),
// or nullptr once the run has ended: with its warning shown and recorded,
// or stopped (failedCheck Check::kStopped, no warning). The buffers and the
// team are gone by the time a warning is shown and the text is returned.
// With writesFiles, the files the run will write are checked first.
std::unique_ptr<char[]> ComputeText(const ComputeRequest& request, bool writesFiles,
                                    const std::vector<std::string>& notes, ProgressSink& sink,
                                    std::optional<detail::RunClock>& clock, ComputeReport& report) {
    RunNotes runNotes(notes, sink);
    std::unique_ptr<char[]> text;
    std::optional<RunFailure> failure;
    try {
        ComputeRun run(request, writesFiles, runNotes, sink, clock, report);
        text = run.Compute();
        failure = run.Failure();
    } catch (const RunStopped&) {
        report.failedCheck = Check::kStopped;
        return nullptr;
    }
    if (failure) {
        runNotes.Show();
        Fail(sink, report, failure->check, failure->warningId, failure->reason);
        return nullptr;
    }
    // A request that came after the last product still keeps the files.
    if (request.stop != nullptr && *request.stop != 0) {
        report.failedCheck = Check::kStopped;
        return nullptr;
    }
    return text;
}

}  // namespace

int SettingForDigits(int64_t digits) {
    if (digits < 1) return -1;
    for (int index = 0; index < kSettingCount; ++index) {
        if (digits <= SettingDecimalDigits(index)) return index;
    }
    return -1;
}

int64_t SettingMemoryNeeded(int index) {
    const int nfft = SettingRadixDigits(index);
    // The file phase: the decimal text, and one chunk of pi.dat's bytes with
    // the room a chunk may overrun.
    const int64_t text = static_cast<int64_t>(detail::ResultTextBytes(nfft));
    const int64_t chunk = (int64_t{1} << 20) + 64;
    return detail::RunBuffers::Bytes(nfft) + text + chunk;
}

int64_t SettingMemoryShown(int index) {
    return index < kDigitSettings ? SettingMemoryEstimate(index) : SettingMemoryNeeded(index);
}

namespace {

// A run of kFiles: the records read first, the computation, then the file
// phase and the final box.
void RunWithFiles(const ComputeRequest& request, ProgressSink& sink, ComputeReport& r) {
    const int index = request.setting;
    const ComputeOptions& options = request.options;
    InstallInterruptCleanup();
    // What killed runs left goes first, while no other run holds the lock.
    detail::ClearStaleFiles();
    // The records come first: a missing or short kiroku.dat is re-created
    // even when the setting is then refused.
    const RecordFileLoad records =
        ReadRecordFile([&sink](const std::string& notice) { sink.Note(notice); });
    std::vector<std::string> notes;
    if (records.reset) notes.push_back(RecordBackupText(true));
    std::optional<detail::RunClock> clock;
    std::unique_ptr<char[]> text = ComputeText(request, true, notes, sink, clock, r);
    if (!text) return;
    const int elapsed = static_cast<int>(*r.milliseconds / 1000);

    // pi.dat is laid out straight from the text, with no transient file:
    // the text and one chunk of output are all the memory this takes.
    const detail::FileOutcome outcome =
        detail::WriteFiles(text.get(), index, elapsed, *clock, sink, request.hooks, options,
                           request.stop, r);
    text.reset();
    if (!detail::FilePhaseSucceeded(outcome, options, sink, r)) return;
    r.ok = true;
    sink.Advance(RunSteps(index), RunSteps(index));
    sink.Notify(Tr(kFinishedMessage));
}

// A run of kFiles whose digits go to standard output: a filter, which reads
// and writes no file of the directory and takes no lock.
void RunFilter(const ComputeRequest& request, ProgressSink& sink, ComputeReport& r) {
    const int index = request.setting;
    std::optional<detail::RunClock> clock;
    std::unique_ptr<char[]> text = ComputeText(request, false, {}, sink, clock, r);
    if (!text) return;
    const int elapsed = static_cast<int>(*r.milliseconds / 1000);
    const detail::FileOutcome outcome =
        detail::WriteStandardOutput(text.get(), index, elapsed, *clock, sink, request.options, r);
    text.reset();
    if (!detail::FilePhaseSucceeded(outcome, request.options, sink, r)) return;
    r.ok = true;
    sink.Advance(RunSteps(index), RunSteps(index));
    sink.Notify(Tr(kFinishedMessage));
}

// A run of kInMemory: the computation, and the check of the bytes pi.dat
// would hold.
void RunInMemory(const ComputeRequest& request, ProgressSink& sink, ComputeReport& r) {
    const int index = request.setting;
    std::optional<detail::RunClock> clock;
    std::unique_ptr<char[]> text = ComputeText(request, false, {}, sink, clock, r);
    if (!text) return;
    detail::PiDatDigestCheck check(index);
    LayOutDigitText(text.get(), [&check](std::string_view bytes) { check.Consume(bytes); });
    r.verified = check.Accept();
    r.sha256 = check.digest();
    if (r.verified) {
        r.ok = true;
        sink.Advance(RunSteps(index), RunSteps(index));
    } else {
        Fail(sink, r, Check::kDigits, kDigitsWarning);
    }
}

}  // namespace

namespace {

// Binds the calling thread, and so the team it starts, to one CPU for the
// run's duration, and gives the thread's former mask back at the end.
class CpuBinding {
  public:
    explicit CpuBinding(int cpu) {
        if (cpu < 0) return;
        if (::sched_getaffinity(0, sizeof before_, &before_) != 0 || cpu >= CPU_SETSIZE ||
            !CPU_ISSET(cpu, &before_)) {
            return;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (::sched_setaffinity(0, sizeof one, &one) != 0) return;
        bound_ = true;
        // The CPU as the thread's mask now shows it.
        cpu_set_t now;
        if (::sched_getaffinity(0, sizeof now, &now) == 0 && CPU_COUNT(&now) == 1) {
            for (int k = 0; k < CPU_SETSIZE; ++k)
                if (CPU_ISSET(k, &now)) cpu_ = k;
        }
    }
    ~CpuBinding() {
        if (bound_) ::sched_setaffinity(0, sizeof before_, &before_);
    }
    CpuBinding(const CpuBinding&) = delete;
    CpuBinding& operator=(const CpuBinding&) = delete;

    bool bound() const { return bound_; }
    int cpu() const { return cpu_; }

  private:
    cpu_set_t before_{};
    bool bound_ = false;
    int cpu_ = -1;
};

}  // namespace

std::vector<int> AllowedCpus() {
    std::vector<int> cpus;
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int k = 0; k < CPU_SETSIZE; ++k)
        if (CPU_ISSET(k, &set)) cpus.push_back(k);
    return cpus;
}

ComputeReport ComputePi(const ComputeRequest& request, ProgressSink& sink) {
    const auto start = std::chrono::steady_clock::now();
    ComputeReport report;
    CpuBinding binding(request.options.cpu);
    report.cpu = binding.cpu();
    if (request.options.cpu >= 0 && !binding.bound()) {
        report.setting = request.setting;
        Fail(sink, report, Check::kSetting, kCpuWarning);
    } else if (request.mode == RunMode::kInMemory) {
        RunInMemory(request, sink, report);
    } else if (detail::DigitTarget(request.options).StandardOutput()) {
        RunFilter(request, sink, report);
    } else {
        RunWithFiles(request, sink, report);
    }
    report.wallMilliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count();
    // Every path of the run has released its buffers by now.
    report.peakMemoryBytes = detail::PeakMemoryBytes();
    report.finished = detail::IsoLocalTimeText(std::chrono::system_clock::now());
    return report;
}

}  // namespace wexal
