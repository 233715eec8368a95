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
#include "core/ResultLine.h"

namespace wexal::cli {

namespace {

// The loops print their own lines: the run's header and progress lines are
// not shown, and its warning is taken from its report. Its steps go to the
// terminal's status line, when there is one.
class LoopSink : public SilentSink {
  public:
    // TerminalStatus reads the estimate only at a run's step 0, so a value stored between two
    // loops takes effect when the next one starts.
    void Advance(int done, int steps) override {
        if (status != nullptr) status->Advance(done, steps, previousLoopMs);
    }

    // Borrowed from StressOptions, not owned; null when no status line is shown, and the steps are
    // then dropped.
    TerminalStatus* status = nullptr;
    // The last loop's time estimates the next one's.
    std::optional<int64_t> previousLoopMs;
};

// What a failed check means, for the loop's line.
const char* CheckDescription(Check check) {
    // A stopped loop never gets this far: RunStress handles Check::kStopped before it builds a
    // failure line. Checks without a text of their own share the default.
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
    // A loop can end without a time; the dash then keeps the line's shape, as in "fastest -,
    // median -, slowest -".
    if (!milliseconds) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", MillisecondsToSeconds(*milliseconds));
    return text;
}

// Both paths write the text, a newline and a flush, in that order. With a status line the text
// must go through it, because its ticker thread draws on the same terminal and only its mutex
// keeps the two apart.
void PrintTo(TerminalStatus* status, std::FILE* stream, const std::string& text) {
    if (status != nullptr) {
        status->Print(stream, text);
        return;
    }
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

// Failed loops count too, as long as they carry a time; loops without one are skipped, so the
// median may rest on fewer values than there are loops.
LoopTimes LoopTimesOf(const std::vector<ComputeReport>& loops) {
    std::vector<int64_t> sorted;
    for (const ComputeReport& loop : loops)
        if (loop.milliseconds) sorted.push_back(*loop.milliseconds);
    LoopTimes times;
    // front() and back() below need at least one element.
    if (sorted.empty()) return times;
    std::sort(sorted.begin(), sorted.end());
    // Index of the upper middle. For 10, 20, 30, 41 it is 2, and the median is (20 + 30) / 2 = 25;
    // for 10, 20, 30 it is 1, and the median is 20. The mean is an integer division, so 10 and 15
    // give 12.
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
    // A negative cpu means that the loop was not bound to one, which the document shows as null
    // rather than as a number.
    json["cpu"] =
        loop.cpu >= 0 ? nlohmann::ordered_json(loop.cpu) : nlohmann::ordered_json(nullptr);
    json["seconds"] = SecondsOrNull(loop.milliseconds);
    json["cpu_seconds"] = SecondsOrNull(loop.cpuMilliseconds);
    json["max_rounding_error"] =
        loop.maxRoundingError ? nlohmann::ordered_json(*loop.maxRoundingError) : nullptr;
    json["verified"] = loop.verified;
    json["ok"] = loop.ok;
    json["error"] = ErrorJson(loop.failedCheck, loop.warning, loop.warningJa);
    return json;
}

// The loops of one CPU (or of all, without cpuCycle), in order.
struct CpuLoops {
    int cpu = -1;
    std::vector<ComputeReport> loops;
    // At most 1, since a failure ends the group's loops.
    int failures = 0;
};

std::string TimesText(const LoopTimes& times) {
    return "fastest " + SecondsText(times.fastest) + ", median " + SecondsText(times.median) +
           ", slowest " + SecondsText(times.slowest);
}

}  // namespace

int RunStress(const StressOptions& options, std::FILE* lines, std::FILE* document, StopFlag stop,
              const ComputeHooks& hooks, const MemorySource& memory) {
    const auto start = std::chrono::steady_clock::now();
    using Clock = std::chrono::steady_clock;
    // Whether another loop starts, done loops after begin.
    auto moreLoops = [&](long done, Clock::time_point begin) {
        // With cpuCycle and no loop count, the time per CPU applies, 1 minute unless given.
        // Otherwise options.minutes decides, and when that is set it takes precedence over a loop
        // count.
        const std::optional<double> minutes =
            options.cpuCycle && !options.loops
                ? std::optional<double>(options.minutesPerCpu.value_or(kDefaultMinutesPerCpu))
                : options.minutes;
        if (minutes) {
            std::chrono::duration<double, std::ratio<60>> spent = Clock::now() - begin;
            // The clock is looked at only between loops, so a loop that has started may run past
            // the limit. With 0.5 minutes and loops of 20 s, loops start at 0 s and 20 s but not
            // at 40 s. The test for done == 0 grants one loop however short the limit is.
            return done == 0 || spent.count() < *minutes;
        }
        return done < options.loops.value_or(kDefaultStressLoops);
    };
    TerminalStatus* status = options.status;
    auto print = [status](std::FILE* stream, const std::string& text) {
        PrintTo(status, stream, text);
    };

    LoopSink sink;
    sink.status = status;
    const std::string started = NowText();
    // The threads and kernel level of the loops, from the last loop that
    // began, the interrupted one included.
    std::optional<ComputeReport> lastBegun;
    // Without cpuCycle one group of the loops, on the CPUs of the options.
    std::vector<CpuLoops> groups;
    if (options.cpuCycle) {
        for (int cpu : AllowedCpus())
            groups.push_back({.cpu = cpu});
    } else {
        groups.push_back({.cpu = options.compute.cpu});
    }
    // The completed loops of all groups in running order, for the overall figures; each group
    // keeps its own copies for the figures per CPU.
    std::vector<ComputeReport> loops;
    bool interrupted = false;
    int failures = 0;
    for (CpuLoops& group : groups) {
        // A copy for each group, so that binding it to a CPU leaves the caller's options as they
        // were.
        ComputeOptions compute = options.compute;
        if (options.cpuCycle) {
            compute.cpu = group.cpu;
            compute.threads = 1;
        }
        const std::string where =
            options.cpuCycle ? "  cpu " + std::to_string(group.cpu) : std::string();
        // Taken anew for each group, so that every CPU reached gets its full time and not what the
        // one before it left over.
        const Clock::time_point begin = Clock::now();
        while (!interrupted && moreLoops(static_cast<long>(group.loops.size()), begin)) {
            // Catches a stop request that came between loops, or before the first, without
            // starting a computation. During a loop ComputePi watches the same flag.
            if (stop != nullptr && *stop != 0) {
                interrupted = true;
                break;
            }
            // Numbers run on across CPUs: if the first CPU completes 3 loops, the second one
            // begins with loop 4.
            const int number = static_cast<int>(loops.size()) + 1;
            if (status != nullptr) status->SetLoop(number);
            ComputeReport loop = ComputePi({.setting = options.setting,
                                            .options = compute,
                                            .hooks = hooks,
                                            .memory = memory,
                                            .stop = stop,
                                            .mode = RunMode::kInMemory},
                                           sink);
            // A run that ended before its last step leaves the status line active; without this
            // the ticker, or the next printed line, would draw it again.
            if (status != nullptr) status->Erase();
            // Kept before the check for a stop, so that an interrupted loop still supplies the
            // threads and kernel level.
            lastBegun = loop;
            // An interrupted loop is neither passed nor failed: it enters no list, no count and no
            // time.
            if (loop.failedCheck == Check::kStopped) {
                interrupted = true;
                print(lines, "loop " + std::to_string(number) + where + "  interrupted");
                break;
            }
            loops.push_back(loop);
            group.loops.push_back(loop);
            // A loop without a time leaves the older estimate in place.
            if (loop.milliseconds) sink.previousLoopMs = loop.milliseconds;
            std::string line =
                "loop " + std::to_string(number) + where + "  " + SecondsText(loop.milliseconds);
            if (loop.ok) {
                if (!options.quiet) print(lines, line + "  verified");
                continue;
            }
            ++failures;
            ++group.failures;
            print(lines, line + "  FAILED: " + CheckDescription(loop.failedCheck) + " (" +
                             loop.warning + ")");
            if (options.cpuCycle) {
                print(lines, "cpu " + std::to_string(group.cpu) + " failed at loop " +
                                 std::to_string(number) + ": the " + CheckName(loop.failedCheck) +
                                 " check failed; going on with the next CPU");
            } else {
                print(lines, "stopped at loop " + std::to_string(number) + ": the " +
                                 CheckName(loop.failedCheck) + " check failed");
            }
            // Leaves this group's loops only; the test after the while decides whether another CPU
            // follows.
            break;
        }
        if (interrupted || (!options.cpuCycle && failures > 0)) break;
    }
    const int64_t wallMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();

    const LoopTimes times = LoopTimesOf(loops);
    // The result line: every loop verified, the digest of the last one.
    ResultFacts facts;
    facts.version = options.version;
    facts.digits = SettingDecimalDigits(options.setting);
    facts.milliseconds = times.fastest.value_or(0);
    facts.medianMilliseconds = times.median;
    facts.wallMilliseconds = wallMs;
    facts.loops = static_cast<long>(loops.size());
    // No failures alone would also hold when no loop was completed.
    facts.verified = !loops.empty() && failures == 0;
    if (!loops.empty()) facts.sha256 = loops.back().sha256;
    if (lastBegun) {
        facts.threads = lastBegun->threads;
        facts.kernel = lastBegun->kernel;
    }
    facts.machine = Machine();

    if (options.json) {
        DocumentFrame frame;
        frame.command = "stress";
        frame.version = options.version;
        frame.ok = failures == 0 && !interrupted;
        // Failures come first here: a cpuCycle run that had a failing CPU and was then interrupted
        // reports the failed check, not the stop.
        if (failures > 0) {
            // The first failed loop's check and warning.
            for (const ComputeReport& loop : loops) {
                if (loop.ok) continue;
                frame.check = loop.failedCheck;
                frame.message = loop.warning;
                frame.messageJa = loop.warningJa;
                break;
            }
        } else if (interrupted) {
            frame.check = Check::kStopped;
        }
        if (lastBegun) {
            frame.threads = lastBegun->threads;
            frame.fftKernel = lastBegun->kernel;
        }
        // The count asked for is preferred to the count in use, which may have been capped: 64
        // asked for and 16 allowed gives 64 here. Without a request, a fixed count such as the
        // single thread of a bound run is used; with neither, the field stays unset.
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
        json["wall_seconds"] = MillisecondsToSeconds(wallMs);
        json["sha256"] = facts.sha256.empty() ? nlohmann::ordered_json(nullptr)
                                              : nlohmann::ordered_json(facts.sha256);
        json["cpu_cycle"] = options.cpuCycle;
        // Each CPU's loops, when the loops were bound to CPUs.
        nlohmann::ordered_json cpus = nullptr;
        if (options.cpuCycle || options.compute.cpu >= 0) {
            cpus = nlohmann::ordered_json::array();
            // CPUs that an interruption kept from their turn are listed too, with 0 loops and null
            // times.
            for (const CpuLoops& group : groups) {
                const LoopTimes own = LoopTimesOf(group.loops);
                nlohmann::ordered_json entry;
                entry["cpu"] = group.cpu;
                entry["loops"] = group.loops.size();
                entry["failures"] = group.failures;
                entry["fastest_seconds"] = SecondsOrNull(own.fastest);
                entry["median_seconds"] = SecondsOrNull(own.median);
                entry["slowest_seconds"] = SecondsOrNull(own.slowest);
                cpus.push_back(entry);
            }
        }
        json["cpus"] = cpus;
        EndDocument(json);
        // The result line goes to the other stream, so that this one carries nothing but the JSON
        // document.
        print(document, DocumentText(json));
        if (!loops.empty()) print(lines, ResultLine(facts));
    } else {
        if (interrupted) print(document, "interrupted");
        if (options.cpuCycle) {
            for (const CpuLoops& group : groups) {
                print(document, "cpu " + std::to_string(group.cpu) + ": loops " +
                                    std::to_string(group.loops.size()) + ", failures " +
                                    std::to_string(group.failures) + ", " +
                                    TimesText(LoopTimesOf(group.loops)));
            }
        }
        print(document, "loops " + std::to_string(loops.size()) + ", failures " +
                            std::to_string(failures) + ", " + TimesText(times));
        if (!loops.empty()) print(document, ResultLine(facts));
    }
    // An interruption outranks failures in the exit status, the reverse of the order used for the
    // document's check.
    if (interrupted) return kExitInterrupted;
    return failures == 0 ? 0 : 1;
}

}  // namespace wexal::cli
