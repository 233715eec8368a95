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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/DigitDigests.h"
#include "core/FileIo.h"
#include "core/MillisecondRecords.h"
#include "core/core.h"
#include "tests/cli/CliRun.h"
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

using clitest::Locale;
using clitest::Outcome;
using clitest::RunCli;
using clitest::SplitLines;
using clitest::StartCli;
using clitest::WaitForCli;

const std::string kProgressTime = "~~~#時間 ##分 ##秒  ";

// The line after a successful run: the computing time to the millisecond.
const std::string kComputingTime = "計算時間 +.###秒";

// What standard output shows for a successful run of setting 0.
void ExpectSettingZeroRun(const Outcome& o) {
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_EQ(lines.size(), 3u + 1 + 11 + 2 + 1 + 1) << o.out;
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
    EXPECT_TRUE(test::MatchesShape(lines[18], kComputingTime)) << lines[18];
    EXPECT_EQ(o.out.back(), '\n');
}

class ComputeFormsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ComputeFormsTest, ComputesSettingZeroIntoTheCurrentDirectory) {
    ScopedWorkDir dir;
    Outcome o = RunCli({"compute", GetParam()});
    ExpectSettingZeroRun(o);
    EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "kiroku.json", "pi.dat", "pi.log"}));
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
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "計算が終了しました。");
    EXPECT_TRUE(test::MatchesShape(lines.back(), kComputingTime)) << lines.back();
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
        UsageCase{{"explain", "all"}}, UsageCase{{"--version", "x"}}, UsageCase{{"compute0"}},
        UsageCase{{"Compute", "0"}}, UsageCase{{"-v"}}, UsageCase{{"frobnicate"}},
        UsageCase{{"compute", "0", "--loops", "3"}}, UsageCase{{"compute", "0", "--minutes=1"}},
        UsageCase{{"stress"}}, UsageCase{{"stress", "0", "--loops", "0"}},
        UsageCase{{"stress", "0", "--loops", "2", "--minutes", "1"}},
        UsageCase{{"stress", "0", "--minutes", "0"}}, UsageCase{{"stress", "0", "--minutes", "-1"}},
        UsageCase{{"stress", "0", "--loops"}}, UsageCase{{"compute", "0", "-t", "0"}},
        UsageCase{{"compute", "0", "--threads", "x"}}, UsageCase{{"compute", "0", "--threads"}},
        UsageCase{{"explain", "-t", "2"}}, UsageCase{{"-C"}},
        UsageCase{{"compute", "0", "--bogus"}}, UsageCase{{"-C", "missing", "compute", "0"}}));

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

// The keys of a document in their order.
std::vector<std::string> Keys(const std::string& text) {
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& field : document.items())
        keys.push_back(field.key());
    return keys;
}

// The fields every document has, in their order, around the command's own.
std::vector<std::string> DocumentKeys(const std::vector<std::string>& own) {
    std::vector<std::string> keys = {"schema",     "command", "program", "version",
                                     "ok",         "error",   "threads", "threads_requested",
                                     "fft_kernel", "started", "finished"};
    keys.insert(keys.end(), own.begin(), own.end());
    keys.push_back("machine");
    keys.push_back("build");
    return keys;
}

const std::vector<std::string> kComputeKeys = {"setting",
                                               "digits",
                                               "digits_written",
                                               "seconds",
                                               "cpu_seconds",
                                               "iteration_end_seconds",
                                               "peak_memory_bytes",
                                               "max_rounding_error",
                                               "verified",
                                               "sha256",
                                               "files"};
const std::vector<std::string> kStressKeys = {
    "setting",         "digits",         "loops",           "failures",
    "fastest_seconds", "median_seconds", "slowest_seconds", "interrupted"};

// A local ISO 8601 time with milliseconds and the zone's offset.
const std::string kIsoTime = "####-##-##T##:##:##.###*##:##";

// What every document says of the program, the machine and the build.
void ExpectCommonFields(const nlohmann::json& json) {
    EXPECT_EQ(json["schema"], 1);
    EXPECT_EQ(json["program"], "wexal-cli");
    EXPECT_EQ(json["version"], WEXAL_VERSION);
    ASSERT_TRUE(json["finished"].is_string()) << json["finished"];
    EXPECT_TRUE(test::MatchesShape(json["finished"].get<std::string>(), kIsoTime))
        << json["finished"];
    const nlohmann::json& machine = json["machine"];
    EXPECT_FALSE(machine["cpu"].get<std::string>().empty());
    EXPECT_GE(machine["logical_cpus"].get<int>(), 1);
    EXPECT_GT(machine["memory_bytes"].get<uint64_t>(), 0u);
    EXPECT_FALSE(machine["os"].get<std::string>().empty());
    EXPECT_EQ(machine["kernel"].get<std::string>().rfind("Linux ", 0), 0u) << machine["kernel"];
    const nlohmann::json& build = json["build"];
    EXPECT_EQ(build["version"], WEXAL_VERSION);
    EXPECT_FALSE(build["compiler"].get<std::string>().empty());
#ifdef WEXAL_SANITIZED
    EXPECT_EQ(build["type"], "Debug");
    EXPECT_EQ(build["sanitized"], true);
#else
    EXPECT_EQ(build["type"], "Release");
    EXPECT_EQ(build["sanitized"], false);
#endif
}

