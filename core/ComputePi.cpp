// The compute run: one whole Compute command, from the chosen digit setting
// to pi.dat, pi.log and kiroku.dat, reporting through a ProgressSink.
//
// Pi comes from the Gauss-Legendre iteration on BigReal numbers of n + 2
// radix-10000 digits. The run holds the squares of the sequences scaled by
// a power of two, so that each iteration needs one product and one square
// root: aSq = 2^(r+3) a^2, bSq = 2^(r+3) b^2, tSum = 4 t, and at the end
// pi = (aSq + bSq) / (tSum * scale).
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
#include "core/FileIo.h"
#include "core/LargeArray.h"
#include "core/MillisecondRecords.h"
#include "core/RunClock.h"
#include "core/Translate.h"
#include "core/core.h"

namespace wexal {

namespace {

constexpr int kRadix = 10000;
// Decimal digits per radix digit, for the text conversions.
constexpr int kDecimalsPerDigit = 4;

// The run's messages, by their ids (translated where they are shown).
constexpr const char* kSettingWarning = TrId("桁数を設定してください。");
constexpr const char* kMemoryWarning = TrId("メモリが不足です。");
constexpr const char* kConvergenceWarning = TrId("計算結果が収束しませんでした。");
constexpr const char* kFinishedMessage = TrId("計算が終了しました。");
constexpr const char* kDigitsWarning = TrId("計算結果が正しくありません。");
constexpr const char* kDigitsFile = "pi.dat";
constexpr const char* kDigitsFileWarning = TrId("pi.datに書き込めませんでした。");
constexpr const char* kLogFileWarning = TrId("pi.logに書き込めませんでした。");
constexpr const char* kOutputFileWarning = TrId("出力ファイルに書き込めませんでした。");
constexpr const char* kStandardOutputWarning = TrId("標準出力に書き込めませんでした。");
constexpr const char* kRecordFileWarning = TrId("kiroku.datに書き込めませんでした。");
constexpr const char* kRecordFileUnreadable = TrId("kiroku.datを読み込めませんでした。");
constexpr const char* kMillisecondFileWarning = TrId("kiroku.jsonに書き込めませんでした。");
constexpr const char* kMillisecondFileUnreadable = TrId("kiroku.jsonを読み込めませんでした。");
constexpr const char* kRoundingWarning = TrId("計算誤差が大きすぎます。");
constexpr const char* kLogFile = "pi.log";
constexpr const char* kRecordFile = "kiroku.dat";

// The last two printed radix digits of pi for each setting: digits n - 1 and
// n after the point, that is decimal places 4n - 7 .. 4n.
constexpr int32_t kLastDigits[kDigitSettings][2] = {
    {3583, 8758}, {9309, 6161}, {7272, 1073}, {2267, 8581}, {8747, 1869},
    {5176, 1653}, {3742, 9204}, {6431, 2379}, {3831, 1120}, {4042, 5119},
    {7318, 8571}, {2609, 7306}, {2340, 9803},
};

// Allocates count elements for buffer, uninitialised; false when the memory
// is not there (or a test refuses it).
template <typename T>
bool Allocate(std::unique_ptr<T[]>& buffer, size_t count, const char* name,
              const ComputeHooks& hooks) {
    if (hooks.refuseAllocation && hooks.refuseAllocation(name)) return false;
    buffer.reset(new (std::nothrow) T[count]);
    return buffer != nullptr;
}

// The same for a buffer of the computation, in memory that may take huge pages.
template <typename T>
bool Allocate(detail::LargeArray<T>& buffer, size_t count, const char* name,
              const ComputeHooks& hooks) {
    if (hooks.refuseAllocation && hooks.refuseAllocation(name)) return false;
    buffer.reset(static_cast<T*>(detail::AllocateLarge(count * sizeof(T))));
    return buffer != nullptr;
}

// Every buffer of the computation. Members are released in the reverse order
// of their declaration, the double arrays first.
struct RunBuffers {
    detail::LargeArray<int32_t> fftIndex;
    detail::LargeArray<double> fftTable;
    detail::LargeArray<int32_t> aSq, bSq, tSum, delta, spare, scratch;
    detail::LargeArray<double> fftArray1, fftArray2, fftArray3;
    // The transform tables over fftIndex and fftTable.
    FftTables tables;
    int maxNfft = 0;

