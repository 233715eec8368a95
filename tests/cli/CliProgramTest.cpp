// The wexal-cli program as a user runs it: commands, exit statuses, what
// goes to standard output and standard error, and the files it leaves in
// the current directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreTestUtil.h"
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

// Runs wexal-cli with args in the current directory; its standard output
// and standard error are captured through files in another directory, or
// standard output goes to stdoutTarget when one is given.
Outcome RunCli(const std::vector<std::string>& args, const std::string& stdoutTarget = "") {
    static const std::filesystem::path capture =
        std::filesystem::temp_directory_path() / ("wexal-cli-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(capture);
    const std::string outPath = (capture / "out").string();
    const std::string errPath = (capture / "err").string();

    std::vector<std::string> argStrings = {WEXAL_CLI_PATH};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        const std::string& target = stdoutTarget.empty() ? outPath : stdoutTarget;
        int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Outcome outcome;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
    ASSERT_EQ(lines.size(), 3u + 1 + 11 + 1 + 1) << o.out;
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
    EXPECT_EQ(lines[16], "計算が終了しました。");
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
    EXPECT_EQ(o.err, "pi.datに書き込めませんでした。\n");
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
    ::testing::Values(UsageCase{{}}, UsageCase{{"compute"}}, UsageCase{{"compute", "13"}},
                      UsageCase{{"compute", "-1"}}, UsageCase{{"compute", "16383"}},
                      UsageCase{{"compute", "16KB"}}, UsageCase{{"compute", "1G"}},
                      UsageCase{{"compute", ""}}, UsageCase{{"compute", "0", "1"}},
                      UsageCase{{"records", "0"}}, UsageCase{{"explain", "all"}},
                      UsageCase{{"--help", "compute"}}, UsageCase{{"--version", "x"}},
                      UsageCase{{"compute0"}}, UsageCase{{"Compute", "0"}}, UsageCase{{"-v"}},
                      UsageCase{{"frobnicate"}}));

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
        EXPECT_EQ(o.out.rfind("Usage: wexal-cli compute SETTING", 0), 0u) << o.out;
        EXPECT_NE(o.out.find("16K"), std::string::npos);
    }
    Outcome o = RunCli({"--version"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, std::string("wexal-cli ") + WEXAL_VERSION + "\n");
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

}  // namespace
}  // namespace wexal