// The error object of a failed document.
void ExpectError(const nlohmann::json& json, const std::string& check, const std::string& message) {
    EXPECT_EQ(json["ok"], false);
    const nlohmann::json& error = json["error"];
    ASSERT_TRUE(error.is_object()) << json;
    EXPECT_EQ(error.size(), 3u) << error;
    EXPECT_EQ(error["check"], check);
    EXPECT_EQ(error["message_ja"], message);
    // The messages are Japanese in the locales these tests run in.
    EXPECT_EQ(error["message"], message);
}

// The JSON document of a real run of setting 0, field by field; the
// progress lines go to standard error.
TEST(CliJsonTest, ComputeDocumentOfSettingZero) {
    ScopedWorkDir dir;
    Outcome o = RunCli({"compute", "0", "--json"});
    EXPECT_EQ(o.status, 0);
    std::vector<std::string> lines = SplitLines(o.err);
    ASSERT_EQ(lines.size(), 19u) << o.err;
    EXPECT_EQ(lines[0], "円周率を16384桁まで計算します。11回のル－プとなります。");
    EXPECT_EQ(lines[17], "計算が終了しました。");

    // Exactly one document: parse fails on anything after it.
    nlohmann::json json = nlohmann::json::parse(o.out);
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(Keys(o.out), DocumentKeys(kComputeKeys));
    ExpectCommonFields(json);
    EXPECT_EQ(json["command"], "compute");
    EXPECT_EQ(json["ok"], true);
    EXPECT_TRUE(json["error"].is_null());
    EXPECT_EQ(json["setting"], 0);
    EXPECT_EQ(json["digits"], 16384);
    EXPECT_GE(json["threads"].get<int>(), 1);
    EXPECT_TRUE(json["threads_requested"].is_null()) << "no --threads given";
    const std::string kernel = json["fft_kernel"].get<std::string>();
    EXPECT_TRUE(kernel == "scalar" || kernel == "avx2" || kernel == "avx512") << kernel;
    EXPECT_TRUE(test::MatchesShape(json["started"].get<std::string>(), kIsoTime))
        << json["started"];
    // Both times in one zone and of one day's run: text order is time order.
    EXPECT_LE(json["started"].get<std::string>(), json["finished"].get<std::string>());

    const nlohmann::json& iterations = json["iteration_end_seconds"];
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
    // The whole seconds of the pi.dat line and the record are the seconds
    // cut; the last line gives them to the millisecond.
    const int wholeSeconds = static_cast<int>(std::floor(seconds));
    char shown[128];
    std::snprintf(shown, sizeof shown, "   0時間 00分 %02d秒  計算結果をpi.datに出力しました。",
                  wholeSeconds);
    EXPECT_EQ(lines[15], shown);
    EXPECT_TRUE(
        test::MatchesShape(lines[16], kProgressTime + "計算結果が正しいことを確認しました。"));
    const auto milliseconds = static_cast<int64_t>(std::llround(seconds * 1000));
    char exact[64];
    std::snprintf(exact, sizeof exact, "計算時間 %d.%03d秒", static_cast<int>(milliseconds / 1000),
                  static_cast<int>(milliseconds % 1000));
    EXPECT_EQ(lines[18], exact);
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
    EXPECT_EQ(json["files"],
              (nlohmann::json{(here / "pi.dat").string(), (here / "pi.log").string(),
                              (here / "kiroku.dat").string(), (here / "kiroku.json").string()}));

    // The side file holds the same milliseconds, with the run's threads and
    // kernel level.
    const nlohmann::json side = nlohmann::json::parse(ReadFileBytes("kiroku.json"));
    EXPECT_EQ(side["schema"], 1);
    ASSERT_EQ(side["records"].size(), 1u) << side;
    const nlohmann::json& entry = side["records"][0];
    EXPECT_EQ(entry["setting"], 0);
    EXPECT_EQ(entry["digits"], 16384);
    EXPECT_EQ(entry["milliseconds"], milliseconds);
    EXPECT_EQ(entry["threads"], json["threads"]);
    EXPECT_EQ(entry["fft_kernel"], json["fft_kernel"]);
    EXPECT_TRUE(test::MatchesShape(entry["date"].get<std::string>(), kIsoTime)) << entry["date"];
}

// The thread count asked for and the kernel level that the run used:
// forced to the scalar code through the environment, the document says so.
TEST(CliJsonTest, ComputeDocumentNamesThreadsAndKernelLevel) {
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
    EXPECT_EQ(json["fft_kernel"], "scalar");
    EXPECT_EQ(json["threads"], std::min(2, AvailableCpus()));
    EXPECT_EQ(json["threads_requested"], 2);
    const nlohmann::json side = nlohmann::json::parse(ReadFileBytes("kiroku.json"));
    EXPECT_EQ(side["records"][0]["fft_kernel"], "scalar");
    EXPECT_EQ(side["records"][0]["threads"], std::min(2, AvailableCpus()));
}

