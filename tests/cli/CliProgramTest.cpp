// The wexal-cli program as a user runs it: its commands and their operands,
// the options, --help and --version, usage errors and exit statuses, the
// directory it works in, the thread count and the kernel level.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/CliRun.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreFiles.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/support/TestSupport.h"

namespace wexal::clitest {
namespace {

// Starts wexal-cli through RunCli and checks the Outcome it gives back: exit status, standard
// output and standard error. Most tests first open a ScopedWorkDir, so the program's files land in
// a directory of their own, and Listing() then shows what a run left there. Texts that vary from
// run to run, such as times, are compared by MatchesShape, the rest byte for byte. A
// ScopedEnvironment must be alive while RunCli is called for the program to see its variable.
// Tests that need a certain set of CPUs give RunCli a callback that narrows the affinity mask
// before the program computes.
class ComputeFormsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ComputeFormsTest, ComputesSettingZeroIntoTheCurrentDirectory) {
    ScopedWorkDir dir;
    Outcome o = RunCli({"compute", GetParam()});
    ExpectSettingZeroRun(o);
    EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "kiroku.json", "pi.dat", "pi.log"}));
    // Compared inside EXPECT_TRUE, so a mismatch reports just false and does not print two texts
    // of 16384 digits.
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
    BestTimeTable table = test::LoadBestTimes();
    // In the table -1 stands for a setting without a time. 0 is a valid record, because a run of
    // less than a second is cut to 0 whole seconds.
    EXPECT_GE(table[0], 0);
}

// Four spellings of one setting: its number, its digit count, and the count in K, where 16 × 1024
// = 16384, with the letter in either case.
INSTANTIATE_TEST_SUITE_P(Forms, ComputeFormsTest, ::testing::Values("0", "16384", "16K", "16k"));

// 32k is 32 × 1024 = 32768 digits, which is setting 1. The closing lines are counted from the end
// of the output, so the test does not depend on how many progress lines come before them.
TEST(CliProgramTest, SettingOneByItsDigitCount) {
    ScopedWorkDir dir;
    Outcome o = RunCli({"compute", "32k"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "円周率を32768桁まで計算します。12回のル－プとなります。");
    // Keeps the unsigned lines.size() - 3 below from wrapping round when the output is too short.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "計算が終了しました。");
    EXPECT_TRUE(test::MatchesShape(lines[lines.size() - 2], kComputingTime)) << lines.back();
    EXPECT_TRUE(test::MatchesShape(lines.back(), ResultLineShape("32,768"))) << lines.back();
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(32768)));
}

// A warning goes to standard error and makes the exit status 1.
TEST(CliProgramTest, WarningOnStandardErrorAndStatusOne) {
    ScopedWorkDir dir;
    // A directory of that name makes opening pi.dat for writing fail for every user. Permission
    // bits would not do, since root passes over them.
    std::filesystem::create_directory("pi.dat");
    Outcome o = RunCli({"compute", "0"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "pi.datに書き込めませんでした。 (Is a directory)\n");
    std::vector<std::string> lines = SplitLines(o.out);
    // Three opening lines, one for the initial values and one for each of the 11 loops. A
    // successful run has 20 lines; the five about the written file, the check, the end, the
    // computing time and the result are absent here.
    ASSERT_EQ(lines.size(), 3u + 1 + 11);
    EXPECT_EQ(lines[0], "円周率を16384桁まで計算します。11回のル－プとなります。");
    // The run was computed to the end, yet without its pi.dat it sets no record: every entry is
    // still unset.
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), test::AllUnsetRecordFile());
    EXPECT_TRUE(std::filesystem::is_directory("pi.dat"));
}

// A type of its own around the vector, so that GoogleTest finds the PrintTo below through
// argument-dependent lookup.
struct UsageCase {
    std::vector<std::string> args;
};

// Shows a failing case as a command line. The quotes keep the arguments apart even when one
// contains blanks.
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
    // The first line feed must also be the last character. The shape check above is needed beside
    // it: with no text at all, find gives npos and size() - 1 wraps to the same value, so this
    // line alone would pass.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "more than one line";
    EXPECT_TRUE(Listing().empty());
}

