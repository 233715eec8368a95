// wexal-cli stopped by a signal (Ctrl-C, SIGTERM, SIGHUP) in the middle of
// its work, and standard output that cannot be written: the status, the
// summary or document so far, and the files left as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/CliRun.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreFiles.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/support/TestSupport.h"

namespace wexal::clitest {
namespace {

// Ctrl-C ends the loops with status 130 and the summary so far.
TEST(CliStressTest, InterruptPrintsTheSummarySoFar) {
    ScopedWorkDir dir;
    const std::string outPath = (std::filesystem::current_path() / "out").string();
    test::ChildProcess cli = StartCli({"stress", "3", "--loops", "100000"}, outPath, "/dev/null");
    ASSERT_TRUE(cli.Started());
    // Waits for the first loop's line, then interrupts the loops.
    EXPECT_TRUE(WaitForText(outPath, "loop 1 ", std::chrono::minutes(1)));
    cli.Signal(SIGINT);
    EXPECT_EQ(WaitForCli(cli), 130);
    std::vector<std::string> lines = SplitLines(ReadFileBytes(outPath));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("loop 1  ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[lines.size() - 3], "interrupted");
    EXPECT_TRUE(test::MatchesShape(lines[lines.size() - 2], "loops +, failures 0, fastest *"))
        << lines[lines.size() - 2];
    EXPECT_TRUE(test::MatchesShape(lines.back(), StressResultLineShape("131,072"))) << lines.back();
    EXPECT_EQ(Listing(), std::set<std::string>{"out"});
}

// compute --json ended by SIGINT, SIGTERM or SIGHUP during its iterations:
// the run stops in order, prints one document with the check "stopped",
// ends with the signal's status, and leaves every file as it was, with no
// temporary or lock file.
TEST(CliJsonTest, InterruptedComputeGivesADocument) {
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signo);
        ScopedWorkDir dir;
        const std::string piDat = "3.\r\n\r\nan earlier result\r\n";
        const std::string log = "an earlier line\r\n";
        WriteFileBytes("pi.dat", piDat);
        WriteFileBytes("pi.log", log);
        const std::filesystem::path capture = dir.path() / "capture";
        std::filesystem::create_directory(capture);
        const std::string outPath = (capture / "out").string();
        const std::string errPath = (capture / "err").string();
        // Setting 7: 18 loops, far more time than the signal needs to come.
        test::ChildProcess cli = StartCli({"compute", "7", "--json"}, outPath, errPath);
        ASSERT_TRUE(cli.Started());
        EXPECT_TRUE(WaitForText(errPath, "初期値の計算を終了しました。", std::chrono::minutes(1)));
        cli.Signal(signo);
        EXPECT_EQ(WaitForCli(cli), 128 + signo);

        const std::string out = ReadFileBytes(outPath);
        nlohmann::json json = ParseDocument(out);
        EXPECT_EQ(Keys(out), DocumentKeys(kComputeKeys));
        ExpectCommonFields(json);
        ExpectError(json, "stopped", "計算を中止しました。");
        EXPECT_EQ(json["setting"], 7);
        // The run ends at its next product, in loop 1 or a later one.
        const size_t loops = json["iteration_end_seconds"].size();
        EXPECT_LT(loops, 18u);
        EXPECT_TRUE(json["seconds"].is_null());
        EXPECT_EQ(json["verified"], false);
        EXPECT_TRUE(json["sha256"].is_null());
        EXPECT_EQ(json["files"], nlohmann::json::array());
        // The progress lines up to the stop, and no warning.
        const std::vector<std::string> lines = SplitLines(ReadFileBytes(errPath));
        EXPECT_EQ(lines.size(), 4u + loops) << ReadFileBytes(errPath);

        std::filesystem::remove_all(capture);
        EXPECT_EQ(ReadFileBytes("pi.dat"), piDat);
        EXPECT_EQ(ReadFileBytes("pi.log"), log);
        EXPECT_EQ(ReadFileBytes("kiroku.dat"), test::AllUnsetRecordFile());
        EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "pi.dat", "pi.log"}));
    }
}

// stress --json ended by SIGTERM: the document of the loops so far, with
// the true thread count and the signal's status.
TEST(CliJsonTest, InterruptedStressGivesADocument) {
    ScopedWorkDir dir;
    const std::string outPath = (dir.path() / "out").string();
    const std::string errPath = (dir.path() / "err").string();
    test::ChildProcess cli =
        StartCli({"stress", "3", "--loops", "100000", "--json", "-t", "2"}, outPath, errPath);
    ASSERT_TRUE(cli.Started());
    EXPECT_TRUE(WaitForText(errPath, "loop 1 ", std::chrono::minutes(1)));
    cli.Signal(SIGTERM);
    EXPECT_EQ(WaitForCli(cli), 128 + SIGTERM);
    const std::string out = ReadFileBytes(outPath);
    nlohmann::json json = ParseDocument(out);
    EXPECT_EQ(Keys(out), DocumentKeys(kStressKeys));
    ExpectError(json, "stopped", "計算を中止しました。");
    EXPECT_EQ(json["interrupted"], true);
    EXPECT_EQ(json["threads"], 2);
    EXPECT_GE(json["loops"].size(), 1u);
    EXPECT_EQ(json["failures"], 0);
}

// Output that cannot be written is a failure, not a success: each command
// with its standard output on a full device ends with status 1.
TEST(CliStreamTest, UnwritableStandardOutputIsAFailure) {
    ScopedWorkDir dir;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"explain"}, {"records"}, {"--help"}, {"compute", "0"}}) {
        Outcome o = RunCli(args, "/dev/full");
        EXPECT_EQ(o.status, 1) << args[0];
        EXPECT_NE(o.err.find("standard output could not be written"), std::string::npos)
            << args[0] << ": " << o.err;
    }
}

// A reader that has gone away does not cut the run short: pi.dat, its log
// line and its record are all written, and the lost output is reported.
TEST(CliStreamTest, ClosedStandardOutputAfterTheFiles) {
    ScopedWorkDir dir;
    Outcome o = RunCli({"compute", "0"}, "|");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "wexal-cli: standard output could not be written\n");
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
    EXPECT_EQ(LogLines().size(), 1u);
    EXPECT_GE(test::LoadBestTimes()[0], 0);
    EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "kiroku.json", "pi.dat", "pi.log"}));
}

}  // namespace
}  // namespace wexal::clitest