// A failed run still gives its document, with the check and the warning.
TEST(CliJsonTest, FailedRunStillGivesADocument) {
    ScopedWorkDir dir;
    std::filesystem::create_directory("pi.dat");
    Outcome o = RunCli({"compute", "0", "--json"});
    EXPECT_EQ(o.status, 1);
    nlohmann::json json = nlohmann::json::parse(o.out);
    EXPECT_EQ(Keys(o.out), DocumentKeys(kComputeKeys));
    ExpectCommonFields(json);
    ExpectError(json, "files", "pi.datに書き込めませんでした。 (Is a directory)");
    EXPECT_EQ(json["files"], nlohmann::json::array());
    EXPECT_EQ(json["iteration_end_seconds"].size(), 11u);
    EXPECT_NE(o.err.find("pi.datに書き込めませんでした。 (Is a directory)\n"), std::string::npos)
        << o.err;
    EXPECT_EQ(o.err.find("計算時間"), std::string::npos) << o.err;
}

// With --json, a command line that is not understood still gives one
// document: check "usage", the problem as its message, status 2, and the
// same one line on standard error as without --json.
TEST(CliJsonTest, UsageErrorGivesADocument) {
    struct Case {
        std::vector<std::string> args;
        const char* command;  // nullptr: none known
        std::string problem;
    };
    const Case cases[] = {
        {{"--json"}, nullptr, "no command given"},
        {{"compute", "13", "--json"}, "compute", "'13' is not a setting (0..12, 16K .. 64M)"},
        {{"stress", "0", "--json", "--loops", "0"}, "stress", "'0' is not a number of loops"},
        {{"records", "--json", "-t", "2"}, "records", "--threads belongs to compute and stress"},
        {{"explain", "--json"}, "explain", "--json belongs to compute, stress and records"},
        {{"--json", "--version", "x"}, nullptr, "--version takes no operand"},
        {{"--json", "frobnicate"}, nullptr, "unknown command 'frobnicate'"},
        {{"--json", "--bogus"}, nullptr, "unknown or wrongly used option '--bogus'"},
        // getopt stops at the first problem; an abbreviated --json is still seen.
        {{"compute", "0", "--jso", "-x"}, nullptr, "unknown option '-x'"},
        {{"-x", "compute", "0", "--json"}, nullptr, "unknown option '-x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        ScopedWorkDir dir;
        Outcome o = RunCli(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "wexal-cli: " + c.problem + "; try 'wexal-cli --help'\n");
        nlohmann::json json = nlohmann::json::parse(o.out);
        EXPECT_EQ(Keys(o.out), DocumentKeys({}));
        ExpectCommonFields(json);
        if (c.command) {
            EXPECT_EQ(json["command"], c.command);
        } else {
            EXPECT_TRUE(json["command"].is_null()) << json["command"];
        }
        ExpectError(json, "usage", c.problem);
        for (const char* key : {"threads", "threads_requested", "fft_kernel", "started"})
            EXPECT_TRUE(json[key].is_null()) << key;
        EXPECT_TRUE(Listing().empty());
    }
    // Without --json, or after "--", no document.
    ScopedWorkDir dir;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"compute", "13"}, {"-x", "--", "--json"}}) {
        Outcome o = RunCli(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
    }
}

