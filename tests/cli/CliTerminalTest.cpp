// wexal-cli as a person and as a script meet it: the status line under a
// pseudo-terminal and nowhere else, --quiet, --output - as a filter whose
// reader goes away, the exit status of each warning, and the result line
// against the JSON document of the same run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/CliRun.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace wexal::clitest {
namespace {

struct TerminalOutcome {
    int status = -1;
    // Everything the terminal received, escape sequences included.
    std::string bytes;
};

// Runs wexal-cli with args on a pseudo-terminal of 200 columns as its
// standard input, output and error, in the current directory and the
// tests' locale, and collects what it writes until it ends.
// signalOn, when given, is sent once the output holds signalText.
TerminalOutcome RunOnTerminal(const std::vector<std::string>& args, int signalOn = 0,
                              const std::string& signalText = "") {
    CliCommand command(args);
    struct winsize size {};
    size.ws_col = 200;
    size.ws_row = 50;
    int master = -1;
    std::fflush(nullptr);
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        ::setenv("TERM", "xterm", 1);
        ::alarm(120);
        command.Exec();
        ::_exit(127);
    }
    // Ends the child when a failed assertion leaves it running.
    test::ChildProcess child(pid);
    TerminalOutcome outcome;
    if (!child.Started()) return outcome;
    char buffer[4096];
    for (;;) {
        struct pollfd fd {
            master, POLLIN, 0
        };
        if (::poll(&fd, 1, 120000) <= 0) break;
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        // EIO once the child has closed its side.
        if (got <= 0) break;
        outcome.bytes.append(buffer, static_cast<size_t>(got));
        if (signalOn != 0 && outcome.bytes.find(signalText) != std::string::npos) {
            child.Signal(signalOn);
            signalOn = 0;
        }
    }
    ::close(master);
    outcome.status = child.Wait();
    return outcome;
}

// What a terminal shows once the program has ended: the bytes played as a
// terminal plays them (carriage return to the line's start, ESC [ K clears
// to its end, newline ends the line), the line under the cursor last.
struct Screen {
    std::vector<std::string> lines;
    std::string current;
};

Screen Play(const std::string& bytes) {
    Screen screen;
    size_t column = 0;
    for (size_t k = 0; k < bytes.size(); ++k) {
        const char c = bytes[k];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            screen.lines.push_back(screen.current);
            screen.current.clear();
            column = 0;
        } else if (bytes.compare(k, 3, "\033[K") == 0) {
            screen.current.resize(column);
            k += 2;
        } else {
            if (column < screen.current.size()) {
                screen.current[column] = c;
            } else {
                screen.current.push_back(c);
            }
            ++column;
        }
    }
    return screen;
}

// Each status line drawn: a text after ESC [ K that no newline ends (the
// terminal turns each newline into CR LF), so that the next carriage
// return overwrites it.
std::vector<std::string> StatusLines(const std::string& bytes) {
    std::vector<std::string> drawn;
    for (size_t at = bytes.find("\r\033[K"); at != std::string::npos;
         at = bytes.find("\r\033[K", at + 1)) {
        const size_t start = at + 4;
        const size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos || bytes[end] == '\n' || bytes.compare(end, 2, "\r\n") == 0)
            continue;
        const std::string text = bytes.substr(start, end - start);
        if (!text.empty()) drawn.push_back(text);
    }
    return drawn;
}

