// The check of a run's digits: the SHA-256 wrapper, the table of correct
// digests against MPFR's digits, the in-memory layout, and runs whose digits
// are made wrong on purpose.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/DigitDigests.h"
#include "core/MillisecondRecords.h"
#include "core/core.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using detail::CorrectPiDatDigest;
using detail::Sha256;
using test::Event;
using test::Listing;
using test::ReadFileBytes;
using test::RecordingSink;
using test::ScopedWorkDir;
using test::SlowTests;
using test::WriteFileBytes;

constexpr const char* kDigitsWarning = "計算結果が正しくありません。";

MemoryStatus PlentyOfMemory() {
    return {uint64_t{8} << 30, uint64_t{4} << 30};
}

std::string HexOf(const std::string& text) {
    Sha256 hash;
    hash.Update(text);
    return hash.HexDigest();
}

// The published test vectors of SHA-256, and the same digest from pieces.
TEST(Sha256Test, KnownDigestsWholeAndInPieces) {
    EXPECT_EQ(HexOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(HexOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string message = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string expected = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
    EXPECT_EQ(HexOf(message), expected);
    for (size_t cut : {size_t{0}, size_t{1}, size_t{17}, message.size()}) {
        Sha256 hash;
        hash.Update(message.substr(0, cut));
        hash.Update(message.substr(cut));
        EXPECT_EQ(hash.HexDigest(), expected) << cut;
        // The hash starts afresh after a digest.
        hash.Update("abc");
        EXPECT_EQ(hash.HexDigest(),
                  "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    }
}

// The table's digests against pi.dat made from MPFR's digits by counting.
// Settings 8..14 take minutes and gigabytes: only with WEXAL_SLOW_TESTS=1.
// Rows 15 to 17 (half an hour and more of MPFR) are not made here: they
// come from the reference programs of bench/peer (for 15 and 16 two
// independent ones that agreed; for 17 Arb, whose first 2^30 digits give
// rows 0..16).
class DigestTableTest : public ::testing::TestWithParam<int> {};

TEST_P(DigestTableTest, MatchesPiDatFromMpfrDigits) {
    const int setting = GetParam();
    if (setting >= 8 && !SlowTests()) {
        GTEST_SKIP() << "setting " << setting << " is checked with WEXAL_SLOW_TESTS=1";
    }
    const std::string piDat = test::ExpectedPiDat(test::PiDigits(SettingDecimalDigits(setting)));
    EXPECT_EQ(HexOf(piDat), CorrectPiDatDigest(setting));
}

INSTANTIATE_TEST_SUITE_P(Settings, DigestTableTest, ::testing::Range(0, 15));

// Every row is a SHA-256 in lowercase hexadecimal, each setting's its own.
TEST(DigestTableTest, RowsAreDistinctDigests) {
    for (int setting = 0; setting < kSettingCount; ++setting) {
        SCOPED_TRACE(setting);
        const std::string& row = CorrectPiDatDigest(setting);
        EXPECT_EQ(row.size(), 64u);
        EXPECT_EQ(row.find_first_not_of("0123456789abcdef"), std::string::npos) << row;
        for (int other = 0; other < setting; ++other)
            EXPECT_NE(row, CorrectPiDatDigest(other)) << other;
    }
}

// Whole runs of settings 13 and 14, the first beyond kiroku.dat's 13 lines:
// pi.dat byte for byte against the table (whose rows DigestTableTest checks
// against MPFR's digits), the run's time entered into kiroku.json alone, and
// kiroku.dat left as it was. Minutes and several GB each: only with
// WEXAL_SLOW_TESTS=1.
class LongSettingRunTest : public ::testing::TestWithParam<int> {};

TEST_P(LongSettingRunTest, PiDatMatchesTheTableAndOnlyKirokuJsonRecordsIt) {
    const int setting = GetParam();
    if (!SlowTests()) {
        GTEST_SKIP() << "setting " << setting << " is run with WEXAL_SLOW_TESTS=1";
    }
    ScopedWorkDir dir;
    const std::string records =
        "900\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n"
        "-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n4000\r\n";
    WriteFileBytes("kiroku.dat", records);
    RecordingSink sink;
    const ComputeReport report = ComputePi({.setting = setting}, sink);
    ASSERT_TRUE(report.ok) << report.warning;
    EXPECT_TRUE(report.verified);
    EXPECT_EQ(HexOf(ReadFileBytes("pi.dat")), CorrectPiDatDigest(setting));
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), records);
    const MillisecondFileLoad load = ReadMillisecondFile();
    ASSERT_EQ(load.bests.size(), 1u);
    EXPECT_EQ(load.bests[0].setting, setting);
    EXPECT_EQ(load.bests[0].digits, SettingDecimalDigits(setting));
    EXPECT_EQ(load.bests[0].milliseconds, report.milliseconds.value_or(-1));
    const std::vector<std::string> lines = sink.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "円周率を" + std::to_string(SettingDecimalDigits(setting)) +
                            "桁まで計算します。" + std::to_string(setting + 11) +
                            "回のル－プとなります。");
    // The memory line shows the real total, in MB as the line rounds it.
    const int64_t shownMb = (SettingMemoryNeeded(setting) / 1024 + 1) / 1024 + 1;
    EXPECT_TRUE(lines[1].ends_with("使用メモリ=" + std::to_string(shownMb) + "MB")) << lines[1];
}

INSTANTIATE_TEST_SUITE_P(Settings, LongSettingRunTest, ::testing::Values(13, 14));

// The in-memory layout gives the bytes of pi.dat, also across the pieces in
// which it hands them over (setting 6's text is longer than one piece).
TEST(LayOutDigitTextTest, BytesOfPiDat) {
    for (int setting : {0, 6}) {
        SCOPED_TRACE(setting);
        const std::string digits = test::PiDigits(SettingDecimalDigits(setting));
        const std::string expected = test::ExpectedPiDat(digits);
        for (const std::string& text : {"3." + digits + "e0", "3." + digits}) {
            std::string laidOut;
            size_t pieces = 0;
            LayOutDigitText(text, [&](std::string_view bytes) {
                laidOut.append(bytes);
                ++pieces;
            });
            EXPECT_TRUE(laidOut == expected);
            EXPECT_EQ(pieces, setting == 0 ? 1u : 2u);
        }
    }
}

// Files of an earlier run, which a run with wrong digits leaves as they were.
struct EarlierFiles {
    EarlierFiles() {
        WriteFileBytes("pi.dat", piDat);
        WriteFileBytes("pi.log", log);
        WriteFileBytes("kiroku.dat", records);
    }
    const std::string piDat = "3.\r\n\r\n1415926535 8979323846\r\n";
    const std::string log =
        "   16384桁を 0時間 00分 09秒で計算しました。日時 Tue Dec 14 09:05:03 1999\r\n";
    const std::string records = test::AllUnsetRecordFile();
};

struct CorruptionCase {
    const char* name;
    // Changes the decimal text "3.", 16384 digits, "e0".
    void (*corrupt)(char* text);
};

void PrintTo(const CorruptionCase& c, std::ostream* os) {
    *os << c.name;
}

// A digit one off, at either end, or a text cut short.
const CorruptionCase kCorruptions[] = {
    {"FirstDigit", [](char* text) { text[2] = text[2] == '9' ? '8' : char(text[2] + 1); }},
    {"LastDigit", [](char* text) { text[2 + 16383] = text[2 + 16383] == '0' ? '1' : '0'; }},
    {"SwappedDigits", [](char* text) { std::swap(text[5000], text[5001]); }},
    {"CutShort", [](char* text) { text[2 + 16000] = '\0'; }},
};

class WrongDigitsTest : public ::testing::TestWithParam<CorruptionCase> {};

// The run warns, keeps the previous pi.dat, writes no log line and no
// record, and leaves no file of its own behind.
TEST_P(WrongDigitsTest, ComputeKeepsEveryFile) {
    ScopedWorkDir dir;
    EarlierFiles earlier;
    ComputeHooks hooks;
    hooks.alterText = GetParam().corrupt;
    RecordingSink sink;
    ComputeReport report;
    report = ComputePi({.setting = 0, .hooks = hooks, .memory = PlentyOfMemory}, sink);

    EXPECT_EQ(sink.Messages(), std::vector<std::string>{std::string("Warn: ") + kDigitsWarning});
    const std::vector<std::string> lines = sink.Lines();
    ASSERT_EQ(lines.size(), 3u + 1 + 11);
    EXPECT_TRUE(
        test::MatchesShape(lines.back(), "~~~#時間 ##分 ##秒  11回目のル－プを終了しました。"));
    EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "pi.dat", "pi.log"}));
    EXPECT_EQ(ReadFileBytes("pi.dat"), earlier.piDat);
    EXPECT_EQ(ReadFileBytes("pi.log"), earlier.log);
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), earlier.records);

    EXPECT_FALSE(report.ok);
    EXPECT_FALSE(report.verified);
    EXPECT_EQ(report.failedCheck, Check::kDigits);
    EXPECT_EQ(report.warning, kDigitsWarning);
    EXPECT_EQ(report.sha256.size(), 64u);
    EXPECT_NE(report.sha256, CorrectPiDatDigest(0));
    EXPECT_TRUE(report.files.empty());
}

