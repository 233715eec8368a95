// The stress loop of wexal-cli called directly, with seams that make a loop
// fail or ask the loops to stop.
#include "cli/Stress.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/Report.h"
#include "tests/cli/CliFixtures.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using test::Listing;
using test::ScopedWorkDir;

MemoryStatus PlentyOfMemory() {
    return {uint64_t{8} << 30, uint64_t{4} << 30};
}

// Everything written to a temporary stream.
std::string Contents(std::FILE* stream) {
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, got);
    return text;
}

struct StressOutcome {
    int status;
    std::string lines;
    std::string document;
};

StressOutcome Stress(const cli::StressOptions& options, const ComputeHooks& hooks,
                     StopFlag stop = nullptr) {
    std::FILE* lines = std::tmpfile();
    std::FILE* document = std::tmpfile();
    int status = cli::RunStress(options, lines, document, stop, hooks, PlentyOfMemory);
    StressOutcome outcome{status, Contents(lines), Contents(document)};
    std::fclose(lines);
    std::fclose(document);
    // Every document against its schema.
    if (options.json) clitest::ExpectValidDocument(outcome.document);
    return outcome;
}

// Corrupts one digit of the result in the given loop (1, 2, ...).
ComputeHooks CorruptLoop(int failing, int& loop) {
    ComputeHooks hooks;
    hooks.alterText = [failing, &loop](char* text) {
        if (++loop == failing) text[100] = text[100] == '7' ? '6' : '7';
    };
    return hooks;
}

// Loop 2 of 5 gets a wrong digit: the loops stop there with status 1,
// naming the loop and the check.
TEST(StressTest, StopsAtTheFirstFailedLoop) {
    ScopedWorkDir dir;
    int loop = 0;
    cli::StressOptions options;
    options.loops = 5;
    StressOutcome o = Stress(options, CorruptLoop(2, loop));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(loop, 2) << "a loop ran after the failure";
    EXPECT_TRUE(test::MatchesShape(
        o.lines,
        "loop 1  +.### s  verified\n"
        "loop 2  +.### s  FAILED: the SHA-256 of the pi.dat bytes is not the correct one "
        "(計算結果が正しくありません。)\n"
        "stopped at loop 2: the digits check failed\n"))
        << o.lines;
    EXPECT_TRUE(test::MatchesShape(
        o.document,
        "loops 2, failures 1, fastest +.### s, median +.### s, slowest +.### s\n"
        "wexal : 16,384桁 2回 最速 +.###秒 中央値 +.###秒 (実時間 +.###秒)、桁は未検証、*\n"))
        << o.document;
    EXPECT_TRUE(Listing().empty());
}

// The same failure in a JSON document.
TEST(StressTest, JsonDocumentOfAFailedLoop) {
    ScopedWorkDir dir;
    int loop = 0;
    cli::StressOptions options;
    options.loops = 3;
    options.json = true;
    options.version = "9.9";
    StressOutcome o = Stress(options, CorruptLoop(2, loop));
    EXPECT_EQ(o.status, 1);
    nlohmann::json json = clitest::ParseDocument(o.document);
    EXPECT_EQ(json["program"], "wexal-cli");
    EXPECT_EQ(json["version"], "9.9");
    EXPECT_EQ(json["setting"], 0);
    EXPECT_EQ(json["digits"], 16384);
    ASSERT_EQ(json["loops"].size(), 2u);
    EXPECT_EQ(json["loops"][0]["loop"], 1);
    EXPECT_EQ(json["loops"][0]["verified"], true);
    EXPECT_EQ(json["loops"][0]["ok"], true);
    EXPECT_TRUE(json["loops"][0]["error"].is_null());
    EXPECT_EQ(json["loops"][1]["loop"], 2);
    EXPECT_EQ(json["loops"][1]["verified"], false);
    EXPECT_EQ(json["loops"][1]["ok"], false);
    const nlohmann::json error = {{"check", "digits"},
                                  {"message", "計算結果が正しくありません。"},
                                  {"message_ja", "計算結果が正しくありません。"}};
    EXPECT_EQ(json["loops"][1]["error"], error);
    // The document's error is the failed loop's.
    EXPECT_EQ(json["error"], error);
    EXPECT_EQ(json["failures"], 1);
    EXPECT_EQ(json["interrupted"], false);
    EXPECT_EQ(json["ok"], false);
    EXPECT_LE(json["fastest_seconds"].get<double>(), json["median_seconds"].get<double>());
    EXPECT_LE(json["median_seconds"].get<double>(), json["slowest_seconds"].get<double>());
    // Two loop lines, the line that stops, and the result line.
    EXPECT_EQ(std::count(o.lines.begin(), o.lines.end(), '\n'), 4) << o.lines;
}

