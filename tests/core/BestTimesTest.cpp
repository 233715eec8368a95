/*
 * Checks how the table of best times is read from kiroku.dat, written back and updated after a
 * run. Small helpers build the file's bytes and the expected table from one list of thirteen
 * numbers, and the parameterized tests run a table of cases over them. Each test works on real
 * files under a ScopedWorkDir and compares exact bytes and the directory listing as well as the
 * table, so an unwanted rewrite or a leftover file fails too. An entry of -1 means that no time is
 * set.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/core/CoreFiles.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using test::ReadFileBytes;
using test::ScopedWorkDir;
using test::WriteFileBytes;

// Entries past the end of the list stay at -1, so Table({}) is the wholly unset table and
// Table({5, 10}) has just two times. The list must not be longer than the table.
BestTimeTable Table(std::vector<int32_t> values) {
    BestTimeTable table;
    table.fill(-1);
    for (size_t k = 0; k < values.size(); ++k)
        table[k] = values[k];
    return table;
}

// The values all differ, so a number read into the wrong entry shows up as an unequal table.
const std::vector<int32_t> kThirteen = {5,   10,   21,   44,   90,    185,  400,
                                        850, 1800, 3900, 8000, 17000, 35000};

// The numbers joined with `separator` after each, or without one after the
// last when `finalSeparator` is false.
std::string Join(const std::vector<std::string>& items, const std::string& separator,
                 bool finalSeparator = true) {
    std::string text;
    for (size_t k = 0; k < items.size(); ++k) {
        text += items[k];
        if (finalSeparator || k + 1 < items.size()) text += separator;
    }
    return text;
}

// Takes the first `count` numbers, which lets a case cut the file short; `count` must not exceed
// the size of the list.
std::vector<std::string> Texts(const std::vector<int32_t>& values, size_t count = 13) {
    std::vector<std::string> texts;
    for (size_t k = 0; k < count; ++k)
        texts.push_back(std::to_string(values[k]));
    return texts;
}

// Works on its own copy, so every case in LoadCases starts again from the same thirteen texts.
std::vector<std::string> WithEntry(std::vector<std::string> texts, size_t k, std::string text) {
    texts[k] = std::move(text);
    return texts;
}

struct LoadCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::optional<std::string> file;  // nullopt: no kiroku.dat
    BestTimeTable expected;
    bool reset;         // the file is rewritten as 13 lines of -1
    // Goes with `reset`: set where numbers would be lost by the rewrite, not for an empty or blank
    // file.
    bool kept = false;  // its old bytes are kept in kiroku.dat.bak first
};

// GoogleTest finds this overload by argument type and prints the name in place of the object's raw
// bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadBestTimesTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadBestTimesTest, ReadsTheFile) {
    const LoadCase& c = GetParam();
    ScopedWorkDir dir;
    if (c.file) WriteFileBytes("kiroku.dat", *c.file);
    // Starts out false, so the check below shows that the load itself set it, which it must do
    // even when the file needs no rewrite.
    bool saved = false;
    EXPECT_EQ(test::LoadBestTimes(&saved), c.expected);
    EXPECT_TRUE(saved);
    // A case without a file must have `reset` set, since the other branch dereferences the
    // optional.
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), c.reset ? test::AllUnsetRecordFile() : *c.file);
    if (c.kept) {
        EXPECT_EQ(ReadFileBytes("kiroku.dat.bak"), *c.file);
        EXPECT_EQ(test::Listing(), (std::set<std::string>{"kiroku.dat", "kiroku.dat.bak"}));
    } else {
        // No backup may appear here, even after a reset of a missing or blank file.
        EXPECT_EQ(test::Listing(), std::set<std::string>{"kiroku.dat"});
    }
}

// The cases turn on how reading ends. Meeting the end of the file within the first twelve numbers
// resets it, while a number that is out of range or cannot be read costs only entries and leaves
// the bytes alone. The largest time accepted is 35999999; 36000000 reads as unset.
std::vector<LoadCase> LoadCases() {
    const std::vector<std::string> all = Texts(kThirteen);
    const std::vector<std::string> twelve = Texts(kThirteen, 12);
    const BestTimeTable given = Table(kThirteen);
    BestTimeTable twelveRead = given;
    twelveRead[12] = -1;
    BestTimeTable fifthUnset = given;
    // Index 4 is the fifth entry, 90 in kThirteen, which the Fifth... cases replace with a bad
    // text.
    fifthUnset[4] = -1;
    // The x is never consumed, so every later read fails on it and the thirteen numbers behind it
    // are not reached.
    BestTimeTable firstTwoOnly = Table({5, 10});
    const BestTimeTable unset = Table({});
    return {
        {"Missing", std::nullopt, unset, true},
        {"Empty", "", unset, true},
        {"OnlyWhiteSpace", " \r\n\r\n\t", unset, true},
        {"FiveNumbers", Join(Texts(kThirteen, 5), "\r\n"), unset, true, true},
        {"ElevenNumbers", Join(Texts(kThirteen, 11), "\r\n"), unset, true, true},
        // The twelfth number meets the end of the file: stopped at 11.
        {"TwelveNumbersNoFinalLineEnd", Join(twelve, "\r\n", false), unset, true, true},
        // The thirteenth read finds no number: the entry is unset, the file kept.
        {"TwelveNumbers", Join(twelve, "\r\n"), twelveRead, false},
        {"TwelveNumbersAndASign", Join(twelve, "\r\n") + "-", twelveRead, false},
        {"ThirteenCrLf", Join(all, "\r\n"), given, false},
        {"ThirteenNoFinalLineEnd", Join(all, "\r\n", false), given, false},
        {"ThirteenLf", Join(all, "\n"), given, false},
        {"ThirteenBlanksAndTabs", " " + Join(all, " \t ") + "\r\n\r\n", given, false},
        {"MoreThanThirteen", Join(all, "\r\n") + "77\r\n88\r\n", given, false},
        {"PlusSigns", Join(WithEntry(all, 4, "+90"), "\r\n"), given, false},
        {"FifthOutOfRange", Join(WithEntry(all, 4, "40000000"), "\r\n"), fifthUnset, false},
        {"FifthJustAboveRange", Join(WithEntry(all, 4, "36000000"), "\r\n"), fifthUnset, false},
        {"FifthBelowMinusOne", Join(WithEntry(all, 4, "-2"), "\r\n"), fifthUnset, false},
        {"FifthMinusOne", Join(WithEntry(all, 4, "-1"), "\r\n"), fifthUnset, false},
        {"LongestTime", Join(WithEntry(all, 4, "35999999"), "\r\n"),
         Table({5, 10, 21, 44, 35999999, 185, 400, 850, 1800, 3900, 8000, 17000, 35000}), false},
        // 2^32 + 90 would read as 90 if it wrapped around in 32 bits.
        {"FifthWrapsIn32Bits", Join(WithEntry(all, 4, "4294967386"), "\r\n"), fifthUnset, false},
        {"FifthHuge", Join(WithEntry(all, 4, std::string(40, '9')), "\r\n"), fifthUnset, false},
        {"FifthHugeNegative", Join(WithEntry(all, 4, "-" + std::string(40, '9')), "\r\n"),
         fifthUnset, false},
        // No read finds a number and none meets the end: all unset, file kept.
        {"StartsWithText", "abc\r\n" + Join(all, "\r\n"), unset, false},
        // The sign is taken, the read fails at the line end; the next read
        // goes on after it.
        {"StartsWithLoneSign", "-\r\n" + Join(all, "\r\n"),
         Table({-1, 5, 10, 21, 44, 90, 185, 400, 850, 1800, 3900, 8000, 17000}), false},
        {"TextAfterTwoNumbers", "5\r\n10\r\nx\r\n" + Join(all, "\r\n"), firstTwoOnly, false},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadBestTimesTest, ::testing::ValuesIn(LoadCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SaveBestTimesTest, WritesThirteenCrLfLines) {
    ScopedWorkDir dir;
    // The old content is longer than the 66 bytes to be written, so a save that did not truncate
    // would leave nines at the end.
    WriteFileBytes("kiroku.dat", std::string(500, '9'));
    ASSERT_TRUE(SaveBestTimes(Table(kThirteen)));
    EXPECT_EQ(ReadFileBytes("kiroku.dat"),
              "5\r\n10\r\n21\r\n44\r\n90\r\n185\r\n400\r\n850\r\n1800\r\n3900\r\n8000\r\n"
              "17000\r\n35000\r\n");
    EXPECT_EQ(test::Listing(), std::set<std::string>{"kiroku.dat"});
}

struct RecordCase {
    int32_t entry;  // entry 3 before the run
    int elapsed;    // the run's time
    // True when the entry is -1 or the elapsed time is strictly smaller; an equal time changes
    // nothing.
    bool replaced;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << "entry " << c.entry << ", elapsed " << c.elapsed;
}

class RecordBestTimeTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordBestTimeTest, ReplacesOnlyABetterTime) {
    const RecordCase& c = GetParam();
    ScopedWorkDir dir;
    std::vector<int32_t> values = kThirteen;
    values[3] = c.entry;
    // LF line ends: a rewrite is seen in the bytes even when the values match.
    const std::string before = Join(Texts(values), "\n");
    WriteFileBytes("kiroku.dat", before);
    BestTimeTable table = test::LoadBestTimes();
    // Confirms the starting point, including that a -1 in the file comes back as an unset entry.
    ASSERT_EQ(table, Table(values));

    // True means no failure, not a new record: it is also expected when the old time stands.
    EXPECT_TRUE(RecordBestTime(table, 3, c.elapsed));
    if (c.replaced) values[3] = c.elapsed;
    EXPECT_EQ(table, Table(values));
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), c.replaced ? Join(Texts(values), "\r\n") : before);
    // Loading again shows that the file and the table in memory still agree.
    EXPECT_EQ(test::LoadBestTimes(), Table(values));
    EXPECT_EQ(test::Listing(), std::set<std::string>{"kiroku.dat"});
}

// 100 against 100 and 101 against 100 pin the comparison at its edge. A time of 0 is valid and
// must not be taken for unset, and -1 must not win as the smaller number.
INSTANTIATE_TEST_SUITE_P(Cases, RecordBestTimeTest,
                         ::testing::Values(RecordCase{100, 100, false}, RecordCase{99, 100, false},
                                           RecordCase{101, 100, true}, RecordCase{-1, 100, true},
                                           RecordCase{-1, 0, true}, RecordCase{1, 0, true}));

TEST(RecordBestTimeTest, RejectsASettingOutOfRange) {
    ScopedWorkDir dir;
    BestTimeTable table = Table({});
    // The nearest values outside the valid settings 0 to 12.
    for (int setting : {-1, 13})
        EXPECT_FALSE(RecordBestTime(table, setting, 5));
    EXPECT_EQ(table, Table({}));
    // A refused setting must not create kiroku.dat either.
    EXPECT_TRUE(test::Listing().empty());
}

}  // namespace
}  // namespace wexal