    // Allocates in the order of the members; false as soon as one fails.
    bool AllocateAll(int n, const ComputeHooks& hooks) {
        maxNfft = n;
        const auto indexWords = static_cast<size_t>(ProductContext::IndexWords(n));
        const auto tableDoubles = static_cast<size_t>(ProductContext::TableDoubles(n));
        const auto arrayDoubles = static_cast<size_t>(ProductContext::ArrayDoubles(n));
        const size_t numberWords = static_cast<size_t>(n) + 4;
        return Allocate(fftIndex, indexWords, "fftIndex", hooks) &&
               Allocate(fftTable, tableDoubles, "fftTable", hooks) &&
               Allocate(aSq, numberWords, "aSq", hooks) &&
               Allocate(bSq, numberWords, "bSq", hooks) &&
               Allocate(tSum, numberWords, "tSum", hooks) &&
               Allocate(delta, numberWords, "delta", hooks) &&
               Allocate(spare, numberWords, "spare", hooks) &&
               Allocate(scratch, numberWords, "scratch", hooks) &&
               Allocate(fftArray1, arrayDoubles, "fftArray1", hooks) &&
               Allocate(fftArray2, arrayDoubles, "fftArray2", hooks) &&
               Allocate(fftArray3, arrayDoubles, "fftArray3", hooks);
    }

    // The product context over these buffers, with a thread team and a kernel level.
    ProductContext Context(ThreadTeam* team, KernelLevel kernel) {
        ProductContext ctx;
        tables = FftTables(maxNfft, fftIndex.get(), fftTable.get());
        ctx.fft = FftWorkspace{&tables, team, kernel};
        ctx.fftArray1 = fftArray1.get();
        ctx.fftArray2 = fftArray2.get();
        ctx.fftArray3 = fftArray3.get();
        return ctx;
    }

    void ReleaseDoubleArrays() {
        fftArray3.reset();
        fftArray2.reset();
        fftArray1.reset();
    }