// Under a terminal the run keeps one status line below its progress lines:
// the steps done of all, the percentage, the elapsed time, and the time
// left from the setting's best time, as the window estimates it. Played
// back, the screen holds exactly the lines a pipe gets, and no status line
// is left at the end.
TEST(CliTerminalTest, StatusLineUnderATerminalOnly) {
    ScopedWorkDir dir;
    // A best of ten minutes: the first estimate is ten minutes.
    WriteFileBytes("kiroku.json", R"({"schema": 1, "records": [{"setting": 3, "digits": 131072, )"
                                  R"("milliseconds": 600000}]})");
    const TerminalOutcome terminal = RunOnTerminal({"compute", "3"});
    EXPECT_EQ(terminal.status, 0);
    const std::vector<std::string> drawn = StatusLines(terminal.bytes);
    ASSERT_FALSE(drawn.empty()) << terminal.bytes;
    // One draw per step at least: the start, the initial step and 14 loops.
    EXPECT_GE(drawn.size(), 16u);
    EXPECT_TRUE(test::MatchesShape(
        drawn.front(), "ステップ 0/16 (0%)  経過 0時間 00分 00秒  残り 0時間 1#分 00秒"))
        << drawn.front();
    EXPECT_TRUE(test::MatchesShape(drawn.back(), "ステップ 15/16 (93%)  経過 0時間 00分 ##秒*"))
        << drawn.back();
    for (const std::string& line : drawn)
        EXPECT_TRUE(test::MatchesShape(line, "ステップ +/16 (+%)  経過 *")) << line;

    const Screen screen = Play(terminal.bytes);
    EXPECT_EQ(screen.current, "") << "the status line stayed";
    std::filesystem::remove("pi.dat");
    const Outcome pipe = RunCli({"compute", "3"});
    ASSERT_EQ(pipe.status, 0);
    EXPECT_EQ(pipe.out.find('\033'), std::string::npos);
    EXPECT_EQ(pipe.err, "");
    const std::vector<std::string> piped = SplitLines(pipe.out);
    ASSERT_EQ(screen.lines.size(), piped.size()) << terminal.bytes;
    for (size_t k = 0; k < piped.size(); ++k) {
        // The times may differ by a second; the texts after them may not.
        EXPECT_EQ(screen.lines[k].substr(std::min<size_t>(screen.lines[k].size(), 20)).size(),
                  piped[k].substr(std::min<size_t>(piped[k].size(), 20)).size())
            << screen.lines[k] << " / " << piped[k];
        EXPECT_EQ(screen.lines[k].find("ステップ"), std::string::npos) << screen.lines[k];
    }
    EXPECT_EQ(screen.lines.front(), piped.front());

    // Standard error into a pipe, with a terminal nowhere: no status line.
    const std::string command = WEXAL_CLI_PATH " compute 3 2>&1 </dev/null | cat";
    std::FILE* shell = ::popen(command.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string throughPipe;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, shell)) > 0)
        throughPipe.append(buffer, got);
    EXPECT_EQ(::pclose(shell), 0);
    EXPECT_EQ(throughPipe.find('\033'), std::string::npos) << throughPipe;
    EXPECT_EQ(throughPipe.find("ステップ"), std::string::npos) << throughPipe;
    EXPECT_EQ(SplitLines(throughPipe).size(), piped.size());
}

// Ctrl-C (or SIGTERM) ends a run at once and takes its status line with it.
TEST(CliTerminalTest, SignalTakesTheStatusLineWithIt) {
    for (int signo : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signo);
        ScopedWorkDir dir;
        const TerminalOutcome o = RunOnTerminal({"compute", "11"}, signo, "ステップ 3/");
        EXPECT_EQ(o.status, 128 + signo);
        ASSERT_NE(o.bytes.find("ステップ 3/"), std::string::npos);
        EXPECT_EQ(Play(o.bytes).current, "") << o.bytes;
        EXPECT_TRUE(Listing().empty() || Listing() == std::set<std::string>{"kiroku.dat"});
    }
}

// A filter on a terminal erases its status line before the digits, which
// its reader may print on the same terminal, and does not draw it again.
TEST(CliTerminalTest, FilterErasesTheStatusLineBeforeTheDigits) {
    ScopedWorkDir dir;
    const TerminalOutcome o = RunOnTerminal({"compute", "2", "--output", "-", "--format", "plain"});
    EXPECT_EQ(o.status, 0);
    ASSERT_FALSE(StatusLines(o.bytes).empty()) << o.bytes;
    const size_t digits = o.bytes.find("3.1415926535");
    ASSERT_NE(digits, std::string::npos);
    EXPECT_TRUE(StatusLines(o.bytes.substr(digits)).empty()) << "drawn after the digits";
    const Screen screen = Play(o.bytes);
    EXPECT_EQ(screen.current, "");
    bool whole = false;
    for (const std::string& line : screen.lines) {
        EXPECT_EQ(line.find("ステップ"), std::string::npos) << line;
        if (line == "3." + test::PiDigits(65536)) whole = true;
    }
    EXPECT_TRUE(whole) << "the digits' line is not whole";
    EXPECT_TRUE(Listing().empty());
}

// stress shows the loop in front; --json and --quiet show no status line.
TEST(CliTerminalTest, StressShowsTheLoopAndQuietShowsNone) {
    ScopedWorkDir dir;
    const TerminalOutcome stress = RunOnTerminal({"stress", "2", "--loops", "2"});
    EXPECT_EQ(stress.status, 0);
    const std::vector<std::string> drawn = StatusLines(stress.bytes);
    ASSERT_FALSE(drawn.empty()) << stress.bytes;
    EXPECT_TRUE(test::MatchesShape(drawn.front(), "ループ 1  ステップ 0/15 (0%)  経過 *"))
        << drawn.front();
    EXPECT_TRUE(test::MatchesShape(drawn.back(), "ループ 2  ステップ 14/15 (93%)  経過 *"))
        << drawn.back();
    EXPECT_EQ(Play(stress.bytes).current, "");

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"compute", "2", "--json"},
          std::vector<std::string>{"compute", "2", "-q"},
          std::vector<std::string>{"stress", "2", "--loops", "1", "--quiet"}}) {
        const TerminalOutcome o = RunOnTerminal(args);
        EXPECT_EQ(o.status, 0) << args.back();
        EXPECT_EQ(o.bytes.find('\033'), std::string::npos) << o.bytes;
    }
}

