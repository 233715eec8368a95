// wexal-cli compute --digits, --output and --format: the first N digits of
// a checked setting, written to pi.dat, a chosen file or standard output,
// in pi.dat's layout or on one line. The digits come from MPFR.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/ResultLine.h"
#include "core/core.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/CliRun.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreFiles.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/support/TestSupport.h"

namespace wexal::clitest {
namespace {

// Where a case asks the digits to go.
enum class Target { kPiDat, kFileGrouped, kFilePlain, kStdoutPlain, kStdoutGrouped };

struct DigitsCase {
    int digits;
    Target target;
};

void PrintTo(const DigitsCase& c, std::ostream* os) {
    *os << c.digits << " digits to target " << static_cast<int>(c.target);
}

// The pi.log line's digit field, as the log writes it ("%8d").
std::string LogDigitField(int digits) {
    char field[16];
    std::snprintf(field, sizeof field, "%8d", digits);
    return field;
}

class DigitsOutputTest : public ::testing::TestWithParam<DigitsCase> {};

// The bytes are exactly MPFR's first N digits in the layout asked for; the
// run logs N digits, enters no record, and leaves no other file. On
// standard output the digits are all there is; the progress lines go to
// standard error.
TEST_P(DigitsOutputTest, FirstDigitsOfPi) {
    const DigitsCase& c = GetParam();
    ScopedWorkDir dir;
    std::vector<std::string> args = {"compute", "--digits", std::to_string(c.digits)};
    switch (c.target) {
        case Target::kPiDat:
            break;
        case Target::kFileGrouped:
            args.insert(args.end(), {"--output", "digits.txt"});
            break;
        case Target::kFilePlain:
            args.insert(args.end(), {"--output=digits.txt", "--format=plain"});
            break;
        case Target::kStdoutPlain:
            args.insert(args.end(), {"--output", "-", "--format", "plain"});
            break;
        case Target::kStdoutGrouped:
            args.insert(args.end(), {"--output", "-"});
            break;
    }
    const Outcome o = RunCli(args);
    ASSERT_EQ(o.status, 0) << o.err;

    const std::string digits = test::PiDigits(c.digits);
    const std::string grouped = test::ExpectedPiDat(digits);
    const std::string plain = "3." + digits + "\n";
    std::set<std::string> files = {"kiroku.dat", "pi.log"};
    switch (c.target) {
        case Target::kPiDat:
            EXPECT_TRUE(ReadFileBytes("pi.dat") == grouped);
            files.insert("pi.dat");
            break;
        case Target::kFileGrouped:
            EXPECT_TRUE(ReadFileBytes("digits.txt") == grouped);
            files.insert("digits.txt");
            break;
        case Target::kFilePlain:
            EXPECT_TRUE(ReadFileBytes("digits.txt") == plain);
            files.insert("digits.txt");
            break;
        case Target::kStdoutPlain:
            EXPECT_TRUE(o.out == plain) << o.out.substr(0, 80);
            break;
        case Target::kStdoutGrouped:
            EXPECT_TRUE(o.out == grouped) << o.out.substr(0, 80);
            break;
    }
    const bool toStdout = c.target == Target::kStdoutPlain || c.target == Target::kStdoutGrouped;
    // The progress lines, where they belong: the header, the loops, the two
    // lines of the file phase, the box's text, the computing time and the
    // result line.
    const std::vector<std::string> lines = SplitLines(toStdout ? o.err : o.out);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0].rfind("円周率を", 0), 0u) << lines[0];
    const std::string written = lines[lines.size() - 5];
    EXPECT_TRUE(test::MatchesShape(lines.back(), ResultLineShape(GroupedCount(c.digits))))
        << lines.back();
    const std::string where = toStdout ? "計算結果を標準出力に出力しました。"
                              : c.target == Target::kPiDat ? "計算結果をpi.datに出力しました。"
                                                           : "計算結果をdigits.txtに出力しました。";
    EXPECT_NE(written.find(where), std::string::npos) << written;
    if (!toStdout) {
        EXPECT_EQ(o.err, "");
    }

    // Standard output makes a filter, which leaves no file behind.
    if (toStdout) {
        EXPECT_TRUE(Listing().empty());
        return;
    }
    EXPECT_EQ(ReadFileBytes("pi.log").substr(0, 8), LogDigitField(c.digits));
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), test::AllUnsetRecordFile());
    EXPECT_EQ(Listing(), files);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, DigitsOutputTest,
    ::testing::Values(
        // Every count to pi.dat and to standard output on one line: one
        // digit, a group less one, a whole group, one more, a million less
        // one (the first count of setting 6), a million, and setting 0's
        // exact length.
        DigitsCase{1, Target::kPiDat}, DigitsCase{9, Target::kPiDat},
        DigitsCase{10, Target::kPiDat}, DigitsCase{11, Target::kPiDat},
        DigitsCase{999999, Target::kPiDat}, DigitsCase{1000000, Target::kPiDat},
        DigitsCase{16384, Target::kPiDat}, DigitsCase{1, Target::kStdoutPlain},
        DigitsCase{9, Target::kStdoutPlain}, DigitsCase{10, Target::kStdoutPlain},
        DigitsCase{11, Target::kStdoutPlain}, DigitsCase{999999, Target::kStdoutPlain},
        DigitsCase{1000000, Target::kStdoutPlain}, DigitsCase{16384, Target::kStdoutPlain},
        // The other targets and layouts, at a line's end, a block's end and
        // a count that ends inside a group.
        DigitsCase{100, Target::kFileGrouped}, DigitsCase{1000, Target::kFileGrouped},
        DigitsCase{16384, Target::kFilePlain}, DigitsCase{1000, Target::kStdoutGrouped},
        DigitsCase{12345, Target::kStdoutGrouped}));