// Several cases sit just outside a limit: 18 follows the last setting 17, 16383 is one digit short
// of setting 0, and 4G is the double of the largest count 2G. Commands are case-sensitive, unlike
// the K of a digit count. The CPU cycle excludes --cpu, --threads and --minutes, and takes either
// --loops or --minutes-per-cpu but not both; --minutes-per-cpu in turn needs --cpu-cycle. A unit
// such as the s of 0.001s belongs to --minutes-per-cpu, while --minutes takes a bare number.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrorTest,
    ::testing::Values(
        UsageCase{{}}, UsageCase{{"compute"}}, UsageCase{{"compute", "18"}},
        UsageCase{{"compute", "-1"}}, UsageCase{{"compute", "16383"}},
        UsageCase{{"compute", "16KB"}}, UsageCase{{"compute", "4G"}}, UsageCase{{"compute", ""}},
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
        UsageCase{{"compute", "0", "--bogus"}}, UsageCase{{"-C", "missing", "compute", "0"}},
        // --quiet, --cpu and the CPU cycle belong to their commands.
        UsageCase{{"records", "-q"}}, UsageCase{{"explain", "--quiet"}},
        UsageCase{{"records", "--cpu", "0"}}, UsageCase{{"compute", "0", "--cpu", "4096"}},
        UsageCase{{"compute", "0", "--cpu", "x"}}, UsageCase{{"compute", "0", "--cpu"}},
        UsageCase{{"compute", "0", "--cpu", "0", "-t", "2"}},
        UsageCase{{"compute", "0", "--cpu-cycle"}},
        UsageCase{{"stress", "0", "--minutes-per-cpu", "1"}},
        UsageCase{{"stress", "0", "--cpu-cycle", "--cpu", "0"}},
        UsageCase{{"stress", "0", "--cpu-cycle", "--minutes", "1"}},
        UsageCase{{"stress", "0", "--cpu-cycle", "-t", "2"}},
        UsageCase{{"stress", "0", "--cpu-cycle", "--loops", "1", "--minutes-per-cpu", "1"}},
        UsageCase{{"stress", "0", "--cpu-cycle", "--minutes-per-cpu", "0s"}},
        UsageCase{{"stress", "0", "--minutes", "1m"}}));

