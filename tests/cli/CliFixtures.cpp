// What several of the wexal-cli program's tests share.
#include "tests/cli/CliFixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/support/TestSupport.h"

namespace wexal::clitest {

// Checks what wexal-cli printed, and the files it left, against fixed lines, shapes and key lists.
// The 20 lines of a setting 0 run are compared by position, so a wrong count returns before a line
// is indexed. JSON text becomes a document whose common and error fields are checked by value,
// while the order of its keys is taken from the text separately. pi.dat and pi.log are read
// relative to the working directory, which has to be the run's own. An ASSERT returns only from
// its helper, so the calling test goes on.
void ExpectSettingZeroRun(const Outcome& o) {
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_EQ(lines.size(), 3u + 1 + 11 + 2 + 1 + 1 + 1) << o.out;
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
    EXPECT_TRUE(test::MatchesShape(lines[19], ResultLineShape("16,384"))) << lines[19];
    EXPECT_EQ(o.out.back(), '\n');
}

// The caller must have spoilt kiroku.dat beforehand. The two commands differ: records prints
// nothing, while compute still writes the full pi.dat and fails only through its status and
// message.
void ExpectKirokuDatUnreadable() {
    Outcome records = RunCli({"records"});
    EXPECT_EQ(records.status, 1);
    EXPECT_EQ(records.out, "");
    EXPECT_EQ(records.err, "kiroku.datを読み込めませんでした。\n");

    Outcome compute = RunCli({"compute", "0"});
    EXPECT_EQ(compute.status, 1);
    EXPECT_EQ(compute.err, "kiroku.datを読み込めませんでした。\n");
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
}

// Only text closed by CRLF counts as a line: "a\r\n\r\nb" gives "a" and "", and the unfinished "b"
// is dropped.
std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    const std::string log = ReadFileBytes("pi.log");
    for (size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        lines.push_back(log.substr(start, end - start));
    }
    return lines;
}

nlohmann::json ParseDocument(const std::string& text) {
    ExpectValidDocument(text);
    return nlohmann::json::parse(text);
}

std::vector<std::string> Keys(const std::string& text) {
    // ordered_json keeps the keys as the text has them; plain json would sort them by name and
    // hide a change of order.
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& field : document.items())
        keys.push_back(field.key());
    return keys;
}

// The order matters, as Keys gives document order: 11 common keys, the command's own, then machine
// and build. With the 14 of kComputeKeys that makes 27.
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
                                               "wall_seconds",
                                               "iteration_end_seconds",
                                               "peak_memory_bytes",
                                               "max_rounding_error",
                                               "verified",
                                               "sha256",
                                               "files",
                                               "files_base64",
                                               "bound_cpu"};
const std::vector<std::string> kStressKeys = {
    "setting",         "digits",         "loops",           "failures",
    "fastest_seconds", "median_seconds", "slowest_seconds", "interrupted",
    "wall_seconds",    "sha256",         "cpu_cycle",       "cpus"};

// The keys read here must exist, since operator[] on a const document has no defined result for a
// missing one.
void ExpectCommonFields(const nlohmann::json& json) {
    EXPECT_EQ(json["schema"], 1);
    EXPECT_EQ(json["program"], "wexal-cli");
    EXPECT_EQ(json["version"], WEXAL_VERSION);
    // get<std::string>() throws on a null, so a missing finish time has to stop here.
    ASSERT_TRUE(json["finished"].is_string()) << json["finished"];
    EXPECT_TRUE(test::MatchesShape(json["finished"].get<std::string>(), kIsoTime))
        << json["finished"];
    const nlohmann::json& machine = json["machine"];
    EXPECT_FALSE(machine["cpu"].get<std::string>().empty());
    EXPECT_GE(machine["logical_cpus"].get<int>(), 1);
    EXPECT_GT(machine["memory_bytes"].get<uint64_t>(), 0u);
    EXPECT_FALSE(machine["os"].get<std::string>().empty());
    // Searching back from position 0 can match only at the start, so this is a prefix test.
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

void ExpectError(const nlohmann::json& json, const std::string& check, const std::string& message) {
    EXPECT_EQ(json["ok"], false);
    const nlohmann::json& error = json["error"];
    ASSERT_TRUE(error.is_object()) << json;
    // Exactly check, message_ja and message: a further field in the error object fails too.
    EXPECT_EQ(error.size(), 3u) << error;
    EXPECT_EQ(error["check"], check);
    EXPECT_EQ(error["message_ja"], message);
    // The messages are Japanese in the locales these tests run in.
    EXPECT_EQ(error["message"], message);
}

// Keeps the name as a pointer, so the string passed must outlive the object. previous_ stays empty
// if the variable was unset, which differs from one set to "".
ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* previous = std::getenv(name)) previous_ = previous;
    ::setenv(name, value, 1);
}

// Objects for the same variable must end in reverse order of their making, or an inner value is
// put back last.
ScopedEnvironment::~ScopedEnvironment() {
    if (previous_) {
        ::setenv(name_, previous_->c_str(), 1);
    } else {
        ::unsetenv(name_);
    }
}

// Reads before looking at the clock, so even a limit of 0 gets one try. With 25 ms the reads fall
// at about 0, 10, 20 and 30 ms, and the last is past the deadline.
bool WaitForText(const std::filesystem::path& path, const std::string& text,
                 std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (ReadFileBytes(path).find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::usleep(10000);
    }
}

}  // namespace wexal::clitest