    void ReleaseAll() {
        ReleaseDoubleArrays();
        scratch.reset();
        spare.reset();
        delta.reset();
        tSum.reset();
        bSq.reset();
        aSq.reset();
        fftTable.reset();
        fftIndex.reset();
    }
};

// Whether a run that takes needed bytes may start with available bytes
// free: available + 20 MiB must exceed them, the allowance the original
// check gave its estimate. Written without the sum, which could wrap for a
// huge available figure.
bool MemorySuffices(uint64_t available, int64_t needed) {
    constexpr uint64_t kAllowance = 20971520;
    const auto bytes = static_cast<uint64_t>(needed);
    return bytes < kAllowance || available > bytes - kAllowance;
}

std::string Format(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// A progress line: the elapsed time in hours (four places), minutes and
// seconds, two blanks and the message.
std::string ProgressLine(int elapsedSeconds, const std::string& message) {
    ElapsedTime t = ElapsedText(elapsedSeconds);
    return Format(Tr("%4d時間 %s分 %s秒"), t.hours, t.minutesText.c_str(), t.secondsText.c_str()) +
           "  " + message;
}

// The loops that the header announces for setting index.
int AnnouncedLoops(int index) {
    return index + 11;
}

// The steps of a run of setting index for ProgressSink::Advance: the initial
// step, the announced loops, and the end.
int RunSteps(int index) {
    return AnnouncedLoops(index) + 2;
}

// The memory line of the header: total and free memory in MB, both rounded
// up by one, and the estimate in kB, or in MB once it reaches 10240 kB.
std::string MemoryLine(const MemoryStatus& status, int64_t memoryEstimate) {
    auto totalMb = static_cast<unsigned long long>(status.totalBytes / 1048576 + 1);
    auto freeMb = static_cast<unsigned long long>(status.availableBytes / 1048576 + 1);
    long long used = memoryEstimate / 1024 + 1;
    if (used < 10240) {
        return Format(Tr("物理メモリ=%lluMB 空きメモリ=%lluMB 使用メモリ=%lldkB"), totalMb, freeMb,
                      used);
    }
    used = used / 1024 + 1;
    return Format(Tr("物理メモリ=%lluMB 空きメモリ=%lluMB 使用メモリ=%lldMB"), totalMb, freeMb,
                  used);
}

// The start line of the header: the date with its newline turned into a blank.
std::string StartLine(std::time_t now) {
    std::string date = DateText(now);
    if (!date.empty() && date.back() == '\n') date.back() = ' ';
    return Tr("計算開始日時：") + date;
}

// The initial step: the first two Gauss-Legendre steps in closed form, from
// a(0) = 1 and b(0) = 1/sqrt(2):
// aSq = 3/sqrt(2) + 3/4 + sqrt(4 + 3 sqrt(2)) = 8 a(2)^2,
// bSq = 2 sqrt(4 + 3 sqrt(2)) = 8 b(2)^2,
// tSum = sqrt(4 + 3 sqrt(2)) - 5/4 - 1/sqrt(2) = 4 t(2).
void InitialStep(int n, RunBuffers& b, ProductContext& ctx) {
    const int len = n + 2;
    ThreadTeam* team = ctx.fft.team;
    const KernelLevel kernel = ctx.fft.kernel;
    BigFromText(len, kDecimalsPerDigit, "0.5", b.aSq.get());
    BigSqrt(len, kRadix, b.aSq.get(), b.tSum.get(), b.spare.get(), b.scratch.get(), n, ctx);
    BigMulInt(len, kRadix, b.tSum.get(), 6, b.aSq.get());
    BigFromText(len, kDecimalsPerDigit, "4", b.bSq.get());
    BigAdd(len, kRadix, b.aSq.get(), b.bSq.get(), b.aSq.get(), team, kernel);
    BigSqrt(len, kRadix, b.aSq.get(), b.bSq.get(), b.spare.get(), b.scratch.get(), n, ctx);
    BigMulInt(len, kRadix, b.tSum.get(), 3, b.aSq.get());
    BigFromText(len, kDecimalsPerDigit, "0.75", b.spare.get());
    BigAdd(len, kRadix, b.aSq.get(), b.spare.get(), b.aSq.get(), team, kernel);
    BigAdd(len, kRadix, b.aSq.get(), b.bSq.get(), b.aSq.get(), team, kernel);
    BigFromText(len, kDecimalsPerDigit, "1.25", b.spare.get());
    BigSub(len, kRadix, b.bSq.get(), b.spare.get(), b.spare.get(), team, kernel);
    BigSub(len, kRadix, b.spare.get(), b.tSum.get(), b.tSum.get(), team, kernel);
    BigAdd(len, kRadix, b.bSq.get(), b.bSq.get(), b.bSq.get(), team, kernel);
}

// One Gauss-Legendre iteration on the scaled squares:
// delta = (aSq + bSq)/2 - sqrt(aSq bSq), the new aSq = (aSq + bSq)/2 +
// sqrt(aSq bSq), the new bSq = 2 sqrt(aSq bSq), tSum = tSum - delta.
//
// After the first iteration the root starts from what the run already has:
// the mean M = (aSq + bSq)/2 is sqrt(aSq bSq) but for a relative
// (aSq - bSq)^2 / (8 M^2), and half of the previous root's v (kept in spare)
// is 1/sqrt(aSq bSq) but for a relative delta/(4 s) of the previous delta
// and root s = bSq/2, or the half length to which v was made. The later an
// iteration, the more digits these give, and the fewer Newton steps remain.
void Iteration(int n, bool first, RunBuffers& b, ProductContext& ctx) {
    const int len = n + 2;
    ThreadTeam* team = ctx.fft.team;
    const KernelLevel kernel = ctx.fft.kernel;
    // Digit counts from exponents, each one short for the leading digits.
    int vDigits = 0;
    if (!first) {
        vDigits = std::min(b.bSq[kExponentWord] - b.delta[kExponentWord] - 1, n / 2 - 3);
    }
    BigAdd(len, kRadix, b.aSq.get(), b.bSq.get(), b.delta.get(), team, kernel);
    BigHalve(len, kRadix, b.delta.get(), b.delta.get(), team);
    int sDigits = 0;
    if (!first) {
        BigSub(len, kRadix, b.aSq.get(), b.bSq.get(), b.scratch.get(), team, kernel);
        sDigits = b.scratch[kSignWord] == 0
                      ? len
                      : 2 * (b.delta[kExponentWord] - b.scratch[kExponentWord] - 1);
    }
    // Once M holds more than half the digits, sqrt(aSq bSq) = M sqrt(1 - t)
    // with t = (D/M)^2, D = (aSq - bSq)/2, is M - M t/2 to the last place:
    // the next term, M t^2/8, lies below it. The correction (2D)^2 v/16 (v/2
    // ~ 1/M) needs only the digits that M lacks, as many as v has. The
    // correction is delta, whose exponent is then at most that of M less
    // sDigits: so this is done only where that makes it the last iteration,
    // which needs no v for a next one.
    const int correctionDigits = len - sDigits + 2;
    if (!first && b.scratch[kSignWord] != 0 && 2 * (sDigits - b.delta[kExponentWord]) > len &&
        correctionDigits <= n / 2 + 1 && vDigits >= correctionDigits) {
        int nfft = 4;
        while (nfft / 2 + 1 < correctionDigits)
            nfft *= 2;
        BigSquare(len, kRadix, b.scratch.get(), b.aSq.get(), nfft, ctx.fftArray1, ctx);
        BigProduct(len, kRadix, b.aSq.get(), b.spare.get(), b.bSq.get(), nfft, ctx.fftArray1,
                   ctx.fftArray2, ctx);
        BigDivInt(len, kRadix, b.bSq.get(), 16, b.bSq.get());
        BigSub(len, kRadix, b.delta.get(), b.bSq.get(), b.bSq.get(), team, kernel);
    } else {
        BigMul(len, kRadix, b.aSq.get(), b.bSq.get(), b.aSq.get(), b.scratch.get(), n, ctx);
        if (!first) {
            std::copy_n(b.delta.get(), len + 2, b.bSq.get());
            BigHalve(len, kRadix, b.spare.get(), b.spare.get(), team);
        }
        BigSqrtFrom(len, kRadix, b.aSq.get(), b.bSq.get(), b.spare.get(), b.scratch.get(), n,
                    sDigits, vDigits, ctx);
    }
    BigAdd(len, kRadix, b.delta.get(), b.bSq.get(), b.aSq.get(), team, kernel);
    BigSub(len, kRadix, b.delta.get(), b.bSq.get(), b.delta.get(), team, kernel);
    BigAdd(len, kRadix, b.bSq.get(), b.bSq.get(), b.bSq.get(), team, kernel);
    BigSub(len, kRadix, b.tSum.get(), b.delta.get(), b.tSum.get(), team, kernel);
}

// pi = (aSq + bSq) / (tSum * scale), into aSq.
void FinalCombination(int n, int scale, RunBuffers& b, ProductContext& ctx) {
    const int len = n + 2;
    ThreadTeam* team = ctx.fft.team;
    const KernelLevel kernel = ctx.fft.kernel;
    BigAdd(len, kRadix, b.aSq.get(), b.bSq.get(), b.aSq.get(), team, kernel);
    BigInv(len, kRadix, b.tSum.get(), b.bSq.get(), b.spare.get(), b.scratch.get(), n, ctx);
    BigMul(len, kRadix, b.aSq.get(), b.bSq.get(), b.aSq.get(), b.spare.get(), n, ctx);
    BigDivInt(len, kRadix, b.aSq.get(), scale, b.aSq.get());
}

// Ends a run that cannot go on: the warning is shown and recorded with the
// check that failed.
void Fail(ProgressSink& sink, ComputeReport& report, Check check, const char* warningId,
          const std::string& reason = {}) {
    report.failedCheck = check;
    report.warning = Tr(warningId) + reason;
    report.warningJa = warningId + reason;
    sink.Warn(report.warning);
}

// The system's reason for a file warning, in parentheses after it, as in
// "pi.datに書き込めませんでした。 (No space left on device)"; none for 0.
std::string Reason(int error) {
    return error == 0 ? std::string() : " (" + SystemReason(error) + ")";
}

// The absolute path of a file of the working directory, for the report.
std::string AbsolutePath(const char* name) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(name, error);
    return error ? name : path.string();
}

// Where a run's digits go, as its options say: pi.dat, a file of the
// user's choosing, or standard output.
class DigitTarget {
  public:
    explicit DigitTarget(const ComputeOptions& options)
        : path_(options.output.empty() ? std::string(kDigitsFile) : options.output),
          format_(options.format),
          count_(options.digits),
          standardOutput_(options.output == "-") {}