// A whole setting to another file still counts as a run of that setting:
// it logs the setting's digits and enters its record. To standard output it
// is a filter: no log line, no record, no lock, no file at all, also in a
// directory that cannot be written.
TEST(DigitsOutputFileTest, WholeSettingElsewhereIsARecord) {
    ScopedWorkDir dir;
    const Outcome o = RunCli({"compute", "0", "--output", "digits.txt", "--format", "plain"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(ReadFileBytes("digits.txt") == "3." + test::PiDigits(16384) + "\n");
    EXPECT_EQ(ReadFileBytes("pi.log").substr(0, 8), LogDigitField(16384));
    EXPECT_GE(test::LoadBestTimes()[0], 0);
    EXPECT_EQ(Listing(),
              (std::set<std::string>{"digits.txt", "kiroku.dat", "kiroku.json", "pi.log"}));
}

TEST(DigitsOutputFileTest, StandardOutputIsAFilterWithoutFiles) {
    ScopedWorkDir dir;
    const Outcome o = RunCli({"compute", "0", "--output", "-", "--format", "plain"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(o.out == "3." + test::PiDigits(16384) + "\n");
    EXPECT_TRUE(Listing().empty());

    // A working directory that is gone takes no file, even from root.
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::create_directory("gone");
    std::filesystem::current_path("gone");
    std::filesystem::remove(home / "gone");
    const Outcome gone =
        RunCli({"compute", "--digits", "20", "--output", "-", "--format", "plain"});
    std::filesystem::current_path(home);
    EXPECT_EQ(gone.status, 0) << gone.err;
    EXPECT_EQ(gone.out, "3.14159265358979323846\n");
    // The same run into pi.dat cannot start there.
    std::filesystem::create_directory("gone");
    std::filesystem::current_path("gone");
    std::filesystem::remove(home / "gone");
    const Outcome files = RunCli({"compute", "--digits", "20"});
    std::filesystem::current_path(home);
    EXPECT_EQ(files.status, 1) << files.err;
}

// --output takes pi.dat's care: a link under the name is replaced, not
// followed; a directory, a FIFO or a device under the name is refused with
// the reason before anything is computed; the file of the other name is
// never touched.
TEST(DigitsOutputFileTest, OutputFileIsReplacedNotFollowed) {
    ScopedWorkDir dir;
    WriteFileBytes("target.txt", "keep me\n");
    std::filesystem::create_symlink("target.txt", "out.txt");
    Outcome o = RunCli({"compute", "--digits", "20", "--output", "out.txt"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_FALSE(std::filesystem::is_symlink("out.txt"));
    EXPECT_TRUE(ReadFileBytes("out.txt") == test::ExpectedPiDat(test::PiDigits(20)));
    EXPECT_EQ(ReadFileBytes("target.txt"), "keep me\n");

    struct Refused {
        const char* name;
        const char* reason;
    };
    std::filesystem::create_directory("folder");
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    for (const Refused& r :
         {Refused{"folder", "Is a directory"}, Refused{"fifo", "a FIFO, not a regular file"},
          Refused{"/dev/null", "a character device, not a regular file"}}) {
        SCOPED_TRACE(r.name);
        o = RunCli({"compute", "--digits", "20", "--output", r.name});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, std::string("出力ファイルに書き込めませんでした。 (") + r.reason + ")\n");
    }
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode));
}

// The command lines that --digits, --output and --format refuse, each with
// its one line and status 2, computing nothing.
TEST(DigitsOutputFileTest, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    const Case cases[] = {
        {{"compute", "--digits", "0"}, "'0' is not a digit count (1..2147483648)"},
        {{"compute", "--digits", "2147483649"},
         "'2147483649' is not a digit count (1..2147483648)"},
        {{"stress", "--digits", "2147483649"}, "'2147483649' is not a digit count (1..2147483648)"},
        {{"compute", "--digits", "1e6"}, "'1e6' is not a digit count (1..2147483648)"},
        {{"compute", "3", "--digits", "5"}, "compute takes either SETTING or --digits"},
        {{"records", "--digits", "5"}, "--digits belongs to compute and stress"},
        {{"stress", "3", "--output", "x"}, "--output belongs to compute"},
        {{"compute", "3", "--format", "plain"}, "--format needs --output"},
        {{"compute", "3", "--output", "x", "--format", "lines"},
         "'lines' is not a layout (grouped or plain)"},
        {{"compute", "3", "--output", ""}, "--output needs a file name, or '-'"},
        {{"compute", "3", "--output", "-", "--json"},
         "--json and --output - both write to standard output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        ScopedWorkDir dir;
        const Outcome o = RunCli(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "wexal-cli: " + c.problem + "; try 'wexal-cli --help'\n");
        EXPECT_TRUE(Listing().empty());
    }
}

// stress --digits runs the smallest setting that holds the count; the JSON
// document of compute --digits names the digits written beside the
// setting's.
TEST(DigitsOutputFileTest, StressAndDocument) {
    ScopedWorkDir dir;
    Outcome o = RunCli({"stress", "--digits", "20000", "--loops", "1", "--json"});
    ASSERT_EQ(o.status, 0) << o.err;
    nlohmann::json json = ParseDocument(o.out);
    EXPECT_EQ(json["setting"], 1);
    EXPECT_EQ(json["digits"], 32768);

    o = RunCli({"compute", "--digits", "20000", "--json"});
    ASSERT_EQ(o.status, 0) << o.err;
    json = ParseDocument(o.out);
    EXPECT_EQ(json["setting"], 1);
    EXPECT_EQ(json["digits"], 32768);
    EXPECT_EQ(json["digits_written"], 20000);
    EXPECT_EQ(json["verified"], true);
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(20000)));
}

}  // namespace
}  // namespace wexal::clitest
