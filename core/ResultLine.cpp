// The line of a finished run that a person can paste.
#include "core/ResultLine.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "core/MillisecondRecords.h"
#include "core/Translate.h"

namespace wexal {

namespace {

// Builds the pasteable line from ResultFacts in two halves: a head with the digits and times, then
// a tail with the verdict, threads, kernel and machine. ComputeResultFacts fills the facts from a
// compute report, and ResultLine turns them into text. These ids are printf formats, so a
// translation must keep the conversions matching the arguments passed below.
constexpr const char* kComputeHead = TrId("wexal %s: %s桁 %s秒 (実時間 %s秒)");
constexpr const char* kStressHead =
    TrId("wexal %s: %s桁 %ld回 最速 %s秒 中央値 %s秒 (実時間 %s秒)");
constexpr const char* kVerified = TrId("検証済み (sha256 %s)");
constexpr const char* kNotVerified = TrId("桁は未検証");
constexpr const char* kTail = TrId("、%s、%s、%s、%s (%ld CPU、%s)");

// Bytes in GiB with one decimal: "23.4 GiB".
std::string GibText(uint64_t bytes) {
    char text[32];
    // The divisor is 2^30, so 1610612736 bytes give "1.5 GiB".
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1 << 30));
    return text;
}

}  // namespace

std::string GroupedCount(int64_t count) {
    // The sign is set aside so that it does not count as a digit: -123456 becomes "-123,456", not
    // "-,123,456".
    std::string digits = std::to_string(count < 0 ? -count : count);
    std::string grouped;
    for (size_t k = 0; k < digits.size(); ++k) {
        // A comma goes in where the digits left are a multiple of three: 1048576 has seven, so
        // commas precede k = 1 (six left) and k = 4 (three left).
        if (k > 0 && (digits.size() - k) % 3 == 0) grouped.push_back(',');
        grouped.push_back(digits[k]);
    }
    return count < 0 ? "-" + grouped : grouped;
}

std::string ResultLine(const ResultFacts& f) {
    char text[1024];
    const std::string digits = GroupedCount(f.digits);
    const std::string wall = MillisecondsText(f.wallMilliseconds);
    if (f.loops > 0) {
        // Without a median, the fastest time stands in for it.
        std::snprintf(text, sizeof text, Tr(kStressHead), f.version.c_str(), digits.c_str(),
                      f.loops, MillisecondsText(f.milliseconds).c_str(),
                      MillisecondsText(f.medianMilliseconds.value_or(f.milliseconds)).c_str(),
                      wall.c_str());
    } else {
        std::snprintf(text, sizeof text, Tr(kComputeHead), f.version.c_str(), digits.c_str(),
                      MillisecondsText(f.milliseconds).c_str(), wall.c_str());
    }
    // Copied out now because the tail is formatted into the same buffer.
    std::string line = text;
    char verdict[128];
    if (f.verified) {
        std::snprintf(verdict, sizeof verdict, Tr(kVerified), f.sha256.substr(0, 16).c_str());
    } else {
        // Passed through "%s" so that a percent sign in the translation is printed, not taken as a
        // conversion.
        std::snprintf(verdict, sizeof verdict, "%s", Tr(kNotVerified));
    }
    const std::string cpu = f.machine.cpu.empty() ? "?" : f.machine.cpu;
    char threads[64];
    std::snprintf(threads, sizeof threads,
                  TrN("%dスレッド", "%dスレッド", static_cast<unsigned long>(f.threads)),
                  f.threads);
    std::snprintf(text, sizeof text, Tr(kTail), verdict, threads, f.kernel.c_str(), cpu.c_str(),
                  f.machine.logicalCpus, GibText(f.machine.memoryBytes).c_str());
    return line + text;
}

ResultFacts ComputeResultFacts(const std::string& version, const ComputeReport& report) {
    ResultFacts f;
    f.version = version;
    // With no digits written, the count falls back to the report's own.
    f.digits = report.digitsWritten > 0 ? report.digitsWritten : report.digits;
    // loops keeps its default 0, which makes ResultLine choose the compute head; a missing time
    // shows as zero.
    f.milliseconds = report.milliseconds.value_or(0);
    f.wallMilliseconds = report.wallMilliseconds;
    f.verified = report.verified;
    f.sha256 = report.sha256;
    f.threads = report.threads;
    f.kernel = report.kernel;
    f.machine = Machine();
    return f;
}

}  // namespace wexal
