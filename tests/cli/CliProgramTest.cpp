// The wexal-cli program as a user runs it: commands, exit statuses, what
// goes to standard output and standard error, and the files it leaves in
// the current directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/DigitDigests.h"
#include "core/FileIo.h"
#include "core/core.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/core/OtherUser.h"
#include "tests/core/TroubleDir.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using test::Listing;
using test::ReadFileBytes;
using test::ScopedWorkDir;
using test::WriteFileBytes;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The locale of a run: "NAME=value" settings of the environment. Empty: the
// tests' own (C.UTF-8); otherwise LC_ALL, LC_MESSAGES, LANG and LANGUAGE are
// unset first and then only these are set.
using Locale = std::vector<std::string>;

// Starts wexal-cli with args in the current directory, its standard output
// and standard error going to the files outPath and errPath; outPath "|"
// is a pipe whose reading end is closed before the program starts.
// inChild, when given, runs in the child just before the program starts
// (to set a limit or the CPUs it may use).
pid_t StartCli(const std::vector<std::string>& args, const std::string& outPath,
               const std::string& errPath, Locale locale = {},
               const std::function<void()>& inChild = {}) {
    const bool closedPipe = outPath == "|";
    int pipeFds[2] = {-1, -1};
    if (closedPipe && ::pipe(pipeFds) != 0) return -1;
    std::vector<std::string> argStrings = {WEXAL_CLI_PATH};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int out =
            closedPipe ? pipeFds[1] : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (closedPipe) ::close(pipeFds[0]);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
        if (!locale.empty()) {
            for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
                ::unsetenv(name);
            for (std::string& setting : locale)
                ::putenv(setting.data());
        }
        // A run that hangs is ended by SIGALRM (status 142) instead of
        // holding up the tests; the alarm outlasts exec.
        ::alarm(600);
        if (inChild) inChild();
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (closedPipe) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
    }
    return pid;
}

// The exit status of a started wexal-cli; 128 + the signal when one ended it.
int WaitForCli(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs wexal-cli with args in the current directory, in locale when one is
// given; its standard output and standard error are captured through files
// in another directory, or standard output goes to stdoutTarget when one is
// given ("|": a pipe without reader).
Outcome RunCli(const std::vector<std::string>& args, const std::string& stdoutTarget = "",
               const Locale& locale = {}, const std::function<void()>& inChild = {}) {
    static const std::filesystem::path capture =
        std::filesystem::temp_directory_path() / ("wexal-cli-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(capture);
    const std::string outPath = (capture / "out").string();
    const std::string errPath = (capture / "err").string();

    Outcome outcome;
    outcome.status = WaitForCli(StartCli(args, stdoutTarget.empty() ? outPath : stdoutTarget,
                                         errPath, locale, inChild));
    outcome.out = ReadFileBytes(outPath);
    outcome.err = ReadFileBytes(errPath);
    std::filesystem::remove_all(capture);
    return outcome;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

const std::string kProgressTime = "~~~#時間 ##分 ##秒  ";

// What standard output shows for a successful run of setting 0.
void ExpectSettingZeroRun(const Outcome& o) {
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_EQ(lines.size(), 3u + 1 + 11 + 2 + 1) << o.out;
    EXPECT_EQ(lines[0], "円周率を16384桁まで計算します。11回のル－プとなります。");
    EXPECT_TRUE(test::MatchesShape(lines[1], "物理メモリ=+MB 空きメモリ=+MB 使用メモリ=165kB"))
        << lines[1];
    EXPECT_TRUE(test::MatchesShape(lines[2], "計算開始日時：@@@ @@@ ## ##:##:## #### "))
        << lines[2];
    EXPECT_TRUE(test::MatchesShape(lines[3], kProgressTime + "初期値の計算を終了しました。"));
    for (int r = 1; r <= 11; ++r) {
        char message[64];
        std::snprintf(message, sizeof message, "%2d回目のル－プを終了しました。", r);
        EXPECT_TRUE(test::MatchesShape(lines[static_cast<size_t>(3 + r)], kProgressTime + message))
            << lines[static_cast<size_t>(3 + r)];
    }
    EXPECT_TRUE(test::MatchesShape(lines[15], kProgressTime + "計算結果をpi.datに出力しました。"));
    EXPECT_TRUE(
        test::MatchesShape(lines[16], kProgressTime + "計算結果が正しいことを確認しました。"));
    EXPECT_EQ(lines[17], "計算が終了しました。");
    EXPECT_EQ(o.out.back(), '\n');
}

class ComputeFormsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ComputeFormsTest, ComputesSettingZeroIntoTheCurrentDirectory) {
    ScopedWorkDir dir;
    Outcome o = RunCli({"compute", GetParam()});
    ExpectSettingZeroRun(o);
    EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "pi.dat", "pi.log"}));
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
    BestTimeTable table = LoadBestTimes();
    EXPECT_GE(table[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Forms, ComputeFormsTest, ::testing::Values("0", "16384", "16K", "16k"));

TEST(CliProgramTest, SettingOneByItsDigitCount) {
    ScopedWorkDir dir;
    Outcome o = RunCli({"compute", "32k"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "円周率を32768桁まで計算します。12回のル－プとなります。");
    EXPECT_EQ(lines.back(), "計算が終了しました。");
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(32768)));
}

// A warning goes to standard error and makes the exit status 1.
TEST(CliProgramTest, WarningOnStandardErrorAndStatusOne) {
    ScopedWorkDir dir;
    std::filesystem::create_directory("pi.dat");
    Outcome o = RunCli({"compute", "0"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "pi.datに書き込めませんでした。 (Is a directory)\n");
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_EQ(lines.size(), 3u + 1 + 11);
    EXPECT_EQ(lines[0], "円周率を16384桁まで計算します。11回のル－プとなります。");
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), test::AllUnsetRecordFile());
    EXPECT_TRUE(std::filesystem::is_directory("pi.dat"));
}

struct UsageCase {
    std::vector<std::string> args;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << "wexal-cli";
    for (const std::string& a : c.args)
        *os << " '" << a << "'";
}

class UsageErrorTest : public ::testing::TestWithParam<UsageCase> {};