    bool StandardOutput() const { return standardOutput_; }
    // pi.dat with every digit of the setting, laid out as pi.dat: the run
    // of a setting as it always was.
    bool WholePiDat() const {
        return path_ == kDigitsFile && count_ == 0 && format_ == DigitFormat::kGrouped;
    }
    // Only a run that writes all its setting's digits enters a record.
    bool EntersRecord() const { return count_ == 0; }
    const std::string& Path() const { return path_; }
    // The digits written, of a setting of settingDigits digits.
    int64_t Count(int64_t settingDigits) const { return count_ > 0 ? count_ : settingDigits; }
    DigitFormat Layout() const { return format_; }

    // The warning when the digits cannot be written.
    const char* Warning() const {
        if (standardOutput_) return kStandardOutputWarning;
        return path_ == kDigitsFile ? kDigitsFileWarning : kOutputFileWarning;
    }
    // Whether the target can be written: 0, or the errno. A file is checked
    // by creating and removing a temporary file beside it; a directory, a
    // device or a FIFO under a chosen name is refused rather than replaced.
    int Check() const {
        if (standardOutput_) return 0;
        if (path_ != kDigitsFile) {
            struct stat st {};
            if (::lstat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
                return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            }
        }
        return detail::CheckReplaceable(path_);
    }
    // The progress line once the digits are written.
    std::string WrittenText() const {
        if (standardOutput_) return Tr("計算結果を標準出力に出力しました。");
        if (path_ == kDigitsFile) return Tr("計算結果をpi.datに出力しました。");
        return Format(Tr("計算結果を%sに出力しました。"), path_.c_str());
    }

