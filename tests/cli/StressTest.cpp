// The stress loop of wexal-cli called directly, with seams that make a loop
// fail or ask the loops to stop.
#include "cli/Stress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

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
    nlohmann::json json = nlohmann::json::parse(o.document);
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
    hooks.afterIteration = [&](int, int, int32_t*, int32_t*) {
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
    hooks.afterIteration = [&](int iteration, int, int32_t*, int32_t*) {
        if (iteration == 2) stop = 1;
    };
    cli::StressOptions options;
    options.json = true;
    options.compute.threads = 2;
    options.compute.kernel = "scalar";
    StressOutcome o = Stress(options, hooks, &stop);
    EXPECT_EQ(o.status, 130);
    EXPECT_EQ(o.lines, "loop 1  interrupted\n");
    nlohmann::json json = nlohmann::json::parse(o.document);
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