// Status 2, one line on standard error that points to --help, nothing on
// standard output, and no file touched.
TEST_P(UsageErrorTest, OneLineHintAndStatusTwo) {
    ScopedWorkDir dir;
    Outcome o = RunCli(GetParam().args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(test::MatchesShape(o.err, "wexal-cli: *--help*\n")) << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "more than one line";
    EXPECT_TRUE(Listing().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrorTest,
    ::testing::Values(
        UsageCase{{}}, UsageCase{{"compute"}}, UsageCase{{"compute", "13"}},
        UsageCase{{"compute", "-1"}}, UsageCase{{"compute", "16383"}},
        UsageCase{{"compute", "16KB"}}, UsageCase{{"compute", "1G"}}, UsageCase{{"compute", ""}},
        UsageCase{{"compute", "0", "1"}}, UsageCase{{"records", "0"}},
        UsageCase{{"explain", "all"}}, UsageCase{{"--help", "compute"}},
        UsageCase{{"--version", "x"}}, UsageCase{{"compute0"}}, UsageCase{{"Compute", "0"}},
        UsageCase{{"-v"}}, UsageCase{{"frobnicate"}}, UsageCase{{"compute", "0", "--loops", "3"}},
        UsageCase{{"compute", "0", "--minutes=1"}}, UsageCase{{"stress"}},
        UsageCase{{"stress", "0", "--loops", "0"}},
        UsageCase{{"stress", "0", "--loops", "2", "--minutes", "1"}},
        UsageCase{{"stress", "0", "--minutes", "0"}}, UsageCase{{"stress", "0", "--minutes", "-1"}},
        UsageCase{{"stress", "0", "--loops"}}, UsageCase{{"compute", "0", "-t", "0"}},
        UsageCase{{"compute", "0", "--threads", "x"}}, UsageCase{{"compute", "0", "--threads"}},
        UsageCase{{"records", "--json"}}, UsageCase{{"explain", "-t", "2"}}, UsageCase{{"--json"}},
        UsageCase{{"-C"}}, UsageCase{{"compute", "0", "--bogus"}},
        UsageCase{{"-C", "missing", "compute", "0"}}));

// -C names the directory the command works in, before or after the command;
// the current directory stays as it was.
TEST(CliDirectoryTest, CommandWorksInTheDirectory) {
    const std::vector<std::vector<std::string>> forms = {{"-C", "sub", "compute", "0"},
                                                         {"compute", "--directory", "sub", "16K"},
                                                         {"compute", "0", "--directory=sub"}};
    for (const std::vector<std::string>& args : forms) {
        SCOPED_TRACE(args[1]);
        ScopedWorkDir dir;
        std::filesystem::create_directory("sub");
        Outcome o = RunCli(args);
        ExpectSettingZeroRun(o);
        EXPECT_EQ(Listing(), std::set<std::string>{"sub"});
        EXPECT_TRUE(ReadFileBytes("sub/pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
        EXPECT_GE(ReadFileBytes("sub/pi.log").size(), 60u);
    }
    ScopedWorkDir dir;
    std::filesystem::create_directory("sub");
    WriteFileBytes("sub/kiroku.dat",
                   "5\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n");
    Outcome o = RunCli({"records", "-C", "sub"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(SplitLines(o.out).at(0), "    1.6万桁   0時間 00分 05秒");
    EXPECT_EQ(Listing(), std::set<std::string>{"sub"});
}

// A directory that cannot be entered is a usage error with the system's reason.
TEST(CliDirectoryTest, DirectoryThatCannotBeEntered) {
    ScopedWorkDir dir;
    WriteFileBytes("plain", "");
    struct Case {
        const char* directory;
        const char* reason;
    };
    for (const Case& c :
         {Case{"missing", "No such file or directory"}, Case{"plain", "Not a directory"},
          Case{"", "No such file or directory"}}) {
        for (const char* command : {"compute", "records", "stress"}) {
            std::vector<std::string> args = {"-C", c.directory, command};
            if (std::string(command) != "records") args.push_back("0");
            Outcome o = RunCli(args);
            EXPECT_EQ(o.status, 2) << command;
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, std::string("wexal-cli: cannot enter '") + c.directory +
                                 "': " + c.reason + "; try 'wexal-cli --help'\n");
            EXPECT_EQ(Listing(), std::set<std::string>{"plain"});
        }
    }
}

// Seconds with at most three decimals.
bool WholeMilliseconds(const nlohmann::json& seconds) {
    if (!seconds.is_number()) return false;
    double ms = seconds.get<double>() * 1000;
    return ms >= 0 && std::abs(ms - std::round(ms)) < 1e-6;
}

// The JSON document of a real run of setting 0, field by field; the
// progress lines go to standard error.
TEST(CliJsonTest, ComputeDocumentOfSettingZero) {
    ScopedWorkDir dir;
    Outcome o = RunCli({"compute", "0", "--json"});
    EXPECT_EQ(o.status, 0);
    std::vector<std::string> lines = SplitLines(o.err);
    ASSERT_EQ(lines.size(), 18u) << o.err;
    EXPECT_EQ(lines[0], "円周率を16384桁まで計算します。11回のル－プとなります。");
    EXPECT_EQ(lines[17], "計算が終了しました。");

    // Exactly one document: parse fails on anything after it.
    nlohmann::json json = nlohmann::json::parse(o.out);
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json["program"], "wexal-cli");
    EXPECT_EQ(json["version"], WEXAL_VERSION);
    EXPECT_EQ(json["setting"], 0);
    EXPECT_EQ(json["digits"], 16384);
    EXPECT_GE(json["threads"].get<int>(), 1);
    const std::string kernel = json["kernel"].get<std::string>();
    EXPECT_TRUE(kernel == "scalar" || kernel == "avx2" || kernel == "avx512") << kernel;
    // The fields in their order, the kernel level right after the threads.
    const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(o.out);
    std::vector<std::string> keys;
    for (const auto& field : ordered.items())
        keys.push_back(field.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"program", "version", "setting", "digits", "threads",
                                        "threads_requested", "kernel", "started", "seconds", "cpu_seconds", "iterations",
                                        "peak_memory_bytes", "max_rounding_error", "verified",
                                        "sha256", "files", "ok", "warning", "machine"}));
    EXPECT_TRUE(
        test::MatchesShape(json["started"].get<std::string>(), "####-##-##T##:##:##.###*##:##"))
        << json["started"];

    const nlohmann::json& iterations = json["iterations"];
    ASSERT_EQ(iterations.size(), 11u);
    for (size_t k = 0; k < iterations.size(); ++k) {
        EXPECT_TRUE(WholeMilliseconds(iterations[k])) << iterations[k];
        if (k > 0) {
            EXPECT_GE(iterations[k].get<double>(), iterations[k - 1].get<double>());
        }
    }
    ASSERT_TRUE(WholeMilliseconds(json["seconds"])) << json["seconds"];
    const double seconds = json["seconds"].get<double>();
    EXPECT_GE(seconds, iterations.back().get<double>());
    EXPECT_TRUE(WholeMilliseconds(json["cpu_seconds"])) << json["cpu_seconds"];
    // The whole seconds of the pi.dat line and the record are the seconds cut.
    const int wholeSeconds = static_cast<int>(std::floor(seconds));
    char shown[128];
    std::snprintf(shown, sizeof shown, "   0時間 00分 %02d秒  計算結果をpi.datに出力しました。",
                  wholeSeconds);
    EXPECT_EQ(lines[15], shown);
    EXPECT_TRUE(
        test::MatchesShape(lines[16], kProgressTime + "計算結果が正しいことを確認しました。"));
    EXPECT_EQ(LoadBestTimes()[0], wholeSeconds);

    EXPECT_GT(json["peak_memory_bytes"].get<uint64_t>(), 213328u);
    // The rounding guard's figure, once the products measure it, lies far
    // below the guard's limit.
    const nlohmann::json& rounding = json["max_rounding_error"];
    EXPECT_TRUE(rounding.is_null() || (rounding.is_number() && rounding.get<double>() >= 0 &&
                                       rounding.get<double>() < 0.25))
        << rounding;
    EXPECT_EQ(json["verified"], true);
    detail::Sha256 hash;
    hash.Update(ReadFileBytes("pi.dat"));
    EXPECT_EQ(json["sha256"], hash.HexDigest());
    EXPECT_EQ(json["sha256"], detail::CorrectPiDatDigest(0));
    const std::filesystem::path here = std::filesystem::current_path();
    EXPECT_EQ(json["files"], (nlohmann::json{(here / "pi.dat").string(), (here / "pi.log").string(),
                                             (here / "kiroku.dat").string()}));
    EXPECT_EQ(json["ok"], true);
    EXPECT_TRUE(json["warning"].is_null());

    const nlohmann::json& machine = json["machine"];
    EXPECT_FALSE(machine["cpu"].get<std::string>().empty());
    EXPECT_GE(machine["logical_cpus"].get<int>(), 1);
    EXPECT_GT(machine["memory_bytes"].get<uint64_t>(), 0u);
    EXPECT_EQ(machine["kernel"].get<std::string>().rfind("Linux ", 0), 0u) << machine["kernel"];
}

// The kernel level in the document is the one the run used: forced to the
// scalar code through the environment, it says so.
TEST(CliJsonTest, ComputeDocumentNamesTheKernelLevel) {
    ScopedWorkDir dir;
    const char* previous = std::getenv("WEXAL_KERNEL");
    const std::string saved = previous ? previous : "";
    ::setenv("WEXAL_KERNEL", "scalar", 1);
    Outcome o = RunCli({"compute", "0", "--json", "--threads", "2"});
    if (previous) {
        ::setenv("WEXAL_KERNEL", saved.c_str(), 1);
    } else {
        ::unsetenv("WEXAL_KERNEL");
    }
    EXPECT_EQ(o.status, 0) << o.err;
    nlohmann::json json = nlohmann::json::parse(o.out);
    EXPECT_EQ(json["kernel"], "scalar");
    EXPECT_EQ(json["threads"], std::min(2, AvailableCpus()));
}

// A failed run still gives its document, with the warning.
TEST(CliJsonTest, FailedRunStillGivesADocument) {
    ScopedWorkDir dir;
    std::filesystem::create_directory("pi.dat");
    Outcome o = RunCli({"compute", "0", "--json"});
    EXPECT_EQ(o.status, 1);
    nlohmann::json json = nlohmann::json::parse(o.out);
    EXPECT_EQ(json["ok"], false);
    EXPECT_EQ(json["warning"], "pi.datに書き込めませんでした。 (Is a directory)");
    EXPECT_EQ(json["files"], nlohmann::json::array());
    EXPECT_EQ(json["iterations"].size(), 11u);
    EXPECT_NE(o.err.find("pi.datに書き込めませんでした。 (Is a directory)\n"), std::string::npos)
        << o.err;
}

// stress computes in memory: one line per loop, a summary, no file.
TEST(CliStressTest, LoopsWithSummary) {
    struct Case {
        std::vector<std::string> args;
        int loops;
    };
    for (const Case& c : {Case{{"stress", "0", "--loops", "3"}, 3}, Case{{"stress", "16K"}, 10},
                          // 60 microseconds: less than any loop takes, so exactly one starts.
                          Case{{"--minutes=0.000001", "stress", "0"}, 1}}) {
        SCOPED_TRACE(c.loops);
        ScopedWorkDir dir;
        Outcome o = RunCli(c.args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "");
        std::vector<std::string> lines = SplitLines(o.out);
        ASSERT_EQ(lines.size(), static_cast<size_t>(c.loops) + 1) << o.out;
        for (int k = 0; k < c.loops; ++k) {
            EXPECT_TRUE(test::MatchesShape(lines[static_cast<size_t>(k)],
                                           "loop " + std::to_string(k + 1) + "  +.### s  verified"))
                << lines[static_cast<size_t>(k)];
        }
        EXPECT_TRUE(test::MatchesShape(
            lines.back(), "loops " + std::to_string(c.loops) +
                              ", failures 0, fastest +.### s, median +.### s, slowest +.### s"))
            << lines.back();
        EXPECT_TRUE(Listing().empty());
    }
}

TEST(CliStressTest, JsonDocumentWithTheLoops) {
    ScopedWorkDir dir;
    Outcome o = RunCli({"stress", "0", "--json", "--loops=2", "-t", "1"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(SplitLines(o.err).size(), 2u) << o.err;
    nlohmann::json json = nlohmann::json::parse(o.out);
    EXPECT_EQ(json["command"], "stress");
    ASSERT_EQ(json["loops"].size(), 2u);
    for (const nlohmann::json& loop : json["loops"]) {
        EXPECT_EQ(loop["verified"], true);
        EXPECT_TRUE(WholeMilliseconds(loop["seconds"]));
    }
    EXPECT_EQ(json["failures"], 0);
    EXPECT_EQ(json["ok"], true);
    EXPECT_TRUE(Listing().empty());
}

// Ctrl-C ends the loops with status 130 and the summary so far.
TEST(CliStressTest, InterruptPrintsTheSummarySoFar) {
    ScopedWorkDir dir;
    const std::string outPath = (std::filesystem::current_path() / "out").string();
    const pid_t pid = StartCli({"stress", "3", "--loops", "100000"}, outPath, "/dev/null");
    ASSERT_GT(pid, 0);
    // Waits for the first loop's line, then interrupts the loops.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (ReadFileBytes(outPath).find("loop 1 ") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        ::usleep(10000);
    }
    ::kill(pid, SIGINT);
    EXPECT_EQ(WaitForCli(pid), 130);
    std::vector<std::string> lines = SplitLines(ReadFileBytes(outPath));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("loop 1  ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[lines.size() - 2], "interrupted");
    EXPECT_TRUE(test::MatchesShape(lines.back(), "loops +, failures 0, fastest *")) << lines.back();
    EXPECT_EQ(Listing(), std::set<std::string>{"out"});
}

TEST(CliProgramTest, RecordsInADirectoryWithoutRecordFile) {
    ScopedWorkDir dir;
    Outcome o = RunCli({"records"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "    1.6万桁  -- まだ未計算です。");
    EXPECT_EQ(lines[12], "   6710万桁  -- まだ未計算です。");
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), test::AllUnsetRecordFile());
}

TEST(CliProgramTest, RecordsShowsTheRecordFile) {
    ScopedWorkDir dir;
    const std::string file =
        "5\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n108\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n35999999\r\n";
    WriteFileBytes("kiroku.dat", file);
    Outcome o = RunCli({"records"});
    EXPECT_EQ(o.status, 0);
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "    1.6万桁   0時間 00分 05秒");
    EXPECT_EQ(lines[1], "    3.2万桁  -- まだ未計算です。");
    EXPECT_EQ(lines[6], "    104万桁   0時間 01分 48秒");
    EXPECT_EQ(lines[12], "   6710万桁9999時間 59分 59秒");
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), file);
}