  private:
    std::string path_;
    DigitFormat format_;
    int64_t count_;
    bool standardOutput_;
};

// Thrown between two products once the run's stop flag is set, and caught
// by the run, which then ends with failedCheck Check::kStopped. Nothing between
// the product layer and the run holds a resource, and no product is half
// done at that point: the team is idle and the buffers belong to the run.
struct RunStopped {};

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

// The run from the setting to the decimal text of the result: checks the
// setting, allocates and checks the memory, shows the header, computes pi,
// fixes its last digits and prints it. clock starts with the computation.
// With writesFiles, first checks that pi.dat can be written.
// Returns the zero-ended text, or nullptr once the run has ended with a
// warning recorded in report; throws RunStopped at *stop. Every number
// buffer is released on return.
std::unique_ptr<char[]> ComputeText(int index, ProgressSink& sink, const MemorySource& memory,
                                    const ComputeHooks& hooks, const ComputeOptions& options,
                                    StopFlag stop, bool writesFiles,
                                    const std::vector<std::string>& notes,
                                    std::optional<detail::RunClock>& clock, ComputeReport& report) {
    // The notices of what came before the run (kiroku.dat started over)
    // follow the header lines, or come before a warning that ends the run
    // before the header.
    bool notesShown = false;
    auto showNotes = [&] {
        if (std::exchange(notesShown, true)) return;
        for (const std::string& note : notes)
            sink.Note(note);
    };
    auto failEarly = [&](Check check, const char* warningId, const std::string& reason = {}) {
        showNotes();
        Fail(sink, report, check, warningId, reason);
    };
    report.setting = index;
    report.threads = RunThreads(options);
    report.threadsRequested =
        options.threadsRequested > 0 ? options.threadsRequested : options.threads;
    const KernelLevel kernel = RunKernel(options);
    report.kernel = KernelLevelName(kernel);
    if (index < 0 || index >= kDigitSettings) {
        failEarly(Check::kSetting, kSettingWarning);
        return nullptr;
    }
    report.digits = SettingDecimalDigits(index);
    const int n = SettingRadixDigits(index);
    const int len = n + 2;
    const int64_t memoryEstimate = SettingMemoryEstimate(index);

    // A directory where pi.dat cannot be written, a pi.log that cannot be
    // appended to, or a kiroku.dat of another user that the sticky bit
    // protects, is found before the memory is taken and the time spent.
    if (writesFiles) {
        struct FileCheck {
            int error;
            const char* warning;
        };
        const DigitTarget target(options);
        const FileCheck checks[] = {
            {target.Check(), target.Warning()},
            {detail::CheckAppendable(kLogFile), kLogFileWarning},
            {target.EntersRecord() ? detail::CheckRenameAllowed(kRecordFile) : 0,
             kRecordFileWarning},
        };
        for (const FileCheck& check : checks) {
            if (check.error == 0) continue;
            failEarly(Check::kFiles, check.warning, Reason(check.error));
            return nullptr;
        }
    }

    RunBuffers buffers;
    if (!buffers.AllocateAll(n, hooks)) {
        buffers.ReleaseAll();
        failEarly(Check::kMemory, kMemoryWarning);
        return nullptr;
    }
    // The header shows the fixed estimate; the check asks for what the run
    // really takes, so that a run that starts also ends.
    MemoryStatus status = memory ? memory() : MemoryStatus{};
    if (!MemorySuffices(status.availableBytes, SettingMemoryNeeded(index))) {
        buffers.ReleaseAll();
        failEarly(Check::kMemory, kMemoryWarning);
        return nullptr;
    }
    // The team's threads start here, once for the whole run.
    std::unique_ptr<ThreadTeam> team;
    if (report.threads > 1) {
        team = std::make_unique<ThreadTeam>(report.threads);
        report.threads = team->size();
    }
    ProductContext ctx = buffers.Context(team.get(), kernel);
    GatherSeam seam{&hooks, stop};
    if (hooks.beforeGather || stop != nullptr) {
        ctx.beforeGather = BeforeGather;
        ctx.beforeGatherContext = &seam;
    }
    // Every product's coefficients must lie close to integers; the largest
    // distance so far is checked after each stage of the computation, and
    // the products' work so far is noted for the report.
    auto roundingFailed = [&] {
        report.maxRoundingError = ctx.maxRoundingError;
        report.stageTransformDoubles.push_back(ctx.transformDoubles);
        if (ctx.maxRoundingError <= kRoundingErrorLimit) return false;
        buffers.ReleaseAll();
        Fail(sink, report, Check::kRounding, kRoundingWarning);
        return true;
    };

    std::string header1 = Format(Tr("円周率を%d桁まで計算します。%d回のル－プとなります。"),
                                 SettingDecimalDigits(index), AnnouncedLoops(index));
    std::string header2 = MemoryLine(status, memoryEstimate);
    std::string header3 = StartLine(std::time(nullptr));
    sink.ResetLines();
    sink.AddLine(header1);
    sink.AddLine(header2);
    sink.AddLine(header3);
    showNotes();
    const int steps = RunSteps(index);
    sink.Advance(0, steps);

    const detail::RunClock& t0 = clock.emplace();
    report.started = t0.StartedText();
    InitialStep(n, buffers, ctx);
    if (roundingFailed()) return nullptr;
    sink.AddLine(ProgressLine(t0.WholeSeconds(), Tr("初期値の計算を終了しました。")));
    sink.Advance(1, steps);

    // Each iteration about doubles the number of radix digits in which aSq
    // and bSq agree; delta's exponent counts them. The iterations end once
    // they exceed half the working length. A count that falls, a tSum of
    // zero, or one iteration more than the setting needs means the
    // arithmetic went wrong.
    int scale = 4;
    int previousConvergence = 1;
    int iterations = 0;
    for (;;) {
        scale *= 2;
        Iteration(n, iterations == 0, buffers, ctx);
        if (roundingFailed()) return nullptr;
        if (hooks.observeNumbers) {
            const int32_t* const numbers[4] = {buffers.aSq.get(), buffers.bSq.get(),
                                               buffers.tSum.get(), buffers.delta.get()};
            hooks.observeNumbers(iterations + 1, len, numbers);
        }
        if (hooks.afterIteration) {
            hooks.afterIteration(iterations + 1, len, buffers.delta.get(), buffers.tSum.get());
        }
        int convergence = -buffers.delta[kExponentWord];
        ++iterations;
        if (convergence < previousConvergence || buffers.tSum[kSignWord] == 0 ||
            iterations >= index + 12) {
            buffers.ReleaseAll();
            Fail(sink, report, Check::kConvergence, kConvergenceWarning);
            return nullptr;
        }
        previousConvergence = convergence;
        const int64_t end = t0.Milliseconds();
        report.iterationMilliseconds.push_back(end);
        sink.AddLine(ProgressLine(static_cast<int>(end / 1000),
                                  Format(Tr("%2d回目のル－プを終了しました。"), iterations)));
        sink.Advance(1 + iterations, steps);
        if (stop != nullptr && *stop != 0) throw RunStopped{};
        if (2 * convergence > len) break;
    }

    FinalCombination(n, scale, buffers, ctx);
    if (roundingFailed()) return nullptr;
    buffers.ReleaseDoubleArrays();
    // The time of the computation alone, without the text and file output.
    report.milliseconds = t0.Milliseconds();
    report.cpuMilliseconds = t0.CpuMilliseconds();
    FixLastDigits(len, index, buffers.aSq.get());

    std::unique_ptr<char[]> text;
    if (!Allocate(text, 4 * static_cast<size_t>(len) + 32, "text", hooks)) {
        buffers.ReleaseAll();
        Fail(sink, report, Check::kMemory, kMemoryWarning);
        return nullptr;
    }
    // The text takes about as long as a loop: a request that came after the
    // last product is not kept waiting for it.
    if (stop != nullptr && *stop != 0) throw RunStopped{};
    BigToText(n + 1, kDecimalsPerDigit, buffers.aSq.get(), text.get());
    if (hooks.alterText) hooks.alterText(text.get());
    return text;
}

// ComputeText, where a stop request ends the run with failedCheck Check::kStopped:
// the buffers and the team have gone by the time it returns.
std::unique_ptr<char[]> ComputeTextUnlessStopped(
    int index, ProgressSink& sink, const MemorySource& memory, const ComputeHooks& hooks,
    const ComputeOptions& options, StopFlag stop, bool writesFiles,
    const std::vector<std::string>& notes, std::optional<detail::RunClock>& clock,
    ComputeReport& report) {
    try {
        std::unique_ptr<char[]> text = ComputeText(index, sink, memory, hooks, options, stop,
                                                   writesFiles, notes, clock, report);
        // A request that came after the last product still keeps the files.
        if (text && stop != nullptr && *stop != 0) throw RunStopped{};
        return text;
    } catch (const RunStopped&) {
        report.failedCheck = Check::kStopped;
        return nullptr;
    }
}

// What the file phase achieved; the first failure decides the warning.
enum class FilePhase {
    kDone,
    kDigitsWrong,
    kDigitsFailed,
    kLogFailed,
    kRecordUnreadable,
    kRecordFailed,
    kMillisecondsUnreadable,
    kMillisecondsFailed
};

struct FileOutcome {
    FilePhase phase = FilePhase::kDone;
    // The errno of the failure, for the warning's reason; 0 when none.
    int error = 0;
};

FileOutcome Failed(FilePhase phase) {
    return {phase, errno != 0 ? errno : EIO};
}

// Lays out the digits of text that target asks for, hands them to write,
// and checks the whole of the setting's digits against its digest: in one
// pass as they are written when they are the whole of pi.dat, before any is
// written otherwise (the digits asked for are a prefix of checked digits).
// The outcome is kDigitsWrong or kDigitsFailed (with errno) on failure.
template <typename Write>
FileOutcome LayOutCheckedDigits(std::string_view text, int index, const DigitTarget& target,
                                ComputeReport& r, const Write& write) {
    detail::PiDatDigestCheck check(index);
    const bool whole = target.WholePiDat();
    if (!whole) {
        LayOutDigitText(text, [&check](std::string_view bytes) { check.Consume(bytes); });
        r.verified = check.Accept();
        r.sha256 = check.digest();
        if (!r.verified) return {FilePhase::kDigitsWrong, 0};
    }
    errno = 0;
    const std::string_view digits =
        DigitTextPrefix(text, target.Count(SettingDecimalDigits(index)));
    const bool written = FormatDigits(digits, target.Layout(), [&](std::string_view bytes) {
        if (whole) check.Consume(bytes);
        return write(bytes);
    });
    if (!written) return Failed(FilePhase::kDigitsFailed);
    if (whole) {
        r.verified = check.Accept();
        r.sha256 = check.digest();
        if (!r.verified) return {FilePhase::kDigitsWrong, 0};
    }
    return {};
}

// The digits of a finished run on standard output. Written before the
// directory's lock is taken: a slow reader holds up no other run.
FileOutcome WriteStandardOutput(std::string_view text, int index, const DigitTarget& target,
                                ComputeReport& r) {
    std::fflush(stdout);
    return LayOutCheckedDigits(text, index, target, r, [](std::string_view bytes) {
        return detail::WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
    });
}

// The file phase of a finished run, under the directory's lock: the digits
// to pi.dat (or the file or standard output that options name), checked
// against the setting's digest and put in place only when they are pi's;
// the progress lines; the log line; and the time entered into kiroku.dat
// and kiroku.json as they are now, for a run of a whole setting. A file that
// cannot be written ends the phase, so that no later file speaks of a result
// that is not there; only a missing log line still lets the computing time
// count as a record, since pi.dat holds the result. No message box is shown
// under the lock.
FileOutcome WriteFiles(std::string_view text, int index, int elapsed, const detail::RunClock& clock,
                       ProgressSink& sink, const ComputeHooks& hooks, const ComputeOptions& options,
                       ComputeReport& r) {
    const DigitTarget target(options);
    if (target.StandardOutput()) {
        const FileOutcome written = WriteStandardOutput(text, index, target, r);
        if (written.phase != FilePhase::kDone) return written;
    }
    detail::DirectoryLock lock;
    if (!lock.Acquire([&sink](const std::string& notice) { sink.Note(notice); })) {
        return Failed(FilePhase::kDigitsFailed);
    }
    detail::RemoveStaleTemporaryFiles();

    if (!target.StandardOutput()) {
        detail::ReplacementFile file(target.Path());
        errno = 0;
        if (!file.Open()) return Failed(FilePhase::kDigitsFailed);
        const FileOutcome written = LayOutCheckedDigits(
            text, index, target, r, [&file](std::string_view bytes) { return file.Write(bytes); });
        // Digits that are not pi's keep the previous file and are neither
        // logged nor recorded.
        if (written.phase != FilePhase::kDone) return written;
        if (hooks.beforeCommit) hooks.beforeCommit();
        if (!file.Commit()) return Failed(FilePhase::kDigitsFailed);
        r.files.push_back(AbsolutePath(target.Path().c_str()));
    }
    const int64_t count = target.Count(SettingDecimalDigits(index));
    r.digitsWritten = count;

    ElapsedTime t = ElapsedText(elapsed);
    sink.AddLine(ProgressLine(elapsed, target.WrittenText()));
    sink.AddLine(ProgressLine(clock.WholeSeconds(), Tr("計算結果が正しいことを確認しました。")));
    errno = 0;
    const bool logged = AppendLogLine(static_cast<int>(count), t.hours, t.minutes, t.seconds,
                                      DateText(std::time(nullptr)));
    const int logError = logged ? 0 : (errno != 0 ? errno : EIO);
    if (logged) r.files.push_back(AbsolutePath(kLogFile));
    if (!target.EntersRecord()) {
        if (!logged) return {FilePhase::kLogFailed, logError};
        return {};
    }
    const detail::RecordEntry entry = detail::EnterBestTimeLocked(index, elapsed);
    if (entry.reset || entry.backedUp) sink.Note(RecordBackupText(entry.reset));
    if (entry.rewritten) r.files.push_back(AbsolutePath(kRecordFile));
    // The millisecond best beside it, once the whole seconds are entered.
    bool millisecondsRewritten = false;
    bool millisecondsLinkRefused = false;
    const bool millisecondsRecorded =
        entry.saved &&
        detail::EnterMillisecondBestLocked(index, *r.milliseconds, entry.best, r.threads, r.kernel,
                                           &millisecondsRewritten, &millisecondsLinkRefused);
    if (millisecondsRewritten) r.files.push_back(AbsolutePath(kMillisecondFile));
    if (!logged) return {FilePhase::kLogFailed, logError};
    if (!entry.readable) return {FilePhase::kRecordUnreadable, 0};
    if (!entry.saved) return {FilePhase::kRecordFailed, entry.error};
    if (millisecondsLinkRefused && millisecondsRecorded)
        return {FilePhase::kMillisecondsUnreadable, 0};
    if (!millisecondsRecorded) return {FilePhase::kMillisecondsFailed, 0};
    return {};
}

}  // namespace

int SettingForDigits(int64_t digits) {
    if (digits < 1) return -1;
    for (int index = 0; index < kDigitSettings; ++index) {
        if (digits <= SettingDecimalDigits(index)) return index;
    }
    return -1;
}

int64_t SettingMemoryNeeded(int index) {
    const int n = SettingRadixDigits(index);
    const int64_t numberWords = int64_t{n} + 4;
    const int64_t buffers = int64_t{ProductContext::IndexWords(n)} * 4 +
                            int64_t{ProductContext::TableDoubles(n)} * 8 + 6 * numberWords * 4 +
                            3 * int64_t{ProductContext::ArrayDoubles(n)} * 8;
    // The file phase: the decimal text, and one chunk of pi.dat's bytes with
    // the room a chunk may overrun.
    const int64_t text = 4 * (int64_t{n} + 2) + 32;
    const int64_t chunk = (int64_t{1} << 20) + 64;
    return buffers + text + chunk;
}

void FixLastDigits(int len, int index, int32_t* x) {
    x[len - 1] = kLastDigits[index][0];
    x[len] = kLastDigits[index][1];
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
    std::unique_ptr<char[]> text = ComputeTextUnlessStopped(
        index, sink, request.memory, request.hooks, options, request.stop, true, notes, clock, r);
    if (!text) return;
    const int elapsed = static_cast<int>(*r.milliseconds / 1000);

    // pi.dat is laid out straight from the text, with no transient file:
    // the text and one chunk of output are all the memory this takes.
    const FileOutcome outcome =
        WriteFiles(text.get(), index, elapsed, *clock, sink, request.hooks, options, r);
    text.reset();
    switch (outcome.phase) {
        case FilePhase::kDigitsWrong:
            Fail(sink, r, Check::kDigits, kDigitsWarning);
            return;
        case FilePhase::kDigitsFailed:
            Fail(sink, r, Check::kFiles, DigitTarget(options).Warning(), Reason(outcome.error));
            return;
        case FilePhase::kLogFailed:
            Fail(sink, r, Check::kFiles, kLogFileWarning, Reason(outcome.error));
            return;
        // Records that could not be read are not overwritten with a table
        // that knows only this run's time.
        case FilePhase::kRecordUnreadable:
            Fail(sink, r, Check::kFiles, kRecordFileUnreadable);
            return;
        // A new best time that could not be saved is not announced as success.
        case FilePhase::kRecordFailed:
            Fail(sink, r, Check::kFiles, kRecordFileWarning, Reason(outcome.error));
            return;
        case FilePhase::kMillisecondsUnreadable:
            Fail(sink, r, Check::kFiles, kMillisecondFileUnreadable);
            return;
        case FilePhase::kMillisecondsFailed:
            Fail(sink, r, Check::kFiles, kMillisecondFileWarning);
            return;
        case FilePhase::kDone:
            break;
    }
    r.ok = true;
    sink.Advance(RunSteps(index), RunSteps(index));
    sink.Notify(Tr(kFinishedMessage));
}

// A run of kInMemory: the computation, and the check of the bytes pi.dat
// would hold.
void RunInMemory(const ComputeRequest& request, ProgressSink& sink, ComputeReport& r) {
    const int index = request.setting;
    std::optional<detail::RunClock> clock;
    std::unique_ptr<char[]> text =
        ComputeTextUnlessStopped(index, sink, request.memory, request.hooks, request.options,
                                 request.stop, false, {}, clock, r);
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

ComputeReport ComputePi(const ComputeRequest& request, ProgressSink& sink) {
    ComputeReport report;
    if (request.mode == RunMode::kFiles) {
        RunWithFiles(request, sink, report);
    } else {
        RunInMemory(request, sink, report);
    }
    // Every path of the run has released its buffers by now.
    report.peakMemoryBytes = detail::PeakMemoryBytes();
    report.finished = detail::IsoLocalTimeText(std::chrono::system_clock::now());
    return report;
}

}  // namespace wexal
