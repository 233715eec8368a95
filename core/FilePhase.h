// The file phase of a finished compute run: its digits to pi.dat, another
// file or standard output, checked against the setting's digest, then the
// pi.log line and the records, all under the directory's lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "core/ComputeRequest.h"
#include "core/FileNames.h"
#include "core/PathChecks.h"
#include "core/Quote.h"
#include "core/ReplacementFile.h"
#include "core/RunClock.h"
#include "core/RunTexts.h"

namespace wexal::detail {

// Where a run's digits go, as its options say: pi.dat, a file of the
// user's choosing, or standard output ("-", or a name of it such as
// /dev/stdout).
class DigitTarget {
  public:
    explicit DigitTarget(const ComputeOptions& options)
        : path_(options.output.empty() ? std::string(kDigitsFile) : options.output),
          format_(options.format),
          count_(options.digits),
          standardOutput_(options.output == "-" || NamesStandardOutput(options.output)) {}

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
    // Whether the target can be written: empty, or the reason that follows
    // the warning. A file is checked by creating and removing a temporary
    // file beside it; one of the directory's own files, a FIFO, socket or
    // device under a chosen name, a link to one of them, or a link of
    // another user on the way is refused rather than replaced.
    std::string Check() const;
    // The progress line once the digits are written; a name that does not
    // print as it is (control characters, bytes that are not UTF-8) quoted.
    std::string WrittenText() const {
        if (standardOutput_) return Tr("計算結果を標準出力に出力しました。");
        if (path_ == kDigitsFile) return Tr("計算結果をpi.datに出力しました。");
        return Format(Tr("計算結果を%sに出力しました。"), PrintableName(path_).c_str());
    }

  private:
    std::string path_;
    DigitFormat format_;
    int64_t count_;
    bool standardOutput_;
};

// The files a run of setting index will write, checked before it computes
// (pi.dat or its target, pi.lock, pi.log and the record files): nullptr
// when all can be written, else the warning of the first that cannot, with
// its reason in *reason.
const char* CheckRunFiles(const ComputeOptions& options, int index, std::string* reason);

// What the file phase achieved; the first failure decides the warning.
enum class FilePhase {
    kDone,
    kStopped,
    kLockFailed,
    kDigitsWrong,
    kDigitsFailed,
    kLogFailed,
    kRecordUnreadable,
    kRecordFailed,
    kMillisecondsUnreadable,
    kMillisecondsFailed,
    // Standard output's reader went away (EPIPE).
    kOutputClosed
};

struct FileOutcome {
    FilePhase phase = FilePhase::kDone;
    // The errno of the failure, for the warning's reason; 0 when none.
    int error = 0;
};

// The file phase of a finished run of setting index, from the decimal text
// of its result: see FilePhase.cpp. elapsed is the computing time in whole
// seconds, clock the run's clock.
FileOutcome WriteFiles(std::string_view text, int index, int elapsed, const RunClock& clock,
                       ProgressSink& sink, const ComputeHooks& hooks, const ComputeOptions& options,
                       StopFlag stop, ComputeReport& r);

// The output of a run whose digits go to standard output, a filter: the
// checked digits there and the progress lines, and no file, log line, record
// or lock. kOutputClosed when the reader went away.
FileOutcome WriteStandardOutput(std::string_view text, int index, int elapsed,
                                const RunClock& clock, ProgressSink& sink,
                                const ComputeOptions& options, ComputeReport& r);

// Ends the run with the warning of a file phase that failed; true when it
// succeeded.
bool FilePhaseSucceeded(const FileOutcome& outcome, const ComputeOptions& options,
                        ProgressSink& sink, ComputeReport& r);

}  // namespace wexal::detail