TEST(CliProgramTest, RecordsAfterARun) {
    ScopedWorkDir dir;
    ASSERT_EQ(RunCli({"compute", "16K"}).status, 0);
    Outcome o = RunCli({"records"});
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_TRUE(test::MatchesShape(lines[0], "    1.6万桁   0時間 00分 ##秒")) << lines[0];
    EXPECT_EQ(lines[1], "    3.2万桁  -- まだ未計算です。");
}

TEST(CliProgramTest, ExplainShowsThirtyLines) {
    ScopedWorkDir dir;
    Outcome o = RunCli({"explain"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    std::string expected;
    for (const std::string& line : ExplanationLines())
        expected += line + "\n";
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(SplitLines(o.out).size(), 30u);
    EXPECT_TRUE(Listing().empty());
}

TEST(CliProgramTest, HelpAndVersion) {
    ScopedWorkDir dir;
    for (const char* help : {"--help", "-h"}) {
        Outcome o = RunCli({help});
        EXPECT_EQ(o.status, 0) << help;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out.rfind("Usage: wexal-cli [OPTION]... compute SETTING", 0), 0u) << o.out;
        for (const char* word :
             {"16K", "stress SETTING", "records", "explain", "--directory=DIR", "--threads=N",
              "--json", "--loops=N", "--minutes=M", "--version"}) {
            EXPECT_NE(o.out.find(word), std::string::npos) << word;
        }
    }
    // As GNU programs print it: program, package and version, then the
    // copyright line and the licence.
    Outcome o = RunCli({"--version"});
    EXPECT_EQ(o.status, 0);
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_GE(lines.size(), 3u) << o.out;
    EXPECT_EQ(lines[0], std::string("wexal-cli (wexal) ") + WEXAL_VERSION);
    EXPECT_EQ(lines[1].rfind("Copyright (C) 20", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" The wexal authors"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind("License MIT", 0), 0u) << lines[2];
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(Listing().empty());
}

// Output that cannot be written is a failure, not a success: each command
// with its standard output on a full device ends with status 1.
TEST(CliProgramTest, UnwritableStandardOutputIsAFailure) {
    ScopedWorkDir dir;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"explain"}, {"records"}, {"--help"}, {"compute", "0"}}) {
        Outcome o = RunCli(args, "/dev/full");
        EXPECT_EQ(o.status, 1) << args[0];
        EXPECT_NE(o.err.find("standard output could not be written"), std::string::npos)
            << args[0] << ": " << o.err;
    }
}

