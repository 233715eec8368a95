// The JSON documents of wexal-cli (--json): one on standard output, with
// the progress lines on standard error; the compute and the stress document
// field by field, and the document of a failed run and of a usage error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/DigitDigests.h"

#include "core/core.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/CliRun.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreFiles.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/support/TestSupport.h"

namespace wexal::clitest {
namespace {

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
    ASSERT_EQ(lines.size(), 20u) << o.err;
    EXPECT_EQ(lines[0], "円周率を16384桁まで計算します。11回のル－プとなります。");
    EXPECT_EQ(lines[17], "計算が終了しました。");

    // Exactly one document: parse fails on anything after it.
    nlohmann::json json = ParseDocument(o.out);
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
    EXPECT_EQ(test::LoadBestTimes()[0], wholeSeconds);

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
    Outcome o;
    {
        ScopedEnvironment scalar("WEXAL_KERNEL", "scalar");
        o = RunCli({"compute", "0", "--json", "--threads", "2"});
    }
    EXPECT_EQ(o.status, 0) << o.err;
    nlohmann::json json = ParseDocument(o.out);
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
    nlohmann::json json = ParseDocument(o.out);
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
        {{"compute", "18", "--json"}, "compute", "'18' is not a setting (0..17, 16K .. 2G)"},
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
        nlohmann::json json = ParseDocument(o.out);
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
         std::vector<std::vector<std::string>>{{"compute", "18"}, {"-x", "--", "--json"}}) {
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
    // Two loop lines and the result line.
    EXPECT_EQ(SplitLines(o.err).size(), 3u) << o.err;
    nlohmann::json json = ParseDocument(o.out);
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

// The times of the documents carry the zone's whole offset, seconds too.
TEST(CliJsonTest, TimesWithAnOffsetOfSeconds) {
    ScopedWorkDir dir;
    ScopedEnvironment zone("TZ", "ABC-5:30:45");
    Outcome o = RunCli({"stress", "0", "--loops=1", "--json"});
    EXPECT_EQ(o.status, 0);
    nlohmann::json json = ParseDocument(o.out);
    for (const char* key : {"started", "finished"}) {
        const std::string time = json[key].get<std::string>();
        EXPECT_TRUE(test::MatchesShape(time, "####-##-##T##:##:##.###*") &&
                    time.substr(23) == "+05:30:45")
            << time;
    }
}

}  // namespace
}  // namespace wexal::clitest
