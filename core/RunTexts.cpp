// The texts of a compute run.
#include "core/RunTexts.h"

#include <string>

#include "core/core.h"

namespace wexal::detail {

// Composes the run's messages by filling translated printf formats through Format, whose 255-byte
// limit applies before a progress message or date is appended. Fail also records a warning in the
// report and passes it to the sink.
std::string ProgressLine(int elapsedSeconds, const std::string& message) {
    ElapsedTime t = ElapsedText(elapsedSeconds);
    return Format(Tr("%4d時間 %s分 %s秒"), t.hours, t.minutesText.c_str(), t.secondsText.c_str()) +
           "  " + message;
}

std::string HeaderLine(int index) {
    return Format(Tr("円周率を%lld桁まで計算します。%d回のル－プとなります。"),
                  static_cast<long long>(SettingDecimalDigits(index)), AnnouncedLoops(index));
}

int AnnouncedLoops(int index) {
    return index + 11;
}

int RunSteps(int index) {
    // Index 16 announces 27 loops and so takes 29 steps.
    return AnnouncedLoops(index) + 2;
}

std::string MemoryLine(const MemoryStatus& status, int64_t memoryEstimate) {
    auto totalMb = static_cast<unsigned long long>(status.totalBytes / 1048576 + 1);
    auto freeMb = static_cast<unsigned long long>(status.availableBytes / 1048576 + 1);
    // The estimate comes in bytes: 10484736 is 10239 kB, plus one is 10240, which no longer passes
    // the test below and is shown as 11MB.
    long long used = memoryEstimate / 1024 + 1;
    if (used < 10240) {
        return Format(Tr("物理メモリ=%lluMB 空きメモリ=%lluMB 使用メモリ=%lldkB"), totalMb, freeMb,
                      used);
    }
    used = used / 1024 + 1;
    return Format(Tr("物理メモリ=%lluMB 空きメモリ=%lluMB 使用メモリ=%lldMB"), totalMb, freeMb,
                  used);
}

std::string StartLine(std::time_t now) {
    std::string date = DateText(now);
    if (!date.empty() && date.back() == '\n') date.back() = ' ';
    return Tr("計算開始日時：") + date;
}

void Fail(ProgressSink& sink, ComputeReport& report, Check check, const char* warningId,
          const std::string& reason) {
    report.failedCheck = check;
    report.warning = Tr(warningId) + reason;
    // The untranslated id is itself the Japanese text, so this copy stays Japanese in whatever
    // language the run speaks.
    report.warningJa = warningId + reason;
    sink.Warn(report.warning);
}

std::string Reason(int error) {
    // The leading blank belongs to the reason, so Fail can append it unconditionally.
    return error == 0 ? std::string() : " (" + SystemReason(error) + ")";
}

}  // namespace wexal::detail