// The stress document with its loops, the true thread count and the spread
// of the times in seconds.
TEST(CliJsonTest, StressDocument) {
    ScopedWorkDir dir;
    Outcome o = RunCli({"stress", "0", "--json", "--loops=2", "-t", "2"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(SplitLines(o.err).size(), 2u) << o.err;
    nlohmann::json json = nlohmann::json::parse(o.out);
    EXPECT_EQ(Keys(o.out), DocumentKeys(kStressKeys));
    ExpectCommonFields(json);
    EXPECT_EQ(json["command"], "stress");
    EXPECT_EQ(json["ok"], true);
    EXPECT_TRUE(json["error"].is_null());
    EXPECT_EQ(json["threads"], std::min(2, AvailableCpus()));
    EXPECT_EQ(json["threads_requested"], 2);
    EXPECT_TRUE(test::MatchesShape(json["started"].get<std::string>(), kIsoTime));
    ASSERT_EQ(json["loops"].size(), 2u);
    std::vector<double> times;
    for (const nlohmann::json& loop : json["loops"]) {
        EXPECT_EQ(loop["verified"], true);
        EXPECT_TRUE(loop["error"].is_null());
        EXPECT_TRUE(WholeMilliseconds(loop["seconds"]));
        times.push_back(loop["seconds"].get<double>());
    }
    std::sort(times.begin(), times.end());
    EXPECT_EQ(json["fastest_seconds"], times[0]);
    EXPECT_EQ(json["slowest_seconds"], times[1]);
    EXPECT_NEAR(json["median_seconds"].get<double>(), (times[0] + times[1]) / 2, 0.0015);
    EXPECT_EQ(json["failures"], 0);
    EXPECT_EQ(json["interrupted"], false);
    EXPECT_TRUE(Listing().empty());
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

// Waits until the file at path holds text, for at most five minutes.
void WaitForText(const std::string& path, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (ReadFileBytes(path).find(text) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        ::usleep(10000);
    }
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
        const pid_t pid = StartCli({"compute", "7", "--json"}, outPath, errPath);
        ASSERT_GT(pid, 0);
        WaitForText(errPath, "初期値の計算を終了しました。");
        ::kill(pid, signo);
        EXPECT_EQ(WaitForCli(pid), 128 + signo);

        const std::string out = ReadFileBytes(outPath);
        nlohmann::json json = nlohmann::json::parse(out);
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
    const pid_t pid =
        StartCli({"stress", "3", "--loops", "100000", "--json", "-t", "2"}, outPath, errPath);
    ASSERT_GT(pid, 0);
    WaitForText(errPath, "loop 1 ");
    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitForCli(pid), 128 + SIGTERM);
    const std::string out = ReadFileBytes(outPath);
    nlohmann::json json = nlohmann::json::parse(out);
    EXPECT_EQ(Keys(out), DocumentKeys(kStressKeys));
    ExpectError(json, "stopped", "計算を中止しました。");
    EXPECT_EQ(json["interrupted"], true);
    EXPECT_EQ(json["threads"], 2);
    EXPECT_GE(json["loops"].size(), 1u);
    EXPECT_EQ(json["failures"], 0);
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

// After a run, its line shows the whole seconds and, after them, the
// computing time that the run's last line gave to the millisecond.
TEST(CliProgramTest, RecordsAfterARun) {
    ScopedWorkDir dir;
    Outcome run = RunCli({"compute", "16K"});
    ASSERT_EQ(run.status, 0);
    const std::string last = SplitLines(run.out).back();
    ASSERT_TRUE(test::MatchesShape(last, kComputingTime)) << last;
    const std::string exact = last.substr(std::string("計算時間 ").size());
    Outcome o = RunCli({"records"});
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_TRUE(test::MatchesShape(lines[0], "    1.6万桁   0時間 00分 ##秒  (" + exact + ")"))
        << lines[0];
    EXPECT_EQ(lines[1], "    3.2万桁  -- まだ未計算です。");
}

// ---- The millisecond records (kiroku.json) ----

std::vector<std::string> LogLines();

// kiroku.dat with 5 s for setting 0, 0 s for setting 6 and 1 s for
// setting 7, nothing else.
const std::string kSomeRecords =
    "5\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n0\r\n1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n";

// A side file whose entries meet every case: setting 0 and 6 agree with
// kiroku.dat; setting 7's 2.5 s does not belong to its 1 s; setting 3 has
// no kiroku.dat entry; setting 12 names the wrong digit count; a setting 14
// from a later version and a broken entry are kept apart.
const std::string kSomeMilliseconds = R"({
  "schema": 1,
  "records": [
    {"setting": 0, "digits": 16384, "milliseconds": 5123, "date": "2026-12-16T10:00:00.000+00:00", "threads": 2, "fft_kernel": "avx2"},
    {"setting": 6, "digits": 1048576, "milliseconds": 312, "date": "2026-12-16T11:00:00.000+09:00", "threads": 1, "fft_kernel": "avx512"},
    {"setting": 7, "digits": 2097152, "milliseconds": 2500, "date": "x", "threads": 2, "fft_kernel": "scalar"},
    {"setting": 3, "digits": 131072, "milliseconds": 40},
    {"setting": 12, "digits": 16384, "milliseconds": 1},
    {"setting": 14, "digits": 268435456, "milliseconds": 99000, "threads": 64},
    {"setting": "one", "milliseconds": 1}
  ]
})";

// The terminal's records view: the millisecond best after each line whose
// whole seconds it belongs to, and nothing else changed.
TEST(CliRecordsTest, MillisecondBestAfterTheLinesItBelongsTo) {
    ScopedWorkDir dir;
    WriteFileBytes("kiroku.dat", kSomeRecords);
    WriteFileBytes("kiroku.json", kSomeMilliseconds);
    Outcome o = RunCli({"records"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out,
              "    1.6万桁   0時間 00分 05秒  (5.123秒)\n"
              "    3.2万桁  -- まだ未計算です。\n"
              "    6.5万桁  -- まだ未計算です。\n"
              "     13万桁  -- まだ未計算です。\n"
              "     26万桁  -- まだ未計算です。\n"
              "     52万桁  -- まだ未計算です。\n"
              "    104万桁   0時間 00分 00秒  (0.312秒)\n"
              "    209万桁   0時間 00分 01秒\n"
              "    419万桁  -- まだ未計算です。\n"
              "    838万桁  -- まだ未計算です。\n"
              "   1677万桁  -- まだ未計算です。\n"
              "   3355万桁  -- まだ未計算です。\n"
              "   6710万桁  -- まだ未計算です。\n");
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), kSomeRecords);
    EXPECT_EQ(ReadFileBytes("kiroku.json"), kSomeMilliseconds);
}

