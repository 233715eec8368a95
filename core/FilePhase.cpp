// The file phase of a finished compute run.
#include "core/FilePhase.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/DigitDigests.h"
#include "core/DirectoryLock.h"
#include "core/FileAccess.h"
#include "core/FileNames.h"
#include "core/Interrupts.h"
#include "core/MillisecondRecords.h"
#include "core/RecordFileLocked.h"
#include "core/ReplacementFile.h"
#include "core/RunTexts.h"
#include "core/SafeOpen.h"
#include "core/core.h"

namespace wexal::detail {

namespace {

// The absolute path of a file of the working directory, for the report.
std::string AbsolutePath(const char* name) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(name, error);
    return error ? name : path.string();
}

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
    PiDatDigestCheck check(index);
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


// The file phase of a finished run, under the directory's lock: the digits
// to pi.dat (or the file or standard output that options name), checked
// against the setting's digest and put in place only when they are pi's;
// the progress lines; the log line; and the time entered into kiroku.dat
// and kiroku.json as they are now, for a run of a whole setting (kiroku.json
// alone beyond kiroku.dat's 13 settings). A file that
// cannot be written ends the phase, so that no later file speaks of a result
// that is not there; only a missing log line still lets the computing time
// count as a record, since pi.dat holds the result. No message box is shown
// under the lock.
}  // namespace

std::string DigitTarget::Check() const {
    if (standardOutput_) return {};
    if (path_ != kDigitsFile) {
        const std::string own = OwnFileNamedBy(path_, WholePiDat());
        if (!own.empty()) return " (" + PrintableName(own) + " is a file of the directory's own)";
        if (const std::string why = TargetRefusal(path_); !why.empty()) return " (" + why + ")";
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Reason(EISDIR);
    }
    return Reason(CheckReplaceable(path_));
}

namespace {

// The log and the record files that a run of setting index to target will
// write: the phase of the first that cannot be, with its errno; kDone when
// all can. Another user's record files in a directory with the sticky bit
// cannot be replaced; kiroku.dat matters only to a run that enters a line
// of it.
FileOutcome CheckLogAndRecords(const DigitTarget& target, int index) {
    if (const int error = CheckAppendable(kLogFile); error != 0) {
        return {FilePhase::kLogFailed, error};
    }
    if (!target.EntersRecord()) return {};
    if (index < kDigitSettings) {
        if (const int error = CheckRenameAllowed(kRecordFile); error != 0) {
            return {FilePhase::kRecordFailed, error};
        }
    }
    if (const int error = CheckRenameAllowed(kMillisecondFile); error != 0) {
        return {FilePhase::kMillisecondsFailed, error};
    }
    return {};
}

}  // namespace

const char* CheckRunFiles(const ComputeOptions& options, int index, std::string* reason) {
    const DigitTarget target(options);
    if (*reason = target.Check(); !reason->empty()) return target.Warning();
    // The lock is made in the working directory even when the digits go
    // elsewhere; so is the log line.
    if (*reason = Reason(CheckLockable()); !reason->empty()) return kLockFileWarning;
    const FileOutcome outcome = CheckLogAndRecords(target, index);
    *reason = Reason(outcome.error);
    switch (outcome.phase) {
        case FilePhase::kLogFailed:
            return kLogFileWarning;
        case FilePhase::kRecordFailed:
            return kRecordFileWarning;
        case FilePhase::kMillisecondsFailed:
            return kMillisecondFileWarning;
        default:
            return nullptr;
    }
}

