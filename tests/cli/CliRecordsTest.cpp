// The records command and the record files: kiroku.dat's 13 lines of whole
// seconds, the millisecond bests of kiroku.json beside them, the runs that
// enter their times, and record files that cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/MillisecondRecords.h"
#include "core/core.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/CliRun.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreFiles.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/support/TestSupport.h"

namespace wexal::clitest {
namespace {

// records only reads: without kiroku.dat it shows 13 settings never
// computed and makes no file (the window's Records creates it).
TEST(CliRecordsTest, RecordsInADirectoryWithoutRecordFile) {
    ScopedWorkDir dir;
    for (const char* json : {"", "--json"}) {
        Outcome o = RunCli(*json ? std::vector<std::string>{"records", json}
                                 : std::vector<std::string>{"records"});
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "");
        if (*json) {
            EXPECT_EQ(ParseDocument(o.out)["records"][0]["best_seconds"], nullptr);
        } else {
            std::vector<std::string> lines = SplitLines(o.out);
            ASSERT_EQ(lines.size(), 13u);
            EXPECT_EQ(lines[0], "    1.6万桁  -- まだ未計算です。");
            EXPECT_EQ(lines[12], "   6710万桁  -- まだ未計算です。");
        }
        EXPECT_TRUE(Listing().empty()) << json;
    }
}

TEST(CliRecordsTest, RecordsShowsTheRecordFile) {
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
TEST(CliRecordsTest, RecordsAfterARun) {
    ScopedWorkDir dir;
    Outcome run = RunCli({"compute", "16K"});
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> runLines = SplitLines(run.out);
    ASSERT_GE(runLines.size(), 2u);
    const std::string last = runLines[runLines.size() - 2];
    ASSERT_TRUE(test::MatchesShape(last, kComputingTime)) << last;
    const std::string exact = last.substr(std::string("計算時間 ").size());
    Outcome o = RunCli({"records"});
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_EQ(lines.size(), 13u);
    // With the date, the threads and the kernel level of the run.
    EXPECT_TRUE(test::MatchesShape(
        lines[0], "    1.6万桁   0時間 00分 ##秒  (" + exact + "、####-##-## ##:##、" +
                      std::to_string(AvailableCpus()) + "スレッド、" + RunKernelName({}) + ")"))
        << lines[0];
    EXPECT_EQ(lines[1], "    3.2万桁  -- まだ未計算です。");
}

// records shows a record file with too few numbers as 13 settings never
// computed, as the window does, but leaves it as it is: the next run
// starts it over and keeps its bytes in kiroku.dat.bak.
TEST(CliRecordsTest, RecordsLeavesAShortRecordFileAsItIs) {
    ScopedWorkDir dir;
    const std::string twelve =
        "5\r\n10\r\n21\r\n44\r\n90\r\n185\r\n400\r\n850\r\n1800\r\n3900\r\n"
        "8000\r\n17000";
    WriteFileBytes("kiroku.dat", twelve);
    Outcome o = RunCli({"records"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "    1.6万桁  -- まだ未計算です。");
    EXPECT_EQ(Listing(), std::set<std::string>{"kiroku.dat"});
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), twelve);
}

// The terminal's records view: the millisecond best after each line whose
// whole seconds it belongs to, then a line for setting 14, whose best lives
// in kiroku.json alone; none for 13, 15 and 16, never computed. Neither
// file changes: kiroku.dat keeps its 13 lines.
TEST(CliRecordsTest, MillisecondBestAfterTheLinesItBelongsTo) {
    ScopedWorkDir dir;
    WriteFileBytes("kiroku.dat", kSomeRecords);
    WriteFileBytes("kiroku.json", kSomeMilliseconds);
    Outcome o = RunCli({"records"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out,
              "    1.6万桁   0時間 00分 05秒  (5.123秒、2026-12-16 10:00、2スレッド、avx2)\n"
              "    3.2万桁  -- まだ未計算です。\n"
              "    6.5万桁  -- まだ未計算です。\n"
              "     13万桁  -- まだ未計算です。\n"
              "     26万桁  -- まだ未計算です。\n"
              "     52万桁  -- まだ未計算です。\n"
              "    104万桁   0時間 00分 00秒  (0.312秒、2026-12-16 11:00、1スレッド、avx512)\n"
              "    209万桁   0時間 00分 01秒\n"
              "    419万桁  -- まだ未計算です。\n"
              "    838万桁  -- まだ未計算です。\n"
              "   1677万桁  -- まだ未計算です。\n"
              "   3355万桁  -- まだ未計算です。\n"
              "   6710万桁  -- まだ未計算です。\n"
              "   2.68億桁   0時間 01分 39秒  (99.000秒、64スレッド)\n");
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), kSomeRecords);
    EXPECT_EQ(ReadFileBytes("kiroku.json"), kSomeMilliseconds);
}