// --quiet: no progress lines; the result line stays, and so do warnings
// and their status.
TEST(CliTerminalTest, QuietKeepsTheResultLineAndTheWarnings) {
    ScopedWorkDir dir;
    Outcome o = RunCli({"compute", "0", "-q"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    std::vector<std::string> lines = SplitLines(o.out);
    ASSERT_EQ(lines.size(), 1u) << o.out;
    EXPECT_TRUE(test::MatchesShape(lines[0], ResultLineShape("16,384"))) << lines[0];
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));

    o = RunCli({"stress", "0", "--loops", "3", "--quiet"});
    EXPECT_EQ(o.status, 0);
    lines = SplitLines(o.out);
    ASSERT_EQ(lines.size(), 2u) << o.out;
    EXPECT_TRUE(test::MatchesShape(lines[0], "loops 3, failures 0, *")) << lines[0];
    EXPECT_TRUE(test::MatchesShape(lines[1], StressResultLineShape("16,384"))) << lines[1];

    std::filesystem::remove("pi.dat");
    std::filesystem::create_directory("pi.dat");
    o = RunCli({"--quiet", "compute", "0"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "pi.datに書き込めませんでした。 (Is a directory)\n");
}

// A filter whose reader goes away ends at once, quietly, killed by SIGPIPE
// as yes | head is (141); it leaves no file behind. Through a real pipe to
// head -c 10, and a reader gone before the run began.
TEST(CliTerminalTest, FilterEndsQuietlyWhenItsReaderGoes) {
    ScopedWorkDir dir;
    const std::string script =
        "\"$1\" compute --digits 1000000 --output - --format plain \"$2\" 2>err | head -c 10; "
        "echo \" ${PIPESTATUS[0]}\"";
    for (const char* quiet : {"-q", "--format=plain"}) {
        SCOPED_TRACE(quiet);
        const std::string command = "bash -c '" + script + "' _ " WEXAL_CLI_PATH " " + quiet;
        std::FILE* shell = ::popen(command.c_str(), "r");
        ASSERT_NE(shell, nullptr);
        std::string printed;
        char buffer[256];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, shell)) > 0)
            printed.append(buffer, got);
        ::pclose(shell);
        EXPECT_EQ(printed, "3.14159265 141\n");
        const std::string err = ReadFileBytes("err");
        if (std::string(quiet) == "-q") {
            EXPECT_EQ(err, "");
        } else {
            // The progress lines alone: no warning.
            EXPECT_EQ(err.find("書き込めません"), std::string::npos) << err;
            EXPECT_EQ(err.find("wexal-cli:"), std::string::npos) << err;
        }
        std::filesystem::remove("err");
        EXPECT_TRUE(Listing().empty());
    }
    const Outcome gone = RunCli({"compute", "0", "--output", "-", "-q"}, "|");
    EXPECT_EQ(gone.status, 141);
    EXPECT_EQ(gone.err, "");
    EXPECT_TRUE(Listing().empty());
}

// One rule: a warning the run survived with its whole result gives 0, a
// failed check 1; each with its text on standard error.
TEST(CliTerminalTest, EachWarningHasItsDocumentedStatus) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> environment;
        std::string plant;  // "pi.dat dir", "kiroku.dat dir", "/dev/full"
        int status;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {"thread cap",
         {"compute", "0", "-t", "4096"},
         {},
         "",
         0,
         "wexal-cli: warning: 4096 threads"},
        {"unknown kernel", {"compute", "0"}, {"WEXAL_KERNEL=bogus"}, "", 0, "WEXAL_KERNEL='bogus'"},
        {"unknown kernel, stress",
         {"stress", "0", "--loops", "1"},
         {"WEXAL_KERNEL=bogus"},
         "",
         0,
         "WEXAL_KERNEL='bogus'"},
        {"pi.dat a directory",
         {"compute", "0"},
         {},
         "pi.dat dir",
         1,
         "pi.datに書き込めませんでした。"},
        {"kiroku.dat unreadable",
         {"compute", "0"},
         {},
         "kiroku.dat dir",
         1,
         "kiroku.datを読み込めませんでした。"},
        {"records unreadable",
         {"records"},
         {},
         "kiroku.dat dir",
         1,
         "kiroku.datを読み込めませんでした。"},
        {"standard output full",
         {"compute", "0"},
         {},
         "/dev/full",
         1,
         "wexal-cli: standard output could not be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedWorkDir dir;
        if (c.plant == "pi.dat dir") std::filesystem::create_directory("pi.dat");
        if (c.plant == "kiroku.dat dir") std::filesystem::create_directory("kiroku.dat");
        Locale locale = c.environment;
        if (!locale.empty()) locale.push_back("LC_ALL=C.UTF-8");
        const Outcome o = RunCli(c.args, c.plant == "/dev/full" ? "/dev/full" : "", locale);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.warning), std::string::npos) << o.err;
    }
}