FileOutcome WriteFiles(std::string_view text, int index, int elapsed, const RunClock& clock,
                       ProgressSink& sink, const ComputeHooks& hooks, const ComputeOptions& options,
                       StopFlag stop, ComputeReport& r) {
    const DigitTarget target(options);
    // Declared before the lock, so that a signal held back ends the process
    // only once the lock has gone.
    HeldSignals held;
    DirectoryLock lock;
    errno = 0;
    if (!lock.Acquire([&sink](const std::string& notice) { sink.Note(notice); }, stop)) {
        if (stop != nullptr && *stop != 0) return {FilePhase::kStopped, 0};
        return Failed(FilePhase::kLockFailed);
    }
    // From here on the phase runs to its end: a signal is answered once the
    // files agree with each other.
    held.Begin();
    sink.FilePhaseBegins();
    RemoveStaleTemporaryFiles();
    // Another run may have made pi.log or a record file since the check
    // before computing: one that cannot be written is found before pi.dat
    // goes.
    if (const FileOutcome checked = CheckLogAndRecords(target, index);
        checked.phase != FilePhase::kDone) {
        return checked;
    }

    {
        RemoveStaleTemporaryFilesBeside(target.Path());
        ReplacementFile file(target.Path());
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
    const bool logged = AppendLogLine(count, t.hours, t.minutes, t.seconds,
                                      DateText(std::time(nullptr)));
    const int logError = logged ? 0 : (errno != 0 ? errno : EIO);
    if (logged) r.files.push_back(AbsolutePath(kLogFile));
    if (!target.EntersRecord()) {
        if (!logged) return {FilePhase::kLogFailed, logError};
        return {};
    }
    // kiroku.dat keeps settings 0..12 only; the longer settings' best times
    // live in kiroku.json alone, where a run is a new best when it is faster
    // than the entry there.
    RecordEntry entry;
    entry.saved = true;
    if (index < kDigitSettings) {
        entry = EnterBestTimeLocked(index, elapsed);
        if (entry.reset || entry.backedUp) sink.Note(RecordBackupText(entry.reset));
        if (entry.rewritten) r.files.push_back(AbsolutePath(kRecordFile));
    }
    // The millisecond best beside it, once the whole seconds are entered.
    bool millisecondsRewritten = false;
    bool millisecondsLinkRefused = false;
    errno = 0;
    const bool millisecondsRecorded =
        entry.saved &&
        EnterMillisecondBestLocked(index, *r.milliseconds, entry.best, r.threads, r.kernel,
                                   &millisecondsRewritten, &millisecondsLinkRefused);
    const int millisecondsError = millisecondsRecorded ? 0 : errno;
    if (millisecondsRewritten) r.files.push_back(AbsolutePath(kMillisecondFile));
    if (!logged) return {FilePhase::kLogFailed, logError};
    if (!entry.readable) return {FilePhase::kRecordUnreadable, 0};
    if (!entry.saved) return {FilePhase::kRecordFailed, entry.error};
    if (millisecondsLinkRefused && millisecondsRecorded)
        return {FilePhase::kMillisecondsUnreadable, 0};
    if (!millisecondsRecorded) return {FilePhase::kMillisecondsFailed, millisecondsError};
    return {};
}

FileOutcome WriteStandardOutput(std::string_view text, int index, int elapsed,
                                const RunClock& clock, ProgressSink& sink,
                                const ComputeOptions& options, ComputeReport& r) {
    const DigitTarget target(options);
    sink.BeforeStandardOutput();
    std::fflush(stdout);
    const FileOutcome written =
        LayOutCheckedDigits(text, index, target, r, [](std::string_view bytes) {
            return WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
        });
    // A reader that went away wants no more: not a failure to warn about.
    if (written.phase == FilePhase::kDigitsFailed && written.error == EPIPE) {
        return {FilePhase::kOutputClosed, EPIPE};
    }
    if (written.phase != FilePhase::kDone) return written;
    r.digitsWritten = target.Count(SettingDecimalDigits(index));
    sink.AddLine(ProgressLine(elapsed, target.WrittenText()));
    sink.AddLine(ProgressLine(clock.WholeSeconds(), Tr("計算結果が正しいことを確認しました。")));
    return {};
}

bool FilePhaseSucceeded(const FileOutcome& outcome, const ComputeOptions& options,
                        ProgressSink& sink, ComputeReport& r) {
    switch (outcome.phase) {
        case FilePhase::kDigitsWrong:
            Fail(sink, r, Check::kDigits, kDigitsWarning);
            return false;
        case FilePhase::kDigitsFailed:
            Fail(sink, r, Check::kFiles, DigitTarget(options).Warning(), Reason(outcome.error));
            return false;
        case FilePhase::kLogFailed:
            Fail(sink, r, Check::kFiles, kLogFileWarning, Reason(outcome.error));
            return false;
        // Records that could not be read are not overwritten with a table
        // that knows only this run's time.
        case FilePhase::kRecordUnreadable:
            Fail(sink, r, Check::kFiles, kRecordFileUnreadable);
            return false;
        // A new best time that could not be saved is not announced as success.
        case FilePhase::kRecordFailed:
            Fail(sink, r, Check::kFiles, kRecordFileWarning, Reason(outcome.error));
            return false;
        case FilePhase::kMillisecondsUnreadable:
            Fail(sink, r, Check::kFiles, kMillisecondFileUnreadable);
            return false;
        case FilePhase::kMillisecondsFailed:
            Fail(sink, r, Check::kFiles, kMillisecondFileWarning, Reason(outcome.error));
            return false;
        case FilePhase::kLockFailed:
            Fail(sink, r, Check::kFiles, kLockFileWarning, Reason(outcome.error));
            return false;
        // Stopped while it waited for another run's lock: nothing written.
        case FilePhase::kStopped:
            r.failedCheck = Check::kStopped;
            return false;
        // The run ends quietly, as a filter does whose reader has gone.
        case FilePhase::kOutputClosed:
            r.failedCheck = Check::kFiles;
            r.outputClosed = true;
            return false;
        case FilePhase::kDone:
            break;
    }
    return true;
}

}  // namespace wexal::detail