// Each of settings 13..17 once known, in the order of the settings whatever
// kiroku.json's order; an entry whose digit count is not its setting's is
// nobody's. kiroku.dat, missing at first, stays missing.
TEST(CliRecordsTest, LongerSettingsFromTheSideFileAlone) {
    ScopedWorkDir dir;
    const std::string side = R"({"schema": 1, "records": [
      {"setting": 16, "digits": 1073741824, "milliseconds": 421337},
      {"setting": 17, "digits": 2147483648, "milliseconds": 1009250},
      {"setting": 13, "digits": 134217728, "milliseconds": 61005},
      {"setting": 15, "digits": 268435456, "milliseconds": 1},
      {"setting": 14, "digits": 268435456, "milliseconds": 130999}]})";
    WriteFileBytes("kiroku.json", side);
    Outcome o = RunCli({"records"});
    EXPECT_EQ(o.status, 0);
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_EQ(lines.size(), 17u) << o.out;
    EXPECT_EQ(lines[12], "   6710万桁  -- まだ未計算です。");
    EXPECT_EQ(lines[13], "   1.34億桁   0時間 01分 01秒  (61.005秒)");
    EXPECT_EQ(lines[14], "   2.68億桁   0時間 02分 10秒  (130.999秒)");
    EXPECT_EQ(lines[15], "   10.7億桁   0時間 07分 01秒  (421.337秒)");
    EXPECT_EQ(lines[16], "   21.4億桁   0時間 16分 49秒  (1009.250秒)");
    EXPECT_FALSE(std::filesystem::exists("kiroku.dat"));
    EXPECT_EQ(ReadFileBytes("kiroku.json"), side);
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
    nlohmann::json json = ParseDocument(o.out);
    ExpectCommonFields(json);
    EXPECT_EQ(json["command"], "records");
    EXPECT_EQ(json["ok"], true);
    EXPECT_TRUE(json["error"].is_null());
    EXPECT_TRUE(test::MatchesShape(json["started"].get<std::string>(), kIsoTime));
    nlohmann::json expected = nlohmann::json::array();
    for (int index = 0; index < kSettingCount; ++index) {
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
    // Setting 14 has no kiroku.dat line: kiroku.json's best alone, its
    // whole seconds included.
    expected[14].update({{"best_seconds", 99}, {"best_milliseconds", 99000}, {"threads", 64}});
    EXPECT_EQ(json["records"], expected);

    // Without a side file, the whole seconds alone; without kiroku.dat,
    // every figure null (and kiroku.dat is not made).
    std::filesystem::remove("kiroku.json");
    json = ParseDocument(RunCli({"records", "--json"}).out);
    EXPECT_EQ(json["records"][0]["best_seconds"], 5);
    EXPECT_TRUE(json["records"][0]["best_milliseconds"].is_null());
    std::filesystem::remove("kiroku.dat");
    json = ParseDocument(RunCli({"records", "--json"}).out);
    for (const nlohmann::json& entry : json["records"])
        EXPECT_TRUE(entry["best_seconds"].is_null()) << entry;
    EXPECT_FALSE(std::filesystem::exists("kiroku.dat"));
}

// A record file that cannot be read gives a failed document too.
TEST(CliRecordsTest, JsonDocumentOfAnUnreadableRecordFile) {
    ScopedWorkDir dir;
    std::filesystem::create_directory("kiroku.dat");
    Outcome o = RunCli({"records", "--json"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "kiroku.datを読み込めませんでした。\n");
    nlohmann::json json = ParseDocument(o.out);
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
    const std::vector<std::string> lines = SplitLines(run.out);
    ASSERT_GE(lines.size(), 2u);
    const std::string last = lines[lines.size() - 2];
    EXPECT_EQ(last, "計算時間 " + MillisecondsText(entry["milliseconds"].get<int64_t>()) + "秒");
    EXPECT_LT(entry["milliseconds"].get<int64_t>(), 900);
    EXPECT_EQ(entryOf(14)["milliseconds"], 7);
}

// A file planted under a name the program uses, and how.
struct PlantedFileCase {
    const char* name;
    void (*plant)();
};

void PrintTo(const PlantedFileCase& c, std::ostream* os) {
    *os << c.name;
}

// A side file that cannot be read is kept as it is: records falls back to
// kiroku.dat's whole seconds, and a run warns that it could not enter its
// time there (pi.dat, pi.log and kiroku.dat are written all the same). A
// FIFO never stalls either command. (Links follow kiroku.dat's rule; see
// SharedDirectoryTest.)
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
    EXPECT_LE(test::LoadBestTimes()[0], 5);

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

    ExpectKirokuDatUnreadable();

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

}  // namespace
}  // namespace wexal::clitest