// The same text checked in memory: the same verdict, no file at all.
TEST_P(WrongDigitsTest, InMemoryRunFailsTheDigitCheck) {
    ScopedWorkDir dir;
    ComputeHooks hooks;
    hooks.alterText = GetParam().corrupt;
    RecordingSink sink;
    ComputeReport report = ComputePi(
        {.setting = 0, .hooks = hooks, .memory = PlentyOfMemory, .mode = RunMode::kInMemory}, sink);
    EXPECT_EQ(sink.Messages(), std::vector<std::string>{std::string("Warn: ") + kDigitsWarning});
    EXPECT_FALSE(report.ok);
    EXPECT_FALSE(report.verified);
    EXPECT_EQ(report.failedCheck, Check::kDigits);
    EXPECT_NE(report.sha256, CorrectPiDatDigest(0));
    EXPECT_TRUE(Listing().empty());
}

INSTANTIATE_TEST_SUITE_P(Corruptions, WrongDigitsTest, ::testing::ValuesIn(kCorruptions),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(InMemoryRunTest, VerifiedWithoutAnyFile) {
    ScopedWorkDir dir;
    RecordingSink sink;
    ComputeReport report =
        ComputePi({.setting = 1, .memory = PlentyOfMemory, .mode = RunMode::kInMemory}, sink);
    EXPECT_TRUE(report.ok);
    EXPECT_TRUE(report.verified);
    EXPECT_EQ(report.sha256, CorrectPiDatDigest(1));
    EXPECT_EQ(report.setting, 1);
    EXPECT_EQ(report.digits, 32768);
    EXPECT_EQ(report.iterationMilliseconds.size(), 12u);
    ASSERT_TRUE(report.milliseconds);
    EXPECT_GE(*report.milliseconds, report.iterationMilliseconds.back());
    EXPECT_TRUE(sink.Messages().empty());
    EXPECT_TRUE(report.files.empty());
    EXPECT_TRUE(Listing().empty());
}

// A stop request ends the run after the iteration in which it came, without
// a warning.
TEST(InMemoryRunTest, StopsAfterTheIterationOfTheRequest) {
    ScopedWorkDir dir;
    std::atomic<int> stop{0};
    ComputeHooks hooks;
    hooks.afterIteration = [&stop](int iteration, int, BigWord*, BigWord*) {
        if (iteration == 3) stop = 1;
    };
    RecordingSink sink;
    ComputeReport report = ComputePi({.setting = 0,
                                      .hooks = hooks,
                                      .memory = PlentyOfMemory,
                                      .stop = &stop,
                                      .mode = RunMode::kInMemory},
                                     sink);
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(report.failedCheck, Check::kStopped);
    EXPECT_EQ(report.iterationMilliseconds.size(), 3u);
    EXPECT_FALSE(report.milliseconds);
    EXPECT_TRUE(sink.Messages().empty());
    EXPECT_EQ(sink.Lines().size(), 3u + 1 + 3);
}

}  // namespace
}  // namespace wexal