// records --json: one entry per setting, each figure null where unknown.
TEST(CliRecordsTest, JsonDocument) {
    ScopedWorkDir dir;
    WriteFileBytes("kiroku.dat", kSomeRecords);
    WriteFileBytes("kiroku.json", kSomeMilliseconds);
    Outcome o = RunCli({"records", "--json"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(Keys(o.out), DocumentKeys({"records"}));
    nlohmann::json json = nlohmann::json::parse(o.out);
    ExpectCommonFields(json);
    EXPECT_EQ(json["command"], "records");
    EXPECT_EQ(json["ok"], true);
    EXPECT_TRUE(json["error"].is_null());
    EXPECT_TRUE(test::MatchesShape(json["started"].get<std::string>(), kIsoTime));
    nlohmann::json expected = nlohmann::json::array();
    for (int index = 0; index < kDigitSettings; ++index) {
        expected.push_back({{"setting", index},
                            {"digits", SettingDecimalDigits(index)},
                            {"best_seconds", nullptr},
                            {"best_milliseconds", nullptr},
                            {"date", nullptr},
                            {"threads", nullptr},
                            {"fft_kernel", nullptr}});
    }
    expected[0].update({{"best_seconds", 5},
                        {"best_milliseconds", 5123},
                        {"date", "2026-12-16T10:00:00.000+00:00"},
                        {"threads", 2},
                        {"fft_kernel", "avx2"}});
    expected[6].update({{"best_seconds", 0},
                        {"best_milliseconds", 312},
                        {"date", "2026-12-16T11:00:00.000+09:00"},
                        {"threads", 1},
                        {"fft_kernel", "avx512"}});
    expected[7]["best_seconds"] = 1;
    EXPECT_EQ(json["records"], expected);

    // Without a side file, the whole seconds alone; without kiroku.dat,
    // every figure null (and kiroku.dat written as before).
    std::filesystem::remove("kiroku.json");
    json = nlohmann::json::parse(RunCli({"records", "--json"}).out);
    EXPECT_EQ(json["records"][0]["best_seconds"], 5);
    EXPECT_TRUE(json["records"][0]["best_milliseconds"].is_null());
    std::filesystem::remove("kiroku.dat");
    json = nlohmann::json::parse(RunCli({"records", "--json"}).out);
    for (const nlohmann::json& entry : json["records"])
        EXPECT_TRUE(entry["best_seconds"].is_null()) << entry;
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), test::AllUnsetRecordFile());
}