// A stop request (Ctrl-C) during loop 2 ends the loops with status 130 and
// the summary of the loops that ended.
TEST(StressTest, StopRequestPrintsTheSummarySoFar) {
    ScopedWorkDir dir;
    std::atomic<int> stop{0};
    int iterations = 0;
    ComputeHooks hooks;
    hooks.afterIteration = [&](int, int, BigWord*, BigWord*) {
        if (++iterations == 11 + 4) stop = 1;
    };
    cli::StressOptions options;
    StressOutcome o = Stress(options, hooks, &stop);
    EXPECT_EQ(o.status, 130);
    EXPECT_TRUE(test::MatchesShape(o.lines, "loop 1  +.### s  verified\nloop 2  interrupted\n"))
        << o.lines;
    EXPECT_TRUE(test::MatchesShape(
        o.document,
        "interrupted\nloops 1, failures 0, fastest +.### s, median +.### s, slowest +.### s\n"
        "wexal : 16,384桁 1回 *、検証済み (sha256 *\n"))
        << o.document;
}

// Stopped in its first loop, the document still names the threads that
// loop ran with, the one asked for, and the check "stopped".
TEST(StressTest, JsonDocumentOfAStopInTheFirstLoop) {
    ScopedWorkDir dir;
    std::atomic<int> stop{0};
    ComputeHooks hooks;
    hooks.afterIteration = [&](int iteration, int, BigWord*, BigWord*) {
        if (iteration == 2) stop = 1;
    };
    cli::StressOptions options;
    options.json = true;
    options.compute.threads = 2;
    options.compute.kernel = "scalar";
    StressOutcome o = Stress(options, hooks, &stop);
    EXPECT_EQ(o.status, 130);
    EXPECT_EQ(o.lines, "loop 1  interrupted\n");
    nlohmann::json json = clitest::ParseDocument(o.document);
    EXPECT_EQ(json["threads"], 2);
    EXPECT_EQ(json["threads_requested"], 2);
    EXPECT_EQ(json["fft_kernel"], "scalar");
    EXPECT_EQ(json["interrupted"], true);
    EXPECT_EQ(json["ok"], false);
    EXPECT_EQ(json["error"]["check"], "stopped");
    EXPECT_EQ(json["error"]["message_ja"], "計算を中止しました。");
    EXPECT_EQ(json["loops"], nlohmann::json::array());
    EXPECT_TRUE(json["fastest_seconds"].is_null());
}

}  // namespace
}  // namespace wexal

namespace wexal {
namespace {

// The CPUs of the calling thread's mask.
std::vector<int> MaskCpus() {
    cpu_set_t set;
    std::vector<int> cpus;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int k = 0; k < CPU_SETSIZE; ++k)
        if (CPU_ISSET(k, &set)) cpus.push_back(k);
    return cpus;
}

// Narrows the calling thread to at most three of its CPUs for the object's
// lifetime (a cycle over all 15 would only take longer), the last of them
// the highest.
class FewCpus {
  public:
    FewCpus() {
        ::sched_getaffinity(0, sizeof before_, &before_);
        const std::vector<int> all = MaskCpus();
        cpu_set_t few;
        CPU_ZERO(&few);
        for (size_t k : {size_t{0}, all.size() / 2, all.size() - 1})
            CPU_SET(all[k], &few);
        ::sched_setaffinity(0, sizeof few, &few);
    }
    ~FewCpus() { ::sched_setaffinity(0, sizeof before_, &before_); }