// ---- Files shared, planted and odd ----

// The lines of pi.log, split at CR LF.
std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    const std::string log = ReadFileBytes("pi.log");
    for (size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        lines.push_back(log.substr(start, end - start));
    }
    return lines;
}

// Two runs started together in one directory, round after round: each
// round's record file starts empty, so both runs enter a record. pi.dat is
// always one whole correct result, both log lines and both records are
// there, and nothing else is left in the directory.
TEST(SharedDirectoryTest, TwoRunsAtOnce) {
#ifdef WEXAL_SANITIZED
    const int rounds = 4 * test::TestScale();
#else
    const int rounds = 20 * test::TestScale();
#endif
    const std::string small = test::ExpectedPiDat(test::PiDigits(16384));
    const std::string large = test::ExpectedPiDat(test::PiDigits(262144));
    ScopedWorkDir dir;
    const std::filesystem::path capture =
        std::filesystem::temp_directory_path() / ("wexal-cli-pair-" + std::to_string(::getpid()));
    std::filesystem::create_directories(capture);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove("kiroku.dat");
        const size_t logLines = LogLines().size();
        pid_t first =
            StartCli({"compute", "0"}, (capture / "out0").string(), (capture / "err0").string());
        pid_t second =
            StartCli({"compute", "4"}, (capture / "out4").string(), (capture / "err4").string());
        EXPECT_EQ(WaitForCli(first), 0) << ReadFileBytes(capture / "err0");
        EXPECT_EQ(WaitForCli(second), 0) << ReadFileBytes(capture / "err4");
        const std::string piDat = ReadFileBytes("pi.dat");
        EXPECT_TRUE(piDat == small || piDat == large) << "pi.dat of " << piDat.size() << " bytes";
        std::vector<std::string> lines = LogLines();
        ASSERT_EQ(lines.size(), logLines + 2);
        std::set<std::string> heads = {lines[logLines].substr(0, 8),
                                       lines[logLines + 1].substr(0, 8)};
        EXPECT_EQ(heads, (std::set<std::string>{"   16384", "  262144"}));
        BestTimeTable table = LoadBestTimes();
        EXPECT_GE(table[0], 0);
        EXPECT_GE(table[4], 0);
        EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "pi.dat", "pi.log"}));
    }
    std::filesystem::remove_all(capture);
}

