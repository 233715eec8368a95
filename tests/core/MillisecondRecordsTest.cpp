// The side file kiroku.json: reading its text, writing it, and entering a
// run's time into it.
#include "core/MillisecondRecords.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using test::ReadFileBytes;
using test::ScopedWorkDir;
using test::WriteFileBytes;

MillisecondBest Best(int setting, int64_t milliseconds) {
    MillisecondBest best;
    best.setting = setting;
    best.digits = setting < kSettingCount ? SettingDecimalDigits(setting) : int64_t{1} << 32;
    best.milliseconds = milliseconds;
    return best;
}

// Texts that are no side file of schema 1 read as nothing at all.
TEST(MillisecondRecordsTest, TextsThatAreNoSideFile) {
    for (const char* text :
         {"", "[]", "null", "{}", "{\"schema\": 1}", "{\"records\": []}",
          "{\"schema\": 2, \"records\": []}", "{\"schema\": \"1\", \"records\": []}",
          "{\"schema\": 1, \"records\": {}}", "{\"schema\": 1, \"records\": [",
          "{\"schema\": 1, \"records\": []} x", "\xff\xfe"}) {
        EXPECT_EQ(MillisecondBestsFromText(text), std::nullopt) << text;
    }
}

// Entries without a setting, a digit count or a time are left out; the
// others keep what they have, unknown settings included.
TEST(MillisecondRecordsTest, EntriesReadFromText) {
    const std::optional<MillisecondBests> bests = MillisecondBestsFromText(R"({"schema": 1,
      "records": [
        {"setting": 6, "digits": 1048576, "milliseconds": 312, "date": "d", "threads": 2,
         "fft_kernel": "avx2", "later": true},
        {"setting": 14, "digits": 268435456, "milliseconds": 0},
        {"setting": 1, "digits": 32768},
        {"setting": -1, "digits": 16384, "milliseconds": 5},
        {"setting": 0, "digits": 0, "milliseconds": 5},
        {"setting": 0, "digits": 16384, "milliseconds": -5},
        {"setting": 0, "digits": 16384, "milliseconds": 1.5},
        {"setting": 2, "digits": 65536, "milliseconds": 9, "threads": "two", "date": 3},
        7
      ]})");
    ASSERT_TRUE(bests);
    MillisecondBest six = Best(6, 312);
    six.date = "d";
    six.threads = 2;
    six.fftKernel = "avx2";
    EXPECT_EQ(*bests, (MillisecondBests{six, Best(14, 0), Best(2, 9)}));
}

// What is written reads back as the same entries.
TEST(MillisecondRecordsTest, TextReadsBack) {
    MillisecondBest full = Best(12, 34810);
    full.date = "2026-12-16T15:51:15.456+05:30:45";
    full.threads = 64;
    full.fftKernel = "avx512";
    MillisecondBest odd = Best(3, 0);
    odd.date = "\"quoted\" \\ 日時";
    for (const MillisecondBests& bests :
         {MillisecondBests{}, MillisecondBests{full}, MillisecondBests{full, odd, Best(16, 1)}}) {
        const std::string text = MillisecondFileText(bests);
        EXPECT_EQ(MillisecondBestsFromText(text), bests) << text;
    }
    EXPECT_EQ(MillisecondFileText({Best(0, 12)}),
              "{\n  \"schema\": 1,\n  \"records\": [\n"
              "    {\"setting\":0,\"digits\":16384,\"milliseconds\":12,\"date\":null,"
              "\"threads\":null,\"fft_kernel\":null}\n  ]\n}\n");
}

TEST(MillisecondRecordsTest, MillisecondTexts) {
    struct Case {
        int64_t milliseconds;
        const char* text;
    };
    for (const Case& c :
         {Case{0, "0.000"}, Case{7, "0.007"}, Case{312, "0.312"}, Case{4476, "4.476"},
          Case{64600, "64.600"}, Case{35999999999, "35999999.999"}}) {
        EXPECT_EQ(MillisecondsText(c.milliseconds), c.text);
    }
    EXPECT_EQ(ComputingTimeLine(4476), "計算時間 4.476秒");
}