  private:
    cpu_set_t before_{};
};

// The CPU each loop ran on as the loop itself saw it: its thread's mask
// (one CPU) and sched_getcpu, from the hook that sees the result's text.
struct SeenCpu {
    std::vector<int> mask;
    int running = -1;
};

// --cpu-cycle binds one thread to each CPU in turn; a wrong result planted
// on one CPU is reported for that CPU alone, naming it and the loop, and the
// cycle goes on with the next CPU. The summary and the document give each
// CPU's loops and failures.
TEST(StressCpuCycleTest, EachCpuInTurnAndTheFailingOneNamed) {
    ScopedWorkDir dir;
    FewCpus narrow;
    const std::vector<int> cpus = MaskCpus();
    ASSERT_FALSE(cpus.empty());
    const int failing = cpus.size() > 1 ? cpus[1] : cpus[0];
    std::vector<SeenCpu> seen;
    ComputeHooks hooks;
    hooks.alterText = [&](char* text) {
        SeenCpu s;
        s.mask = MaskCpus();
        s.running = ::sched_getcpu();
        seen.push_back(s);
        if (s.running == failing) text[100] = text[100] == '7' ? '6' : '7';
    };
    for (bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "summary");
        seen.clear();
        cli::StressOptions options;
        options.cpuCycle = true;
        options.loops = 2;
        options.json = json;
        options.compute.threads = 1;
        StressOutcome o = Stress(options, hooks);
        EXPECT_EQ(o.status, 1);
        // Two loops on each CPU but the failing one, which stops at its first.
        ASSERT_EQ(seen.size(), 2 * cpus.size() - 1);
        size_t loop = 0;
        for (int cpu : cpus) {
            for (int k = 0; k < (cpu == failing ? 1 : 2); ++k, ++loop) {
                EXPECT_EQ(seen[loop].mask, std::vector<int>{cpu}) << "loop " << loop + 1;
                EXPECT_EQ(seen[loop].running, cpu) << "loop " << loop + 1;
            }
        }
        // The thread's own mask is given back.
        EXPECT_EQ(MaskCpus(), cpus);
        const int failingLoop =
            2 * static_cast<int>(std::find(cpus.begin(), cpus.end(), failing) - cpus.begin()) + 1;
        const std::string at =
            "loop " + std::to_string(failingLoop) + "  cpu " + std::to_string(failing) + "  ";
        const size_t atLine = o.lines.find(at);
        ASSERT_NE(atLine, std::string::npos) << o.lines;
        const std::string failedLine = o.lines.substr(atLine, o.lines.find('\n', atLine) - atLine);
        EXPECT_TRUE(test::MatchesShape(failedLine, at + "+.### s  FAILED: *")) << failedLine;
        EXPECT_NE(o.lines.find("cpu " + std::to_string(failing) + " failed at loop " +
                               std::to_string(failingLoop) + ": the digits check failed"),
                  std::string::npos)
            << o.lines;
        // FAILED appears once: on that CPU alone.
        size_t failures = 0;
        for (size_t p = o.lines.find("FAILED"); p != std::string::npos;
             p = o.lines.find("FAILED", p + 1))
            ++failures;
        EXPECT_EQ(failures, 1u) << o.lines;
        if (!json) {
            for (int cpu : cpus) {
                const std::string summary = "cpu " + std::to_string(cpu) + ": loops " +
                                            (cpu == failing ? "1" : "2") + ", failures " +
                                            (cpu == failing ? "1" : "0") + ", fastest ";
                EXPECT_NE(o.document.find(summary), std::string::npos) << o.document;
            }
            EXPECT_NE(
                o.document.find("loops " + std::to_string(2 * cpus.size() - 1) + ", failures 1, "),
                std::string::npos)
                << o.document;
            EXPECT_NE(o.document.find("桁は未検証"), std::string::npos) << o.document;
            continue;
        }
        const nlohmann::json document = clitest::ParseDocument(o.document);
        EXPECT_EQ(document["cpu_cycle"], true);
        EXPECT_EQ(document["failures"], 1);
        EXPECT_EQ(document["error"]["check"], "digits");
        ASSERT_EQ(document["cpus"].size(), cpus.size());
        for (size_t k = 0; k < cpus.size(); ++k) {
            const nlohmann::json& entry = document["cpus"][k];
            EXPECT_EQ(entry["cpu"], cpus[k]);
            EXPECT_EQ(entry["loops"], cpus[k] == failing ? 1 : 2);
            EXPECT_EQ(entry["failures"], cpus[k] == failing ? 1 : 0);
        }
        ASSERT_EQ(document["loops"].size(), 2 * cpus.size() - 1);
        for (const nlohmann::json& entry : document["loops"]) {
            EXPECT_EQ(entry["ok"], entry["cpu"] != failing) << entry;
        }
    }
}