// What an earlier program's transient file pai.dat may have been made into.
struct PlantCase {
    const char* name;
    bool hardLink;
    bool dangling;
};

void PrintTo(const PlantCase& c, std::ostream* os) {
    *os << c.name;
}

class PlantedPaiDatTest : public ::testing::TestWithParam<PlantCase> {};

// A run has no business with pai.dat: the file it leads to stays as it was,
// a missing one is not created, and the run succeeds.
TEST_P(PlantedPaiDatTest, LeftAlone) {
    const PlantCase& c = GetParam();
    ScopedWorkDir dir;
    std::filesystem::create_directory("elsewhere");
    const std::string target = "elsewhere/precious";
    const std::string precious = "precious\n";
    if (!c.dangling) {
        WriteFileBytes(target, precious);
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    }
    if (c.hardLink) {
        ASSERT_EQ(::link(target.c_str(), "pai.dat"), 0);
    } else {
        ASSERT_EQ(::symlink(target.c_str(), "pai.dat"), 0);
    }
    ExpectSettingZeroRun(RunCli({"compute", "0"}));
    if (c.dangling) {
        EXPECT_FALSE(std::filesystem::exists(target));
    } else {
        EXPECT_EQ(ReadFileBytes(target), precious);
    }
    EXPECT_EQ(std::filesystem::is_symlink("pai.dat"), !c.hardLink);
    EXPECT_EQ(Listing(),
              (std::set<std::string>{"elsewhere", "kiroku.dat", "pai.dat", "pi.dat", "pi.log"}));
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedPaiDatTest,
                         ::testing::Values(PlantCase{"Symlink", false, false},
                                           PlantCase{"HardLink", true, false},
                                           PlantCase{"DanglingSymlink", false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A record file that cannot be read: records warns instead of showing 13
// settings never computed, a run warns that it could not read the records
// (and so could not enter its time), and the file is kept. A FIFO must not stall either command.
struct UnreadableRecordCase {
    const char* name;
    void (*plant)();
};

void PrintTo(const UnreadableRecordCase& c, std::ostream* os) {
    *os << c.name;
}

class UnreadableRecordFileTest : public ::testing::TestWithParam<UnreadableRecordCase> {};

TEST_P(UnreadableRecordFileTest, RecordsAndComputeWarn) {
    ScopedWorkDir dir;
    GetParam().plant();
    struct stat before {};
    ASSERT_EQ(::lstat("kiroku.dat", &before), 0);

    Outcome records = RunCli({"records"});
    EXPECT_EQ(records.status, 1);
    EXPECT_EQ(records.out, "");
    EXPECT_EQ(records.err, "kiroku.datを読み込めませんでした。\n");

    Outcome compute = RunCli({"compute", "0"});
    EXPECT_EQ(compute.status, 1);
    EXPECT_EQ(compute.err, "kiroku.datを読み込めませんでした。\n");
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));

    struct stat after {};
    ASSERT_EQ(::lstat("kiroku.dat", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableRecordFileTest,
    ::testing::Values(
        UnreadableRecordCase{"Fifo", [] { ASSERT_EQ(::mkfifo("kiroku.dat", 0644), 0); }},
        UnreadableRecordCase{"Directory", [] { std::filesystem::create_directory("kiroku.dat"); }},
        UnreadableRecordCase{"LinkToDevZero",
                             [] { std::filesystem::create_symlink("/dev/zero", "kiroku.dat"); }}),
    [](const auto& p) { return std::string(p.param.name); });

// A directory that cannot be written is reported before the first progress
// line, with the system's reason.
TEST(CliProgramTest, ReadOnlyDirectoryWarnsBeforeComputing) {
    ScopedWorkDir dir;
    test::TroubleDir fs;
    if (std::string reason = fs.Enter(test::Trouble::kReadOnly); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    ASSERT_EQ(fs.Apply(test::Trouble::kReadOnly, 0), "");
    Outcome o = RunCli({"compute", "0"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    const std::string reason = fs.Mounted() ? "Read-only file system" : "Permission denied";
    EXPECT_EQ(o.err, "pi.datに書き込めませんでした。 (" + reason + ")\n");
    EXPECT_TRUE(Listing().empty());
}

// A reader that has gone away does not cut the run short: pi.dat, its log
// line and its record are all written, and the lost output is reported.
TEST(CliProgramTest, ClosedStandardOutputAfterTheFiles) {
    ScopedWorkDir dir;
    Outcome o = RunCli({"compute", "0"}, "|");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "wexal-cli: standard output could not be written\n");
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
    EXPECT_EQ(LogLines().size(), 1u);
    EXPECT_GE(LoadBestTimes()[0], 0);
    EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "pi.dat", "pi.log"}));
}

// A usage error quotes at most 40 characters of the argument, with control
// characters escaped.
TEST(CliProgramTest, UsageErrorQuotesTheArgumentSafely) {
    ScopedWorkDir dir;
    const std::string tail = " is not a setting (0..12, 16K .. 64M); try 'wexal-cli --help'\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"compute", "\x1b[2J\x1b]0;title\x07"}, "wexal-cli: '\\e[2J\\e]0;title\\x07'" + tail},
        {{"compute", std::string(100000, '7')},
         "wexal-cli: '" + std::string(40, '7') + "'..." + tail},
        {{"comp\nute"}, "wexal-cli: unknown command 'comp\\nute'; try 'wexal-cli --help'\n"},
    };
    for (const Case& c : cases) {
        Outcome o = RunCli(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, c.err);
    }
}

// ---- The language of the texts ----

bool IsAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

const Locale kEnglish = {"LC_ALL=en_US.UTF-8"};

// Under an English locale a run speaks English in pure ASCII, while its files
// stay as in every locale: the same pi.dat and kiroku.dat, and pi.log's
// Japanese line in CP932 with CR LF.
TEST(CliLanguageTest, EnglishRunPrintsAsciiAndKeepsTheFiles) {
    ScopedWorkDir dir;
    Outcome o = RunCli({"compute", "0"}, "", kEnglish);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(IsAscii(o.out)) << o.out;
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_EQ(lines.size(), 18u) << o.out;
    EXPECT_EQ(lines[0], "Computing pi to 16384 digits. It takes 11 loops.");
    EXPECT_TRUE(
        test::MatchesShape(lines[1], "Memory: +MB total, +MB free, 165kB used"))
        << lines[1];
    EXPECT_TRUE(test::MatchesShape(lines[2], "Computation started: @@@ @@@ ## ##:##:## #### "))
        << lines[2];
    const std::string time = "~~~# h ## min ## s  ";
    EXPECT_TRUE(test::MatchesShape(lines[3], time + "Finished computing the initial values."));
    EXPECT_TRUE(test::MatchesShape(lines[4], time + "Finished loop  1.")) << lines[4];
    EXPECT_TRUE(test::MatchesShape(lines[14], time + "Finished loop 11.")) << lines[14];
    EXPECT_TRUE(test::MatchesShape(lines[15], time + "Wrote the result to pi.dat."));
    EXPECT_TRUE(test::MatchesShape(lines[16], time + "Verified that the result is correct."));
    EXPECT_EQ(lines[17], "The computation has finished.");

    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
    EXPECT_TRUE(test::MatchesShape(ReadFileBytes("kiroku.dat"),
                                   "+\r\n" + test::AllUnsetRecordFile().substr(4)));
    const std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), 1u);
    const std::string shape = "   16384桁を 0時間 00分 ##秒で計算しました。日時 @@@ @@@ ## ##:##:## ####";
    EXPECT_TRUE(test::MatchesShape(log[0], *detail::Utf8ToCp932(shape))) << log[0];
}

