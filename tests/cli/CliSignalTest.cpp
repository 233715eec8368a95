// wexal-cli stopped by a signal (Ctrl-C, SIGTERM, SIGHUP) in the middle of
// its work, and standard output that cannot be written: the status, the
// summary or document so far, and the files left as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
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

namespace fs = std::filesystem;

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

// Whether signo, sent to process pid, is no longer pending there (its handler
// has taken it) within limit: a second signal sent at once could otherwise
// be taken first, since pending signals are delivered lowest number first.
bool Delivered(pid_t pid, int signo, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const unsigned long long bit = 1ull << (signo - 1);
    for (;;) {
        bool pending = false;
        for (const std::string& line :
             SplitLines(ReadFileBytes("/proc/" + std::to_string(pid) + "/status"))) {
            if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
                pending = pending || (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
            }
        }
        if (!pending) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

// A second signal while the run stops is absorbed: compute and stress still
// print their one document and end with 128 + the first signal.
TEST(CliJsonTest, SecondSignalDuringTheStopKeepsTheDocument) {
    struct Case {
        std::vector<std::string> args;
        const char* started;  // the line after which the signals come
        int first;
        int second;
    };
    // Lengths whose products take longer than the millisecond between the
    // signals, so that the second comes while the run stops. Each pair is
    // of one signal: two different ones pending at once would be taken in
    // the order of their numbers, not of their sending.
    const Case cases[] = {
        {{"compute", "8", "--json"}, "初期値の計算を終了しました。", SIGINT, SIGINT},
        {{"compute", "8", "--json"}, "初期値の計算を終了しました。", SIGTERM, SIGTERM},
        {{"stress", "8", "--loops", "100", "--json"}, "loop 1 ", SIGTERM, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + std::to_string(c.first) + " " + std::to_string(c.second));
        ScopedWorkDir dir;
        const std::string outPath = (dir.path() / "out").string();
        const std::string errPath = (dir.path() / "err").string();
        test::ChildProcess cli = StartCli(c.args, outPath, errPath);
        ASSERT_TRUE(cli.Started());
        EXPECT_TRUE(WaitForText(errPath, c.started, std::chrono::minutes(1)));
        cli.Signal(c.first);
        EXPECT_TRUE(Delivered(cli.pid(), c.first, std::chrono::seconds(5)));
        cli.Signal(c.second);
        EXPECT_EQ(WaitForCli(cli), 128 + c.first);
        const nlohmann::json json = ParseDocument(ReadFileBytes(outPath));
        ExpectError(json, "stopped", "計算を中止しました。");
        EXPECT_EQ(Listing().count("pi.lock"), 0u);
    }
}

// A run whose progress lines go to a pipe of one page that the test has
// filled: the run blocks at its first line after pi.dat is in place, inside
// its file phase. Returns the process; the pipe's ends in fds.
test::ChildProcess StartBlockedRun(const std::vector<std::string>& args, bool json,
                                   const std::string& otherPath, int fds[2]) {
    if (::pipe(fds) != 0 || ::fcntl(fds[1], F_SETPIPE_SZ, 4096) < 0) return {};
    CliCommand command(args);
    return test::ForkChild([&] {
        const int other = ::open(otherPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int progress = json ? 2 : 1;
        if (other < 0 || ::dup2(fds[1], progress) < 0 || ::dup2(other, 3 - progress) < 0) {
            return 127;
        }
        ::close(fds[0]);
        ::alarm(120);
        command.Exec();
        return 127;
    });
}

// One SIGTERM in the file phase: the phase is finished, so that pi.dat, its
// log line and its record agree, and the run then reports the stop with
// 128 + the signal, with and without --json alike.
TEST(CliSignalTest, SignalInTheFilePhaseFinishesItThenStops) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "lines");
        ScopedWorkDir dir;
        // Setting 8: the result and its text take long enough after the last
        // loop's line for the pipe to be filled before the file phase.
        std::vector<std::string> args = {"compute", "8"};
        if (json) args.push_back("--json");
        const std::string otherPath = (dir.path() / "other").string();
        int fds[2] = {-1, -1};
        test::ChildProcess run = StartBlockedRun(args, json, otherPath, fds);
        ASSERT_TRUE(run.Started());
        // Reads the progress lines up to the last loop's, then fills the pipe.
        std::string said;
        char buffer[512];
        const std::string lastLoop = "19回目のル－プを終了しました。\n";
        while (said.find(lastLoop) == std::string::npos) {
            const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
            ASSERT_GT(got, 0) << said;
            said.append(buffer, static_cast<size_t>(got));
        }
        // A writing end of its own, so that O_NONBLOCK is not the run's too.
        const int filling =
            ::open(("/proc/self/fd/" + std::to_string(fds[1])).c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(filling, 0);
        const std::string filler(4096, '.');
        while (::write(filling, filler.data(), filler.size()) > 0 ||
               ::write(filling, filler.data(), 1) > 0) {
        }
        ::close(filling);
        // pi.dat is in place and the lock still held: the run is in its phase.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!(fs::exists("pi.lock") && fs::exists("pi.dat")) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(fs::exists("pi.lock"));
        EXPECT_EQ(LogLines().size(), 0u);
        run.Signal(SIGTERM);
        ::close(fds[1]);
        while (::read(fds[0], buffer, sizeof buffer) > 0) {
        }
        ::close(fds[0]);
        EXPECT_EQ(WaitForCli(run), 128 + SIGTERM);

        // pi.dat was put in place only after its digest was checked.
        EXPECT_GT(fs::file_size("pi.dat"), 4194304u);
        EXPECT_EQ(LogLines().size(), 1u);
        EXPECT_GE(test::LoadBestTimes()[8], 0);
        EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "kiroku.json", "other", "pi.dat",
                                                    "pi.log"}));
        if (json) {
            const nlohmann::json doc = ParseDocument(ReadFileBytes(otherPath));
            ExpectError(doc, "stopped", "計算を中止しました。");
            EXPECT_EQ(doc["verified"], true);
            EXPECT_EQ(doc["files"].size(), 4u);
        }
    }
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
