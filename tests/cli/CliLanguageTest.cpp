// The language of wexal-cli's texts: English under an English locale or
// LANGUAGE, the original Japanese bytes otherwise, while the files it
// writes stay the same in every locale.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/Cp932Text.h"
#include "core/core.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/CliRun.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/core/TroubleDir.h"
#include "tests/support/TestSupport.h"

namespace wexal::clitest {
namespace {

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
    ASSERT_EQ(lines.size(), 20u) << o.out;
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
    EXPECT_TRUE(test::MatchesShape(lines[19], "wexal " WEXAL_VERSION
                                              ": 16,384 digits in +.### s (wall +.### s), "
                                              "verified (sha256 *), + thread*, *, * (+ CPUs, "
                                              "+.# GiB)"))
        << lines[19];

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
    // The thirteen of kiroku.dat, then setting 14 from kiroku.json alone.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[6], "  1M digits   0 h 00 min 00 s  (0.312 s, 2026-12-16 11:00, 1 thread, avx512)");
    EXPECT_EQ(lines[13], "256M digits   0 h 01 min 39 s  (99.000 s, 64 threads)");

    std::filesystem::create_directory("pi.dat");
    Outcome o = RunCli({"compute", "0", "--json"}, "", kEnglish);
    EXPECT_EQ(o.status, 1);
    nlohmann::json error = ParseDocument(o.out)["error"];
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

}  // namespace
}  // namespace wexal::clitest