// Entering a run: a faster run, or one whose whole seconds are the record
// while the entry's are not, replaces the entry; anything else keeps the
// file as it was. A setting without a kiroku.dat line (13..17, record -1)
// is replaced only by a faster run. Entries of other settings stay.
TEST(MillisecondRecordsTest, EnteringARun) {
    struct Case {
        const char* name;
        int setting;
        std::optional<int64_t> entry;  // the setting's entry before the run
        int64_t run;
        int32_t recordSeconds;  // kiroku.dat's entry after the run
        int64_t after;          // the setting's entry after the run
    };
    const Case cases[] = {
        {"first", 6, std::nullopt, 1500, 1, 1500},
        {"faster", 6, 1500, 1499, 1, 1499},
        {"equal", 6, 1500, 1500, 1, 1500},
        {"slower", 6, 1500, 1999, 1, 1500},
        // kiroku.dat was replaced: its 2 s are this run's, not the entry's.
        {"stale entry", 6, 1500, 2300, 2, 2300},
        {"stale entry, run not the record either", 6, 1500, 2300, 0, 1500},
        {"first of 13", 13, std::nullopt, 125250, -1, 125250},
        {"faster at 13", 13, 125250, 99999, -1, 99999},
        {"equal at 13", 13, 125250, 125250, -1, 125250},
        {"slower at 13", 13, 125250, 125999, -1, 125250},
        // 2^31 digits, one beyond an int, in the file and read back.
        {"first of 17", 17, std::nullopt, 1009250, -1, 1009250},
        {"faster at 17", 17, 1009250, 1009249, -1, 1009249},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedWorkDir dir;
        MillisecondBests before = {Best(14, 7), Best(5, 100)};
        if (c.entry) before.push_back(Best(c.setting, *c.entry));
        const std::string text = MillisecondFileText(before);
        WriteFileBytes("kiroku.json", text);
        bool rewritten = false;
        ASSERT_TRUE(detail::EnterMillisecondBestLocked(c.setting, c.run, c.recordSeconds, 2, "avx2",
                                                       &rewritten));
        const MillisecondFileLoad load = ReadMillisecondFile();
        ASSERT_TRUE(load.readable);
        const MillisecondBest* entry = FindMillisecondBest(load.bests, c.setting);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->milliseconds, c.after);
        EXPECT_EQ(entry->digits, SettingDecimalDigits(c.setting));
        EXPECT_EQ(rewritten, c.after != c.entry);
        if (!rewritten) {
            EXPECT_EQ(ReadFileBytes("kiroku.json"), text);
            continue;
        }
        EXPECT_EQ(entry->threads, 2);
        EXPECT_EQ(entry->fftKernel, "avx2");
        EXPECT_FALSE(entry->date.empty());
        ASSERT_EQ(load.bests.size(), 3u);
        EXPECT_EQ(*FindMillisecondBest(load.bests, 5), Best(5, 100));
        EXPECT_EQ(load.bests[0], Best(14, 7));
    }
}

// The entry of a setting is the one with its digit count, and it belongs to
// kiroku.dat's entry when its whole seconds are that entry.
TEST(MillisecondRecordsTest, EntryThatBelongsToTheRecord) {
    BestTimeTable table;
    table.fill(-1);
    table[0] = 0;
    table[1] = 2;
    MillisecondBest wrongDigits = Best(2, 5);
    wrongDigits.digits = 16384;
    const MillisecondBests bests = {Best(0, 999), Best(1, 1999), wrongDigits, Best(3, 4)};
    EXPECT_EQ(MatchingMillisecondBest(table, bests, 0), &bests[0]);
    EXPECT_EQ(MatchingMillisecondBest(table, bests, 1), nullptr);
    EXPECT_EQ(FindMillisecondBest(bests, 2), nullptr);
    EXPECT_EQ(MatchingMillisecondBest(table, bests, 3), nullptr);
    EXPECT_EQ(MatchingMillisecondBest(table, bests, 13), nullptr);
}

// Settings 13..17 have no kiroku.dat entry: their best is kiroku.json's own
// entry with their digit count, up to the longest time the records keep.
TEST(MillisecondRecordsTest, LongerSettingsHaveTheirBestInTheSideFileAlone) {
    BestTimeTable table;
    table.fill(-1);
    MillisecondBest wrongDigits = Best(15, 5);
    wrongDigits.digits = SettingDecimalDigits(14);
    const MillisecondBests bests = {Best(13, 125250),
                                    wrongDigits,
                                    Best(16, int64_t{kLongestRecordSeconds} * 1000 + 999),
                                    Best(14, int64_t{kLongestRecordSeconds + 1} * 1000),
                                    Best(17, 1009250),
                                    Best(18, 1)};
    EXPECT_EQ(MatchingMillisecondBest(table, bests, 13), &bests[0]);
    EXPECT_EQ(MatchingMillisecondBest(table, bests, 14), nullptr);
    EXPECT_EQ(MatchingMillisecondBest(table, bests, 15), nullptr);
    EXPECT_EQ(MatchingMillisecondBest(table, bests, 16), &bests[2]);
    EXPECT_EQ(MatchingMillisecondBest(table, bests, 17), &bests[4]);
    EXPECT_EQ(bests[4].digits, int64_t{1} << 31);
    EXPECT_EQ(MatchingMillisecondBest(table, bests, 18), nullptr);
}

// The records view: the 13 lines of kiroku.dat, then a line for each of
// settings 13..17 whose best kiroku.json knows, in order, in the same form;
// none for one never computed.
TEST(MillisecondRecordsTest, RecordLinesOfTheLongerSettings) {
    BestTimeTable table;
    table.fill(-1);
    table[6] = 0;
    const std::vector<std::string> first13 = RecordLines(table);
    std::vector<std::string> withSix = first13;
    withSix[6] += "  (0.312秒)";
    EXPECT_EQ(RecordLines(table, {Best(6, 312)}), withSix);
    // kiroku.json's order is not the view's.
    const MillisecondBests bests = {Best(16, 3725004), Best(17, 7450008), Best(6, 312),
                                    Best(14, 125250)};
    std::vector<std::string> expected = withSix;
    expected.push_back("   2.68億桁   0時間 02分 05秒  (125.250秒)");
    expected.push_back("   10.7億桁   1時間 02分 05秒  (3725.004秒)");
    expected.push_back("   21.4億桁   2時間 04分 10秒  (7450.008秒)");
    EXPECT_EQ(RecordLines(table, bests), expected);
    EXPECT_EQ(RecordLines(table, {}), first13);
}

}  // namespace
}  // namespace wexal
