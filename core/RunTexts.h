// The texts of a compute run: its header and progress lines, its warnings
// and the reasons that follow them, in the current language.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/CommandTexts.h"
#include "core/ComputeRequest.h"
#include "core/Translate.h"

namespace wexal::detail {

// The warnings and the final message of a run, as message ids.
inline constexpr const char* kSettingWarning = TrId("桁数を設定してください。");
inline constexpr const char* kMemoryWarning = TrId("メモリが不足です。");
inline constexpr const char* kConvergenceWarning = TrId("計算結果が収束しませんでした。");
inline constexpr const char* kFinishedMessage = TrId("計算が終了しました。");
inline constexpr const char* kDigitsWarning = TrId("計算結果が正しくありません。");
inline constexpr const char* kDigitsFileWarning = TrId("pi.datに書き込めませんでした。");
inline constexpr const char* kLogFileWarning = TrId("pi.logに書き込めませんでした。");
inline constexpr const char* kOutputFileWarning = TrId("出力ファイルに書き込めませんでした。");
inline constexpr const char* kStandardOutputWarning = TrId("標準出力に書き込めませんでした。");
inline constexpr const char* kRecordFileWarning = TrId("kiroku.datに書き込めませんでした。");
inline constexpr const char* kRecordFileUnreadable = kRecordsUnreadableWarning;
inline constexpr const char* kMillisecondFileWarning = TrId("kiroku.jsonに書き込めませんでした。");
inline constexpr const char* kMillisecondFileUnreadable =
    TrId("kiroku.jsonを読み込めませんでした。");
inline constexpr const char* kLockFileWarning = TrId("pi.lockを作成できませんでした。");
inline constexpr const char* kRoundingWarning = TrId("計算誤差が大きすぎます。");
inline constexpr const char* kCpuWarning = TrId("指定のCPUでは計算できません。");

// printf into a string of at most 255 bytes.
std::string Format(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// A progress line: the elapsed time in hours (four places), minutes and
// seconds, two blanks and the message.
std::string ProgressLine(int elapsedSeconds, const std::string& message);

// The first line of a run's header: the digits of setting index and the
// loops it announces.
std::string HeaderLine(int index);

// The loops that the header announces for setting index.
int AnnouncedLoops(int index);

// The steps of a run of setting index for ProgressSink::Advance: the initial
// step, the announced loops, and the end.
int RunSteps(int index);

// The memory line of the header: total and free memory in MB, both rounded
// up by one, and the estimate in kB, or in MB once it reaches 10240 kB.
std::string MemoryLine(const MemoryStatus& status, int64_t memoryEstimate);

// The start line of the header: the date with its newline turned into a blank.
std::string StartLine(std::time_t now);

// The system's reason for a file warning, in parentheses after it, as in
// "pi.datに書き込めませんでした。 (No space left on device)"; none for 0.
std::string Reason(int error);

// Ends a run that cannot go on: the warning is shown and recorded with the
// check that failed.
void Fail(ProgressSink& sink, ComputeReport& report, Check check, const char* warningId,
          const std::string& reason = {});

}  // namespace wexal::detail