// --cpu N runs one thread bound to CPU N; its document says so.
TEST(CliCpuTest, ComputeOnOneCpu) {
    ScopedWorkDir dir;
    // Taken from the CPUs this process may use. A fixed number such as 0 could lie outside the
    // mask in a container or under taskset.
    const std::string cpu = std::to_string(AllowedCpus().back());
    Outcome o = RunCli({"compute", "0", "--cpu", cpu, "--json"});
    ASSERT_EQ(o.status, 0) << o.err;
    const nlohmann::json json = ParseDocument(o.out);
    EXPECT_EQ(json["threads"], 1);
    EXPECT_EQ(json["bound_cpu"], std::stoi(cpu));
    // Both loops must be counted under the single entry of cpus, and the second one, loops[1],
    // must name the same CPU: the binding holds from loop to loop.
    o = RunCli({"stress", "0", "--cpu", cpu, "--loops", "2", "--json"});
    ASSERT_EQ(o.status, 0) << o.err;
    const nlohmann::json stress = ParseDocument(o.out);
    ASSERT_EQ(stress["cpus"].size(), 1u);
    EXPECT_EQ(stress["cpus"][0]["cpu"], std::stoi(cpu));
    EXPECT_EQ(stress["cpus"][0]["loops"], 2);
    EXPECT_EQ(stress["loops"][1]["cpu"], std::stoi(cpu));
    // Seconds for --minutes-per-cpu: one loop on each CPU of a narrow mask.
    o = RunCli({"stress", "0", "--cpu-cycle", "--minutes-per-cpu", "0.001s"}, "", {}, [] {
        // The first and the last allowed CPU keep the cycle at two loops however many CPUs the
        // machine has. With one allowed CPU both are the same, the mask holds just that one, and
        // the two searches below look for the same line.
        cpu_set_t two;
        CPU_ZERO(&two);
        const std::vector<int> cpus = AllowedCpus();
        CPU_SET(cpus.front(), &two);
        CPU_SET(cpus.back(), &two);
        ::sched_setaffinity(0, sizeof two, &two);
    });
    ASSERT_EQ(o.status, 0) << o.err;
    // One millisecond is over before the first loop ends, so each CPU gets exactly one loop. The
    // colon after the number matters: "cpu 1:" is not found in the line of cpu 11.
    EXPECT_NE(o.out.find("cpu " + std::to_string(AllowedCpus().front()) + ": loops 1, failures 0"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("cpu " + cpu + ": loops 1, failures 0"), std::string::npos) << o.out;
}

// -C names the directory the command works in, before or after the command;
// the current directory stays as it was.
TEST(CliDirectoryTest, CommandWorksInTheDirectory) {
    // The option before the command, between the command and its operand, and after both; short,
    // long with a separate value, and long with "=".
    const std::vector<std::vector<std::string>> forms = {{"-C", "sub", "compute", "0"},
                                                         {"compute", "--directory", "sub", "16K"},
                                                         {"compute", "0", "--directory=sub"}};
    for (const std::vector<std::string>& args : forms) {
        // The second argument differs in all three forms ("sub", "--directory", "0"), so it is
        // enough to tell which one failed.
        SCOPED_TRACE(args[1]);
        ScopedWorkDir dir;
        std::filesystem::create_directory("sub");
        Outcome o = RunCli(args);
        ExpectSettingZeroRun(o);
        // Listing() names the entries of the current directory and not those below sub, so a file
        // written to the wrong place would show up here.
        EXPECT_EQ(Listing(), std::set<std::string>{"sub"});
        EXPECT_TRUE(ReadFileBytes("sub/pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
        // One line of pi.log takes about 75 bytes in CP932, so 60 asks for a whole line without
        // fixing its text.
        EXPECT_GE(ReadFileBytes("sub/pi.log").size(), 60u);
    }
    ScopedWorkDir dir;
    std::filesystem::create_directory("sub");
    // A record that exists only in sub: if records read the current directory instead, setting 0
    // would show as not computed. There is no kiroku.json beside it, so the line ends after the
    // whole seconds. The 1.6万桁 below is 16384 digits in units of 10000, cut to one decimal.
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
            // compute and stress need a setting, while records takes no operand. Each command line
            // is thus correct but for its directory, and the message can only be about that.
            if (std::string(command) != "records") args.push_back("0");
            Outcome o = RunCli(args);
            EXPECT_EQ(o.status, 2) << command;
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, std::string("wexal-cli: cannot enter '") + c.directory +
                                 "': " + c.reason + "; try 'wexal-cli --help'\n");
            // The refused directory was not created either: "missing" would be listed beside
            // "plain".
            EXPECT_EQ(Listing(), std::set<std::string>{"plain"});
        }
    }
}