// A record file that cannot be read gives a failed document too.
TEST(CliRecordsTest, JsonDocumentOfAnUnreadableRecordFile) {
    ScopedWorkDir dir;
    std::filesystem::create_directory("kiroku.dat");
    Outcome o = RunCli({"records", "--json"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "kiroku.datを読み込めませんでした。\n");
    nlohmann::json json = nlohmann::json::parse(o.out);
    ExpectCommonFields(json);
    ExpectError(json, "files", "kiroku.datを読み込めませんでした。");
    EXPECT_TRUE(json["records"].is_null());
}

// Runs enter their time into the side file: a faster run replaces the
// entry, a slower one leaves it; the entries of other settings, known or
// not, are kept.
TEST(CliRecordsTest, RunsEnterTheirMilliseconds) {
    ScopedWorkDir dir;
    auto entryOf = [](int setting) {
        const nlohmann::json side = nlohmann::json::parse(ReadFileBytes("kiroku.json"));
        for (const nlohmann::json& entry : side["records"])
            if (entry["setting"] == setting) return entry;
        return nlohmann::json();
    };
    // A best far below any real run stays; one far above is replaced.
    const std::string fast = R"({"schema": 1, "records": [)"
                             R"({"setting": 0, "digits": 16384, "milliseconds": 0},)"
                             R"({"setting": 14, "digits": 268435456, "milliseconds": 7}]})";
    WriteFileBytes("kiroku.json", fast);
    ASSERT_EQ(RunCli({"compute", "0"}).status, 0);
    EXPECT_EQ(ReadFileBytes("kiroku.json"), fast) << "a slower run rewrote the file";

    const std::string slow = R"({"schema": 1, "records": [)"
                             R"({"setting": 14, "digits": 268435456, "milliseconds": 7},)"
                             R"({"setting": 0, "digits": 16384, "milliseconds": 900})"
                             R"(]})";
    WriteFileBytes("kiroku.json", slow);
    Outcome run = RunCli({"compute", "0"});
    ASSERT_EQ(run.status, 0);
    nlohmann::json entry = entryOf(0);
    const std::string last = SplitLines(run.out).back();
    EXPECT_EQ(last, "計算時間 " + MillisecondsText(entry["milliseconds"].get<int64_t>()) + "秒");
    EXPECT_LT(entry["milliseconds"].get<int64_t>(), 900);
    EXPECT_EQ(entryOf(14)["milliseconds"], 7);
}

// A side file that cannot be read is kept as it is: records falls back to
// kiroku.dat's whole seconds, and a run warns that it could not enter its
// time there (pi.dat, pi.log and kiroku.dat are written all the same). A
// FIFO never stalls either command. (Links follow kiroku.dat's rule; see
// SharedDirectoryTest.)
// A file planted under a name the program uses, and how.
struct PlantedFileCase {
    const char* name;
    void (*plant)();
};

void PrintTo(const PlantedFileCase& c, std::ostream* os) {
    *os << c.name;
}

class OddSideFileTest : public ::testing::TestWithParam<PlantedFileCase> {};

TEST_P(OddSideFileTest, KeptAndFallenBackFrom) {
    ScopedWorkDir dir;
    std::filesystem::create_directory("elsewhere");
    WriteFileBytes("kiroku.dat", kSomeRecords);
    GetParam().plant();
    struct stat before {};
    ASSERT_EQ(::lstat("kiroku.json", &before), 0);
    const std::string target = ReadFileBytes("elsewhere/kiroku.json");

    Outcome records = RunCli({"records"});
    EXPECT_EQ(records.status, 0);
    EXPECT_EQ(records.err, "");
    EXPECT_EQ(SplitLines(records.out).at(0), "    1.6万桁   0時間 00分 05秒");
    EXPECT_EQ(SplitLines(records.out).at(6), "    104万桁   0時間 00分 00秒");

    Outcome compute = RunCli({"compute", "0"});
    EXPECT_EQ(compute.status, 1);
    EXPECT_EQ(compute.err, "kiroku.jsonに書き込めませんでした。\n");
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
    EXPECT_EQ(LogLines().size(), 1u);
    EXPECT_LE(LoadBestTimes()[0], 5);

    struct stat after {};
    ASSERT_EQ(::lstat("kiroku.json", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(ReadFileBytes("elsewhere/kiroku.json"), target);
    EXPECT_EQ(Listing(), (std::set<std::string>{"elsewhere", "kiroku.dat", "kiroku.json", "pi.dat",
                                                "pi.log"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddSideFileTest,
    ::testing::Values(
        PlantedFileCase{"Fifo", [] { ASSERT_EQ(::mkfifo("kiroku.json", 0644), 0); }},
        PlantedFileCase{"Directory", [] { std::filesystem::create_directory("kiroku.json"); }},
        PlantedFileCase{"LinkToDevZero",
                        [] { std::filesystem::create_symlink("/dev/zero", "kiroku.json"); }},
        // One byte beyond the 64 KiB read, valid JSON all the same.
        PlantedFileCase{"TooLong",
                        [] {
                            std::string text = R"({"schema": 1, "records": []})";
                            text += std::string(64 * 1024 + 1 - text.size(), ' ');
                            WriteFileBytes("kiroku.json", text);
                        }},
        PlantedFileCase{"NotJson", [] { WriteFileBytes("kiroku.json", "{\"schema\": 1, \"rec"); }},
        PlantedFileCase{"LaterSchema",
                        [] { WriteFileBytes("kiroku.json", R"({"schema": 2, "records": []})"); }}),
    [](const auto& p) { return std::string(p.param.name); });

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

// --help wins wherever it stands, over operands, other options and the
// problems they would have.
TEST(CliProgramTest, HelpWinsWhereverItStands) {
    ScopedWorkDir dir;
    const std::string help = RunCli({"--help"}).out;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"compute", "--help"},
                                               {"stress", "3", "--help"},
                                               {"--help", "compute"},
                                               {"compute", "99", "-h"},
                                               {"records", "--json", "--help"},
                                               {"explain", "--loops", "0", "--help"},
                                               {"--version", "--help"},
                                               {"frobnicate", "-h", "--json"}}) {
        SCOPED_TRACE(args[0]);
        Outcome o = RunCli(args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, help);
        EXPECT_EQ(o.err, "");
    }
    EXPECT_TRUE(Listing().empty());
}

// Sets an environment variable for the object's lifetime.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* previous = std::getenv(name)) previous_ = previous;
        ::setenv(name, value, 1);
    }
    ~ScopedEnvironment() {
        if (previous_) {
            ::setenv(name_, previous_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name_;
    std::optional<std::string> previous_;
};

// A WEXAL_KERNEL that names no level warns once, naming the valid ones and
// the level taken (the best, as without the variable), and the command
// runs as usual with its usual status.
TEST(CliProgramTest, UnknownKernelLevelWarnsAndTakesTheBest) {
    ScopedWorkDir dir;
    std::string best;
    {
        ScopedEnvironment unset("WEXAL_KERNEL", "");
        best = RunKernelName(ComputeOptions{});
    }
    ScopedEnvironment bogus("WEXAL_KERNEL", "bogus\x1b");
    const std::string warning =
        "wexal-cli: WEXAL_KERNEL='bogus\\e' is not a kernel level (scalar, "
        "avx2 or avx512); using " +
        best + "\n";
    Outcome o = RunCli({"compute", "0", "--json"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err.rfind(warning, 0), 0u) << o.err;
    EXPECT_EQ(nlohmann::json::parse(o.out)["fft_kernel"], best);
    o = RunCli({"stress", "0", "--loops=1"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, warning);
    // Commands that compute nothing say nothing of it.
    o = RunCli({"records"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    // An empty value is as if there were none.
    ScopedEnvironment empty("WEXAL_KERNEL", "");
    ExpectSettingZeroRun(RunCli({"compute", "0"}));
}

// The times of the documents carry the zone's whole offset, seconds too.
TEST(CliJsonTest, TimesWithAnOffsetOfSeconds) {
    ScopedWorkDir dir;
    ScopedEnvironment zone("TZ", "ABC-5:30:45");
    Outcome o = RunCli({"stress", "0", "--loops=1", "--json"});
    EXPECT_EQ(o.status, 0);
    nlohmann::json json = nlohmann::json::parse(o.out);
    for (const char* key : {"started", "finished"}) {
        const std::string time = json[key].get<std::string>();
        EXPECT_TRUE(test::MatchesShape(time, "####-##-##T##:##:##.###*") &&
                    time.substr(23) == "+05:30:45")
            << time;
    }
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
// round's record files start empty, so both runs enter a record. pi.dat is
// always one whole correct result, both log lines and both records (whole
// seconds and milliseconds) are there, and nothing else is left in the
// directory.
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
        std::filesystem::remove("kiroku.json");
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
        const MillisecondFileLoad side = ReadMillisecondFile();
        ASSERT_TRUE(side.readable);
        EXPECT_EQ(side.bests.size(), 2u);
        for (int setting : {0, 4}) {
            const MillisecondBest* best = FindMillisecondBest(side.bests, setting);
            ASSERT_NE(best, nullptr) << "setting " << setting << "'s entry was lost";
            EXPECT_EQ(best->milliseconds / 1000, table[static_cast<size_t>(setting)]);
        }
        EXPECT_EQ(Listing(),
                  (std::set<std::string>{"kiroku.dat", "kiroku.json", "pi.dat", "pi.log"}));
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
    EXPECT_EQ(Listing(), (std::set<std::string>{"elsewhere", "kiroku.dat", "kiroku.json", "pai.dat",
                                                "pi.dat", "pi.log"}));
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedPaiDatTest,
                         ::testing::Values(PlantCase{"Symlink", false, false},
                                           PlantCase{"HardLink", true, false},
                                           PlantCase{"DanglingSymlink", false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A record file that cannot be read: records warns instead of showing 13
// settings never computed, a run warns that it could not read the records
// (and so could not enter its time), and the file is kept. A FIFO must not
// stall either command.
class UnreadableRecordFileTest : public ::testing::TestWithParam<PlantedFileCase> {};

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
        PlantedFileCase{"Fifo", [] { ASSERT_EQ(::mkfifo("kiroku.dat", 0644), 0); }},
        PlantedFileCase{"Directory", [] { std::filesystem::create_directory("kiroku.dat"); }},
        PlantedFileCase{"LinkToDevZero",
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
    EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "kiroku.json", "pi.dat", "pi.log"}));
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
    ASSERT_EQ(lines.size(), 19u) << o.out;
    EXPECT_EQ(lines[0], "Computing pi to 16384 digits. It takes 11 loops.");
    EXPECT_TRUE(test::MatchesShape(lines[1], "Memory: +MB total, +MB free, 165kB used"))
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
    EXPECT_TRUE(test::MatchesShape(lines[18], "Computing time: +.### s")) << lines[18];

    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
    EXPECT_TRUE(test::MatchesShape(ReadFileBytes("kiroku.dat"),
                                   "+\r\n" + test::AllUnsetRecordFile().substr(4)));
    const std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), 1u);
    const std::string shape =
        "   16384桁を 0時間 00分 ##秒で計算しました。日時 @@@ @@@ ## ##:##:## ####";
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
    EXPECT_EQ(lines[0],
              c.english ? " 16K digits  -- not computed yet." : "    1.6万桁  -- まだ未計算です。");
    EXPECT_EQ(lines[12],
              c.english ? " 64M digits  -- not computed yet." : "   6710万桁  -- まだ未計算です。");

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
                      LocaleCase{
                          "MessagesEnUs", {"LANG=ja_JP.UTF-8", "LC_MESSAGES=en_US.UTF-8"}, true},
                      LocaleCase{"LanguageEnWithEnUs", {"LANG=en_US.UTF-8", "LANGUAGE=en"}, true},
                      LocaleCase{"LanguageEnWithJaJp", {"LANG=ja_JP.UTF-8", "LANGUAGE=en"}, true},
                      LocaleCase{"JaJp", {"LANG=ja_JP.UTF-8"}, false},
                      LocaleCase{"MessagesC", {"LANG=en_US.UTF-8", "LC_MESSAGES=C"}, false},
                      LocaleCase{"C", {"LC_ALL=C", "LANGUAGE=en"}, false},
                      LocaleCase{"CUtf8", {"LC_ALL=C.UTF-8", "LANGUAGE=en"}, false},
                      LocaleCase{"Posix", {"LC_ALL=POSIX", "LANGUAGE=en"}, false},
                      LocaleCase{"Unset", {"LANGUAGE=en"}, false}),
    [](const auto& p) { return std::string(p.param.name); });

// The millisecond texts and the documents' messages follow the language;
// message_ja stays the original.
TEST(CliLanguageTest, MillisecondsAndDocumentsFollowTheLanguage) {
    ScopedWorkDir dir;
    WriteFileBytes("kiroku.dat", kSomeRecords);
    WriteFileBytes("kiroku.json", kSomeMilliseconds);
    std::vector<std::string> lines = SplitLines(RunCli({"records"}, "", kEnglish).out);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[6], "  1M digits   0 h 00 min 00 s  (0.312 s)");

    std::filesystem::create_directory("pi.dat");
    Outcome o = RunCli({"compute", "0", "--json"}, "", kEnglish);
    EXPECT_EQ(o.status, 1);
    nlohmann::json error = nlohmann::json::parse(o.out)["error"];
    EXPECT_EQ(error["check"], "files");
    EXPECT_EQ(error["message"], "Could not write pi.dat. (Is a directory)");
    EXPECT_EQ(error["message_ja"], "pi.datに書き込めませんでした。 (Is a directory)");
}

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
    const std::string secret =
        "111\n222\n333\n444\n555\n666\n777\n888\n999\n1234\n2345\n3456\n4567\n";
    WriteFileBytes(secretPath, secret);
    ASSERT_EQ(::chmod(secretPath.c_str(), 0600), 0);
    ASSERT_EQ(test::RunAs(
                  *other,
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

// The same for a kiroku.json link that another user planted, to a private
// file in its format: records shows no millisecond of it, and compute warns
// that it could not read kiroku.json and replaces the link with a file that
// holds its own entry alone.
TEST(SharedDirectoryTest, PlantedMillisecondLinkIsNotRead) {
    const std::optional<uid_t> other = test::OtherUser();
    if (!other) GTEST_SKIP() << test::kNoOtherUser;
    ScopedWorkDir dir;
    ASSERT_EQ(::chmod(".", 0755), 0);
    ASSERT_EQ(::mkdir("shared", 0755), 0);
    ASSERT_EQ(::chmod("shared", 0777), 0);
    const std::string secretPath = (dir.path() / "secret.json").string();
    WriteFileBytes(secretPath, kSomeMilliseconds);
    ASSERT_EQ(::chmod(secretPath.c_str(), 0600), 0);
    ASSERT_EQ(test::RunAs(
                  *other,
                  [&] { return ::symlink(secretPath.c_str(), "shared/kiroku.json") == 0 ? 0 : 1; }),
              0);
    ASSERT_EQ(::chdir("shared"), 0);
    WriteFileBytes("kiroku.dat", kSomeRecords);

    Outcome records = RunCli({"records"});
    EXPECT_EQ(records.status, 0);
    EXPECT_EQ(records.out.find("秒)"), std::string::npos) << records.out;

    Outcome compute = RunCli({"compute", "0"});
    EXPECT_EQ(compute.status, 1);
    EXPECT_EQ(compute.err, "kiroku.jsonを読み込めませんでした。\n");
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
    EXPECT_FALSE(std::filesystem::is_symlink("kiroku.json"));
    const nlohmann::json side = nlohmann::json::parse(ReadFileBytes("kiroku.json"));
    ASSERT_EQ(side["records"].size(), 1u) << side;
    EXPECT_EQ(side["records"][0]["setting"], 0);
    EXPECT_EQ(ReadFileBytes(secretPath), kSomeMilliseconds);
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
    EXPECT_EQ(json["error"]["message_ja"], c.warning);
    // A run that wrote pi.dat entered its time in both record files.
    std::set<std::string> files{"kiroku.dat", "pi.dat", "pi.log"};
    if (c.piDatWritten) files.insert("kiroku.json");
    EXPECT_EQ(Listing(), files);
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
    const std::string notice =
        "pi.lockの解放を待っています…（プロセス " + std::to_string(holder) + " が使用中）\n";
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
    const pid_t run =
        StartCli({"compute", "0"}, (capture / "out").string(), (capture / "err").string());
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
    const pid_t run = StartCli({"records"}, (capture / "out").string(), (capture / "err").string());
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
        {{"-t", "2"},
         2,
         "wexal-cli: warning: 2 threads asked for, but this process may use 1 CPUs; computing "
         "with 1 threads\n"},
        {{"--threads", "4096"},
         4096,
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
    const std::string twelve =
        "5\r\n10\r\n21\r\n44\r\n90\r\n185\r\n400\r\n850\r\n1800\r\n3900\r\n"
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