// Which language each locale gives, seen in the first line of the records
// and in the whole explanation (30 lines, pure ASCII in English, the
// original bytes otherwise). LANGUAGE counts beside any locale but C and
// POSIX, C.UTF-8 included.
struct LocaleCase {
    const char* name;
    Locale locale;
    bool english;
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.name;
}

class CliLocaleTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(CliLocaleTest, RecordsAndExplanation) {
    ScopedWorkDir dir;
    const LocaleCase& c = GetParam();
    Outcome records = RunCli({"records"}, "", c.locale);
    EXPECT_EQ(records.status, 0);
    std::vector<std::string> lines = SplitLines(records.out);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], c.english ? " 16K digits  -- not computed yet."
                                  : "    1.6万桁  -- まだ未計算です。");
    EXPECT_EQ(lines[12], c.english ? " 64M digits  -- not computed yet."
                                   : "   6710万桁  -- まだ未計算です。");

    Outcome explain = RunCli({"explain"}, "", c.locale);
    EXPECT_EQ(explain.status, 0);
    lines = SplitLines(explain.out);
    ASSERT_EQ(lines.size(), 30u);
    if (c.english) {
        EXPECT_TRUE(IsAscii(explain.out)) << explain.out;
        EXPECT_EQ(lines[0], "1. About the program");
        EXPECT_EQ(lines[18], "           1M digits      1 min 48 s");
        EXPECT_EQ(lines[25], "");
    } else {
        std::string expected;
        for (const std::string& line : ExplanationLines())
            expected += line + "\n";
        EXPECT_EQ(explain.out, expected);
        EXPECT_EQ(lines[0], "１．プログラムについて");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, CliLocaleTest,
    ::testing::Values(LocaleCase{"EnUs", {"LC_ALL=en_US.UTF-8"}, true},
                      LocaleCase{"LangEnUs", {"LANG=en_US.UTF-8"}, true},
                      LocaleCase{"MessagesEnUs", {"LANG=ja_JP.UTF-8", "LC_MESSAGES=en_US.UTF-8"}, true},
                      LocaleCase{"LanguageEnWithEnUs", {"LANG=en_US.UTF-8", "LANGUAGE=en"}, true},
                      LocaleCase{"LanguageEnWithJaJp", {"LANG=ja_JP.UTF-8", "LANGUAGE=en"}, true},
                      LocaleCase{"JaJp", {"LANG=ja_JP.UTF-8"}, false},
                      LocaleCase{"MessagesC", {"LANG=en_US.UTF-8", "LC_MESSAGES=C"}, false},
                      LocaleCase{"C", {"LC_ALL=C", "LANGUAGE=en"}, false},
                      LocaleCase{"CUtf8", {"LC_ALL=C.UTF-8", "LANGUAGE=en"}, false},
                      LocaleCase{"Posix", {"LC_ALL=POSIX", "LANGUAGE=en"}, false},
                      LocaleCase{"Unset", {"LANGUAGE=en"}, false}),
    [](const auto& p) { return std::string(p.param.name); });

// Warnings follow the language.
TEST(CliLanguageTest, WarningsFollowTheLanguage) {
    const std::pair<Locale, std::string> cases[] = {
        {kEnglish, "Could not read kiroku.dat.\n"},
        {{"LANG=ja_JP.UTF-8"}, "kiroku.datを読み込めませんでした。\n"},
    };
    for (const auto& [locale, warning] : cases) {
        ScopedWorkDir dir;
        std::filesystem::create_directory("kiroku.dat");
        Outcome o = RunCli({"records"}, "", locale);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, warning);
    }
}

