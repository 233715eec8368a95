// wexal-cli stress: repeated in-memory computations of one setting, each
// checked against the correct digest, with one line per loop and a summary.
#include "cli/Stress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/Report.h"

namespace wexal::cli {

namespace {

// The loops print their own lines: the run's header and progress lines are
// not shown, and its warning is taken from its report.
class SilentSink : public ProgressSink {
  public:
    void ResetLines() override {}
    void AddLine(const std::string&) override {}
    void Warn(const std::string&) override {}
    void Notify(const std::string&) override {}
};

// What a failed check means, for the loop's line.
const char* CheckDescription(Check check) {
    switch (check) {
        case Check::kDigits:
            return "the SHA-256 of the pi.dat bytes is not the correct one";
        case Check::kConvergence:
            return "the iteration did not converge";
        case Check::kMemory:
            return "not enough memory";
        case Check::kRounding:
            return "a product strayed too far from integers";
        default:
            return "the run failed";
    }
}

std::string SecondsText(const std::optional<int64_t>& milliseconds) {
    if (!milliseconds) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", MillisecondsToSeconds(*milliseconds));
    return text;
}

void PrintLine(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Fastest, median and slowest of the loops' times, in milliseconds (the
// median of an even count is the mean of the middle two). Empty when no
// loop ended its computation.
struct LoopTimes {
    std::optional<int64_t> fastest, median, slowest;
};

LoopTimes LoopTimesOf(const std::vector<ComputeReport>& loops) {
    std::vector<int64_t> sorted;
    for (const ComputeReport& loop : loops)
        if (loop.milliseconds) sorted.push_back(*loop.milliseconds);
    LoopTimes times;
    if (sorted.empty()) return times;
    std::sort(sorted.begin(), sorted.end());
    const size_t middle = sorted.size() / 2;
    times.fastest = sorted.front();
    times.slowest = sorted.back();
    times.median =
        sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    return times;
}

nlohmann::ordered_json SecondsOrNull(const std::optional<int64_t>& milliseconds) {
    if (!milliseconds) return nullptr;
    return MillisecondsToSeconds(*milliseconds);
}

nlohmann::ordered_json LoopJson(int number, const ComputeReport& loop) {
    nlohmann::ordered_json json;
    json["loop"] = number;
    json["seconds"] = SecondsOrNull(loop.milliseconds);
    json["cpu_seconds"] = SecondsOrNull(loop.cpuMilliseconds);
    json["max_rounding_error"] =
        loop.maxRoundingError ? nlohmann::ordered_json(*loop.maxRoundingError) : nullptr;
    json["verified"] = loop.verified;
    json["ok"] = loop.ok;
    json["error"] = ErrorJson(loop.failedCheck, loop.warning, loop.warningJa);
    return json;
}

}  // namespace

int RunStress(const StressOptions& options, std::FILE* lines, std::FILE* document, StopFlag stop,
              const ComputeHooks& hooks, const MemorySource& memory) {
    const auto start = std::chrono::steady_clock::now();
    auto moreLoops = [&](long done) {
        if (options.minutes) {
            std::chrono::duration<double, std::ratio<60>> spent =
                std::chrono::steady_clock::now() - start;
            return done == 0 || spent.count() < *options.minutes;
        }
        return done < options.loops.value_or(kDefaultStressLoops);
    };

    SilentSink sink;
    const std::string started = NowText();
    // The threads and kernel level of the loops, from the last loop that
    // began, the interrupted one included.
    std::optional<ComputeReport> lastBegun;
    std::vector<ComputeReport> loops;
    bool interrupted = false;
    int failures = 0;
    while (moreLoops(static_cast<long>(loops.size()))) {
        if (stop != nullptr && *stop != 0) {
            interrupted = true;
            break;
        }
        ComputeReport loop = ComputePi({.setting = options.setting,
                                        .options = options.compute,
                                        .hooks = hooks,
                                        .memory = memory,
                                        .stop = stop,
                                        .mode = RunMode::kInMemory},
                                       sink);
        const int number = static_cast<int>(loops.size()) + 1;
        lastBegun = loop;
        if (loop.failedCheck == Check::kStopped) {
            interrupted = true;
            PrintLine(lines, "loop " + std::to_string(number) + "  interrupted");
            break;
        }
        loops.push_back(loop);
        std::string line = "loop " + std::to_string(number) + "  " + SecondsText(loop.milliseconds);
        if (loop.ok) {
            PrintLine(lines, line + "  verified");
            continue;
        }
        ++failures;
        PrintLine(lines, line + "  FAILED: " + CheckDescription(loop.failedCheck) + " (" +
                             loop.warning + ")");
        PrintLine(lines, "stopped at loop " + std::to_string(number) + ": the " +
                             CheckName(loop.failedCheck) + " check failed");
        break;
    }

    const LoopTimes times = LoopTimesOf(loops);
    if (options.json) {
        DocumentFrame frame;
        frame.command = "stress";
        frame.version = options.version;
        frame.ok = failures == 0 && !interrupted;
        if (failures > 0) {
            frame.check = loops.back().failedCheck;
            frame.message = loops.back().warning;
            frame.messageJa = loops.back().warningJa;
        } else if (interrupted) {
            frame.check = Check::kStopped;
        }
        if (lastBegun) {
            frame.threads = lastBegun->threads;
            frame.fftKernel = lastBegun->kernel;
        }
        if (options.compute.threadsRequested > 0) {
            frame.threadsRequested = options.compute.threadsRequested;
        } else if (options.compute.threads > 0) {
            frame.threadsRequested = options.compute.threads;
        }
        if (lastBegun) frame.started = started;
        frame.finished = NowText();
        nlohmann::ordered_json json = DocumentStart(frame);
        json["setting"] = options.setting;
        json["digits"] = SettingDecimalDigits(options.setting);
        nlohmann::ordered_json loopList = nlohmann::ordered_json::array();
        for (size_t k = 0; k < loops.size(); ++k)
            loopList.push_back(LoopJson(static_cast<int>(k) + 1, loops[k]));
        json["loops"] = loopList;
        json["failures"] = failures;
        json["fastest_seconds"] = SecondsOrNull(times.fastest);
        json["median_seconds"] = SecondsOrNull(times.median);
        json["slowest_seconds"] = SecondsOrNull(times.slowest);
        json["interrupted"] = interrupted;
        EndDocument(json);
        PrintLine(document, DocumentText(json));
    } else {
        if (interrupted) PrintLine(document, "interrupted");
        PrintLine(document, "loops " + std::to_string(loops.size()) + ", failures " +
                                std::to_string(failures) + ", fastest " +
                                SecondsText(times.fastest) + ", median " +
                                SecondsText(times.median) + ", slowest " +
                                SecondsText(times.slowest));
    }
    if (interrupted) return kExitInterrupted;
    return failures == 0 ? 0 : 1;
}

}  // namespace wexal::cli