// A usage error quotes at most 40 characters of the argument, with control
// characters escaped.
TEST(CliProgramTest, UsageErrorQuotesTheArgumentSafely) {
    ScopedWorkDir dir;
    const std::string tail = " is not a setting (0..17, 16K .. 2G); try 'wexal-cli --help'\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Written raw, the escape and bell characters would act on the user's terminal, and the line
    // feed would break the message in two. A doubled backslash here is one backslash in the
    // output. Of the 100000 sevens 40 are quoted, and the dots that mark the cut stand outside the
    // closing quote.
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

TEST(CliProgramTest, ExplainShowsThirtyLines) {
    ScopedWorkDir dir;
    Outcome o = RunCli({"explain"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    std::string expected;
    for (const std::string& line : ExplanationLines())
        expected += line + "\n";
    EXPECT_EQ(o.out, expected);
    // The comparison above takes its lines from ExplanationLines() and would follow any change
    // there; this fixes their number.
    EXPECT_EQ(SplitLines(o.out).size(), 30u);
    EXPECT_TRUE(Listing().empty());
}

TEST(CliProgramTest, HelpAndVersion) {
    ScopedWorkDir dir;
    for (const char* help : {"--help", "-h"}) {
        Outcome o = RunCli({help});
        EXPECT_EQ(o.status, 0) << help;
        EXPECT_EQ(o.err, "");
        // rfind with position 0 can match only at the start, so a result of 0 means that the text
        // begins with these words.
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
    // Ends after the century, so the test holds for whichever year is printed.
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
    // The plain --help output is the reference. Cases such as setting 99 or the command frobnicate
    // would end with status 2 by themselves, and --json would give a document; the comparison
    // shows that neither happens.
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

// A WEXAL_KERNEL that names no level warns once, naming the valid ones and
// the level taken (the best, as without the variable), and the command
// runs as usual with its usual status.
TEST(CliProgramTest, UnknownKernelLevelWarnsAndTakesTheBest) {
    ScopedWorkDir dir;
    // Asked of the core in this process, before the bogus value is set. The inner scope ends
    // first, so the variable is back to its former state when the next ScopedEnvironment saves it.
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
    // With --json the progress lines follow on standard error, so only the beginning is compared.
    // The stress run below prints its loops on standard output, and there the warning must be all
    // of standard error.
    EXPECT_EQ(o.err.rfind(warning, 0), 0u) << o.err;
    EXPECT_EQ(ParseDocument(o.out)["fft_kernel"], best);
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

// A thread count above the CPUs the process may use is capped at that count
// with a warning, and the JSON document gives the count asked for and the
// count used. The run is given one CPU.
TEST(ThreadCountTest, CappedAtTheCpusOfTheProcess) {
    struct Case {
        std::vector<std::string> threadOption;
        // No value means that no thread option is given; the document then has null for
        // threads_requested.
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
            // Leaves at once with a status that the check below reports. Going on with the full
            // mask would let the run use more CPUs than the test assumes. _exit also skips the
            // exit handlers and stream buffers taken over from the test program.
            if (::sched_getaffinity(0, sizeof all, &all) != 0) ::_exit(126);
            // Picks the lowest CPU that is allowed. CPU 0 may be outside the mask, and
            // sched_setaffinity fails when none of the CPUs asked for may be used.
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (!CPU_ISSET(cpu, &all)) continue;
                CPU_SET(cpu, &one);
                break;
            }
            if (::sched_setaffinity(0, sizeof one, &one) != 0) ::_exit(126);
        });
        EXPECT_EQ(o.status, 0) << o.err;
        // With exceptions turned off, text that is not JSON gives a discarded value, so the test
        // can fail with the output shown instead of a parse error.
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
        // "wexal-cli: " has 11 characters, so the first "warning" stands at offset 11. Where none
        // is expected the word must not occur at all, which the comparison of an empty beginning
        // above could not tell.
        EXPECT_EQ(o.err.find("warning"), c.err.empty() ? std::string::npos : 11u);
        EXPECT_EQ(json["ok"], true);
    }
}

// stress computes in memory: one line per loop, a summary, no file.
TEST(CliStressTest, LoopsWithSummary) {
    struct Case {
        std::vector<std::string> args;
        int loops;
    };
    // The second case gives neither loops nor minutes and so fixes the default of 10 loops. The
    // third also puts its option before the command.
    for (const Case& c : {Case{{"stress", "0", "--loops", "3"}, 3}, Case{{"stress", "16K"}, 10},
                          // 60 microseconds: less than any loop takes, so exactly one starts.
                          Case{{"--minutes=0.000001", "stress", "0"}, 1}}) {
        SCOPED_TRACE(c.loops);
        ScopedWorkDir dir;
        Outcome o = RunCli(c.args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "");
        std::vector<std::string> lines = SplitLines(o.out);
        // One line for each loop, then the summary and the result line.
        ASSERT_EQ(lines.size(), static_cast<size_t>(c.loops) + 2) << o.out;
        EXPECT_TRUE(test::MatchesShape(lines.back(), StressResultLineShape("16,384")))
            << lines.back();
        // Takes off the result line, so that back() is the summary in the checks below.
        lines.pop_back();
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

}  // namespace
}  // namespace wexal::clitest