// The system's reason after a file warning is the same in every locale, as
// it was before the texts were translated: glibc's own catalog would give it
// in Japanese under ja_JP.
TEST(CliLanguageTest, SystemReasonInEveryLocale) {
    const std::pair<Locale, std::string> cases[] = {
        {kEnglish, "Could not write pi.dat."},
        {{"LANG=ja_JP.UTF-8"}, "pi.datに書き込めませんでした。"},
    };
    for (const auto& [locale, warning] : cases) {
        ScopedWorkDir dir;
        test::TroubleDir fs;
        if (std::string reason = fs.Enter(test::Trouble::kReadOnly); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
        ASSERT_EQ(fs.Apply(test::Trouble::kReadOnly, 0), "");
        Outcome o = RunCli({"compute", "0"}, "", locale);
        EXPECT_EQ(o.status, 1);
        const std::string reason = fs.Mounted() ? "Read-only file system" : "Permission denied";
        EXPECT_EQ(o.err, warning + " (" + reason + ")\n");
    }
}

// ---- Directories shared with other users ----

// A kiroku.dat link that another user planted, to a private file of the user
// running: neither records nor compute reads that file through it. records
// warns; compute warns too and replaces the link with a file that holds its
// own time alone, so no number of the private file reaches a file that the
// other user can read. The directory is writable for all without the sticky
// bit, where the kernel's protected_symlinks rule does not apply.
TEST(SharedDirectoryTest, PlantedRecordLinkIsNotRead) {
    const std::optional<uid_t> other = test::OtherUser();
    if (!other) GTEST_SKIP() << test::kNoOtherUser;
    ScopedWorkDir dir;
    ASSERT_EQ(::chmod(".", 0755), 0);
    ASSERT_EQ(::mkdir("shared", 0755), 0);
    ASSERT_EQ(::chmod("shared", 0777), 0);
    const std::string secretPath = (dir.path() / "secret.txt").string();
    const std::string secret = "111\n222\n333\n444\n555\n666\n777\n888\n999\n1234\n2345\n3456\n4567\n";
    WriteFileBytes(secretPath, secret);
    ASSERT_EQ(::chmod(secretPath.c_str(), 0600), 0);
    ASSERT_EQ(test::RunAs(*other,
                          [&] { return ::symlink(secretPath.c_str(), "shared/kiroku.dat") == 0 ? 0 : 1; }),
              0);
    ASSERT_EQ(::chdir("shared"), 0);

    Outcome records = RunCli({"records"});
    EXPECT_EQ(records.status, 1);
    EXPECT_EQ(records.out, "");
    EXPECT_EQ(records.err, "kiroku.datを読み込めませんでした。\n");

    Outcome compute = RunCli({"compute", "0"});
    EXPECT_EQ(compute.status, 1);
    EXPECT_EQ(compute.err, "kiroku.datを読み込めませんでした。\n");
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
    EXPECT_FALSE(std::filesystem::is_symlink("kiroku.dat"));
    const BestTimeTable table = LoadBestTimes();
    EXPECT_GE(table[0], 0);
    for (size_t k = 1; k < table.size(); ++k)
        EXPECT_EQ(table[k], -1) << "entry " << k;
    EXPECT_EQ(ReadFileBytes(secretPath), secret);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
}

// A file-size limit (ulimit -f) that a file of the run would pass: the write
// fails, the run warns with the reason and exits with status 1 after its
// JSON document, instead of being ended by SIGXFSZ with a partial temporary
// file and its lock left behind. The files before stay as they were.
struct FileSizeCase {
    const char* name;
    rlim_t limit;
    size_t logBytes;  // the size of the pi.log there before
    const char* warning;
    bool piDatWritten;
};

void PrintTo(const FileSizeCase& c, std::ostream* os) {
    *os << c.name;
}

class FileSizeLimitTest : public ::testing::TestWithParam<FileSizeCase> {};

TEST_P(FileSizeLimitTest, WarnsInsteadOfDying) {
    const FileSizeCase& c = GetParam();
    ScopedWorkDir dir;
    const std::string oldPiDat = "3.\r\n\r\n1415926535\r\n";
    const std::string oldLog(c.logBytes, 'l');
    WriteFileBytes("pi.dat", oldPiDat);
    WriteFileBytes("pi.log", oldLog);
    WriteFileBytes("kiroku.dat", test::AllUnsetRecordFile());
    Outcome o = RunCli({"compute", "0", "--json"}, "", {}, [limit = c.limit] {
        const rlimit size{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(126);
    });
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find(std::string(c.warning) + "\n"), std::string::npos) << o.err;
    nlohmann::json json = nlohmann::json::parse(o.out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << o.out;
    EXPECT_EQ(json["ok"], false);
    EXPECT_EQ(json["warning"], c.warning);
    EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "pi.dat", "pi.log"}));
    EXPECT_EQ(ReadFileBytes("pi.log"), oldLog);
    if (c.piDatWritten) {
        EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
        EXPECT_GE(LoadBestTimes()[0], 0);
    } else {
        EXPECT_EQ(ReadFileBytes("pi.dat"), oldPiDat);
        EXPECT_EQ(ReadFileBytes("kiroku.dat"), test::AllUnsetRecordFile());
    }
}

// pi.dat of setting 0 takes 18,225 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSizeLimitTest,
    ::testing::Values(FileSizeCase{"PiDatOverTheLimit", 8192, 10,
                                   "pi.datに書き込めませんでした。 (File too large)", false},
                      FileSizeCase{"PiLogAtTheLimit", 65536, 65536,
                                   "pi.logに書き込めませんでした。 (File too large)", true}),
    [](const auto& p) { return std::string(p.param.name); });

// Reads the file at path until it contains text or about 20 seconds have
// passed; whether it did.
bool WaitForText(const std::filesystem::path& path, const std::string& text) {
    for (int k = 0; k < 400; ++k) {
        if (ReadFileBytes(path).find(text) != std::string::npos) return true;
        ::usleep(50000);
    }
    return false;
}

// Whether the process pid ends within about 20 seconds; its status then.
std::optional<int> EndsSoon(pid_t pid) {
    for (int k = 0; k < 400; ++k) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        ::usleep(50000);
    }
    return std::nullopt;
}

// A process that holds pi.lock of the working directory until it is ended:
// a run of this program (through the lock the runs take, which names its
// process), or a hostile `flock pi.lock sleep` that names nobody.
pid_t StartLockHolder(bool asRun) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::alarm(120);
        if (asRun) {
            static detail::DirectoryLock lock;
            if (!lock.Acquire()) ::_exit(3);
        } else {
            const int fd = ::open("pi.lock", O_RDONLY | O_CREAT, 0644);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(3);
        }
        if (::write(ready[1], "h", 1) != 1) ::_exit(4);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    const bool held = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    return held ? pid : -1;
}