// --minutes-per-cpu: at least one loop on each CPU, and no new loop once the
// time is up.
TEST(StressCpuCycleTest, MinutesPerCpu) {
    ScopedWorkDir dir;
    FewCpus narrow;
    const std::vector<int> cpus = MaskCpus();
    cli::StressOptions options;
    options.cpuCycle = true;
    options.minutesPerCpu = 1e-9;
    options.compute.threads = 1;
    StressOutcome o = Stress(options, {});
    EXPECT_EQ(o.status, 0);
    for (int cpu : cpus) {
        EXPECT_NE(o.document.find("cpu " + std::to_string(cpu) + ": loops 1, failures 0"),
                  std::string::npos)
            << o.document;
    }
}

// --cpu N binds a compute run, its team with it, to CPU N as the run sees it
// from inside; the document names the CPU. A CPU the process may not use
// ends the run with a warning.
TEST(ComputeOnOneCpuTest, TheRunSeesOnlyItsCpu) {
    ScopedWorkDir dir;
    const std::vector<int> cpus = MaskCpus();
    for (int threads : {1, 2}) {
        const int cpu = cpus.back();
        SeenCpu seen;
        ComputeHooks hooks;
        hooks.alterText = [&](char*) {
            seen.mask = MaskCpus();
            seen.running = ::sched_getcpu();
        };
        ComputeOptions options;
        options.cpu = cpu;
        options.threads = threads;
        test::RecordingSink sink;
        const ComputeReport report = ComputePi({.setting = 0,
                                                .options = options,
                                                .hooks = hooks,
                                                .memory = PlentyOfMemory,
                                                .mode = RunMode::kInMemory},
                                               sink);
        EXPECT_TRUE(report.ok) << report.warning;
        EXPECT_EQ(report.cpu, cpu);
        EXPECT_EQ(seen.mask, std::vector<int>{cpu});
        EXPECT_EQ(seen.running, cpu);
        EXPECT_EQ(MaskCpus(), cpus);
        // The document of the run, checked against its schema.
        const nlohmann::json document =
            clitest::ParseDocument(DocumentText(ComputeDocument("9.9", report)));
        EXPECT_EQ(document["bound_cpu"], cpu);
    }
    ComputeOptions options;
    options.cpu = CPU_SETSIZE - 1;
    test::RecordingSink sink;
    const ComputeReport report = ComputePi(
        {.setting = 0, .options = options, .memory = PlentyOfMemory, .mode = RunMode::kInMemory},
        sink);
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(report.failedCheck, Check::kSetting);
    EXPECT_EQ(report.warningJa, "指定のCPUでは計算できません。");
    EXPECT_EQ(report.cpu, -1);
}

}  // namespace
}  // namespace wexal