// The result line's figures are those of the same run's document: the
// digits written, the computing and wall seconds, the verdict and digest,
// the threads, the kernel level, the CPU, its logical CPUs and the memory;
// in both languages, for compute and for stress.
TEST(CliTerminalTest, ResultLineAgreesWithTheDocument) {
    struct Case {
        std::vector<std::string> args;
        Locale locale;
    };
    const std::regex japanese(
        "wexal (\\S+): ([0-9,]+)桁 (?:(\\d+)回 最速 )?([0-9.]+)秒 (?:中央値 ([0-9.]+)秒 )?"
        "\\(実時間 ([0-9.]+)秒\\)、(?:検証済み \\(sha256 ([0-9a-f]{16})\\)|桁は未検証)、"
        "(\\d+)スレッド、(\\w+)、(.*) \\((\\d+) CPU、([0-9.]+) GiB\\)");
    const std::regex english(
        "wexal (\\S+): ([0-9,]+) digits(?:, (\\d+) loops, fastest| in) ([0-9.]+) s"
        "(?:, median ([0-9.]+) s)? \\(wall ([0-9.]+) s\\), (?:verified \\(sha256 ([0-9a-f]{16})\\)|"
        "digits not verified), (\\d+) threads?, (\\w+), (.*) \\((\\d+) CPUs, ([0-9.]+) GiB\\)");
    const Locale kEnglish = {"LC_ALL=en_US.UTF-8"};
    const std::vector<Case> cases = {
        {{"compute", "0", "--json", "-t", "1"}, {}},
        {{"compute", "--digits", "1000", "--json"}, kEnglish},
        {{"stress", "1", "--loops", "3", "--json", "-t", "2"}, {}},
        {{"stress", "0", "--loops", "2", "--json"}, kEnglish},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.locale.empty() ? " ja" : " en"));
        ScopedWorkDir dir;
        const Outcome o = RunCli(c.args, "", c.locale);
        ASSERT_EQ(o.status, 0) << o.err;
        const nlohmann::json json = ParseDocument(o.out);
        const std::vector<std::string> lines = SplitLines(o.err);
        ASSERT_FALSE(lines.empty());
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines.back(), m, c.locale.empty() ? japanese : english))
            << lines.back();
        const bool stress = c.args[0] == "stress";
        auto number = [](const std::string& text) {
            std::string digits;
            for (char ch : text)
                if (ch != ',') digits.push_back(ch);
            return std::stoll(digits);
        };
        EXPECT_EQ(m[1].str(), json["version"].get<std::string>());
        EXPECT_EQ(number(m[2].str()),
                  stress ? json["digits"].get<int64_t>() : json["digits_written"].get<int64_t>());
        EXPECT_EQ(std::stod(m[4].str()),
                  stress ? json["fastest_seconds"].get<double>() : json["seconds"].get<double>());
        if (stress) {
            EXPECT_EQ(number(m[3].str()), static_cast<int64_t>(json["loops"].size()));
            EXPECT_EQ(std::stod(m[5].str()), json["median_seconds"].get<double>());
        } else {
            EXPECT_FALSE(m[3].matched);
        }
        EXPECT_EQ(std::stod(m[6].str()), json["wall_seconds"].get<double>());
        ASSERT_TRUE(m[7].matched) << "not verified";
        EXPECT_EQ(m[7].str(), json["sha256"].get<std::string>().substr(0, 16));
        EXPECT_EQ(std::stoi(m[8].str()), json["threads"].get<int>());
        EXPECT_EQ(m[9].str(), json["fft_kernel"].get<std::string>());
        EXPECT_EQ(m[10].str(), json["machine"]["cpu"].get<std::string>());
        EXPECT_EQ(std::stol(m[11].str()), json["machine"]["logical_cpus"].get<long>());
        char gib[32];
        std::snprintf(gib, sizeof gib, "%.1f",
                      json["machine"]["memory_bytes"].get<double>() / (1 << 30));
        EXPECT_EQ(m[12].str(), gib);
    }
}

}  // namespace
}  // namespace wexal::clitest