void EndProcess(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// A run that finds the lock held says so after about a second, naming the
// holder's process when the lock file tells it, and keeps waiting; Ctrl-C
// then ends it without leaving a file of its own.
TEST(LockWaitTest, SaysSoNamesTheHolderAndStopsOnCtrlC) {
    ScopedWorkDir dir;
    WriteFileBytes("kiroku.dat", test::AllUnsetRecordFile());
    const pid_t holder = StartLockHolder(true);
    ASSERT_GT(holder, 0);
    const std::filesystem::path capture = dir.path() / "capture";
    std::filesystem::create_directory(capture);
    const pid_t run =
        StartCli({"compute", "0"}, (capture / "out").string(), (capture / "err").string());
    const std::string notice = "pi.lockの解放を待っています…（プロセス " +
                               std::to_string(holder) + " が使用中）\n";
    const bool said = WaitForText(capture / "err", notice);
    ::kill(run, SIGINT);
    EXPECT_TRUE(said) << "standard error: " << ReadFileBytes(capture / "err");
    EXPECT_EQ(EndsSoon(run), std::optional<int>(128 + SIGINT));
    EndProcess(holder);
    std::filesystem::remove_all(capture);
    EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "pi.lock"}));
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), test::AllUnsetRecordFile());
}

// A hostile holder names no process; once it lets go, the waiting run
// completes, and nothing is lost.
TEST(LockWaitTest, CompletesOnceAHostileHolderLetsGo) {
    ScopedWorkDir dir;
    const pid_t holder = StartLockHolder(false);
    ASSERT_GT(holder, 0);
    const std::filesystem::path capture =
        std::filesystem::temp_directory_path() / ("wexal-cli-wait-" + std::to_string(::getpid()));
    std::filesystem::create_directories(capture);
    const pid_t run = StartCli({"compute", "0"}, (capture / "out").string(),
                               (capture / "err").string());
    const bool said = WaitForText(capture / "err", "pi.lockの解放を待っています…\n");
    EndProcess(holder);
    EXPECT_TRUE(said) << "standard error: " << ReadFileBytes(capture / "err");
    EXPECT_EQ(EndsSoon(run), std::optional<int>(0));
    EXPECT_EQ(ReadFileBytes(capture / "err"), "pi.lockの解放を待っています…\n");
    std::filesystem::remove_all(capture);
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
    EXPECT_GE(LoadBestTimes()[0], 0);
}

// records only reads a whole record file, and so never waits for the lock.
TEST(LockWaitTest, RecordsDoesNotWaitToRead) {
    ScopedWorkDir dir;
    WriteFileBytes("kiroku.dat", test::AllUnsetRecordFile());
    const pid_t holder = StartLockHolder(false);
    ASSERT_GT(holder, 0);
    const std::filesystem::path capture =
        std::filesystem::temp_directory_path() / ("wexal-cli-read-" + std::to_string(::getpid()));
    std::filesystem::create_directories(capture);
    const pid_t run =
        StartCli({"records"}, (capture / "out").string(), (capture / "err").string());
    const std::optional<int> status = EndsSoon(run);
    if (!status) EndProcess(run);
    EndProcess(holder);
    EXPECT_EQ(status, std::optional<int>(0));
    EXPECT_EQ(SplitLines(ReadFileBytes(capture / "out")).size(), 13u);
    std::filesystem::remove_all(capture);
}

// A thread count above the CPUs the process may use is capped at that count
// with a warning, and the JSON document gives the count asked for and the
// count used. The run is given one CPU.
TEST(ThreadCountTest, CappedAtTheCpusOfTheProcess) {
    struct Case {
        std::vector<std::string> threadOption;
        std::optional<int> requested;
        std::string err;
    };
    const Case cases[] = {
        {{"-t", "2"}, 2,
         "wexal-cli: warning: 2 threads asked for, but this process may use 1 CPUs; computing "
         "with 1 threads\n"},
        {{"--threads", "4096"}, 4096,
         "wexal-cli: warning: 4096 threads asked for, but this process may use 1 CPUs; computing "
         "with 1 threads\n"},
        {{"-t", "1"}, 1, ""},
        {{}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested.value_or(0));
        ScopedWorkDir dir;
        std::vector<std::string> args = {"compute", "0", "--json"};
        args.insert(args.end(), c.threadOption.begin(), c.threadOption.end());
        Outcome o = RunCli(args, "", {}, [] {
            cpu_set_t one;
            CPU_ZERO(&one);
            cpu_set_t all;
            if (::sched_getaffinity(0, sizeof all, &all) != 0) ::_exit(126);
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (!CPU_ISSET(cpu, &all)) continue;
                CPU_SET(cpu, &one);
                break;
            }
            if (::sched_setaffinity(0, sizeof one, &one) != 0) ::_exit(126);
        });
        EXPECT_EQ(o.status, 0) << o.err;
        nlohmann::json json = nlohmann::json::parse(o.out, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << o.out;
        EXPECT_EQ(json["threads"], 1);
        if (c.requested) {
            EXPECT_EQ(json["threads_requested"], *c.requested);
        } else {
            EXPECT_TRUE(json["threads_requested"].is_null()) << json["threads_requested"];
        }
        // The progress lines go to standard error with --json; the warning
        // comes before them.
        EXPECT_EQ(o.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(o.err.find("warning"), c.err.empty() ? std::string::npos : 11u);
        EXPECT_EQ(json["ok"], true);
    }
}

// records starts a record file with too few numbers over, as the original
// program does, but keeps the old bytes in kiroku.dat.bak and says so.
TEST(CliProgramTest, RecordsKeepsAShortRecordFile) {
    ScopedWorkDir dir;
    const std::string twelve = "5\r\n10\r\n21\r\n44\r\n90\r\n185\r\n400\r\n850\r\n1800\r\n3900\r\n"
                               "8000\r\n17000";
    WriteFileBytes("kiroku.dat", twelve);
    Outcome o = RunCli({"records"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, RecordBackupText(true) + "\n");
    EXPECT_EQ(SplitLines(o.out).size(), 13u);
    EXPECT_EQ(ReadFileBytes("kiroku.dat.bak"), twelve);
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), test::AllUnsetRecordFile());
}

}  // namespace
}  // namespace wexal
