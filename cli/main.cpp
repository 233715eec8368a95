// wexal-cli: computes the digits of pi from a terminal, in the current
// directory or the one given by -C, with the same files as the window:
// pi.dat, pi.log, kiroku.dat.
#include <getopt.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/Quote.h"
#include "cli/Settings.h"
#include "cli/Stress.h"
#include "core/Report.h"
#include "core/Translate.h"
#include "core/VersionText.h"
#include "core/core.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitWarned = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: wexal-cli [OPTION]... compute SETTING\n"
    "       wexal-cli [OPTION]... stress SETTING\n"
    "       wexal-cli [-C DIR] records\n"
    "       wexal-cli explain\n"
    "       wexal-cli --help | --version\n"
    "\n"
    "Commands:\n"
    "  compute SETTING   compute pi and write pi.dat, pi.log and kiroku.dat; the\n"
    "                    bytes of pi.dat are checked against their correct SHA-256\n"
    "                    before the file is replaced\n"
    "  stress SETTING    compute pi again and again in memory, checking every\n"
    "                    result; no file is written. One line per loop, then a\n"
    "                    summary; stops at the first failure\n"
    "  records           show the best time of each setting (kiroku.dat)\n"
    "  explain           show the explanation of the program\n"
    "\n"
    "Options (before or after the command):\n"
    "  -C, --directory=DIR  work in DIR instead of the current directory\n"
    "  -t, --threads=N      compute with N threads (default, and at most: every CPU\n"
    "                       the process may use)\n"
    "      --json           compute, stress: progress and loop lines on standard\n"
    "                       error, one JSON document on standard output at the end\n"
    "      --loops=N        stress: run N loops (default 10)\n"
    "      --minutes=M      stress: start new loops for M minutes instead\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "SETTING is a setting index 0..12, or the number of digits after the point:\n"
    "16384, 32768, ... 67108864, also written 16K, 32K, 64K, 128K, 256K, 512K,\n"
    "1M, 2M, 4M, 8M, 16M, 32M, 64M (K = 1024, M = 1048576).\n"
    "\n"
    "Exit status: 0 when the command succeeded, 1 after a warning or a failed\n"
    "check, 2 for a usage error, 130 when interrupted (stress prints its summary\n"
    "so far).\n"
    "\n"
    "Environment: WEXAL_KERNEL=scalar|avx2|avx512 forces the vector kernel level\n"
    "(default: the best the CPU offers).\n";

// The run's sink for a terminal: progress lines and messages on `progress`
// (standard output, or standard error when standard output carries a JSON
// document) as they happen, warnings on standard error. A terminal keeps
// what it has shown, so emptying the text area prints nothing.
class TerminalSink : public wexal::ProgressSink {
  public:
    explicit TerminalSink(std::FILE* progress) : progress_(progress) {}

    void ResetLines() override {}
    void AddLine(const std::string& text) override { Print(progress_, text); }
    void Warn(const std::string& text) override {
        std::fflush(progress_);
        Print(stderr, text);
        warned_ = true;
    }
    void Notify(const std::string& text) override { Print(progress_, text); }
    // Notices go where warnings go, so that standard output holds only the
    // run's own lines.
    void Note(const std::string& text) override {
        std::fflush(progress_);
        Print(stderr, text);
    }

    bool warned() const { return warned_; }

  private:
    static void Print(std::FILE* stream, const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fputc('\n', stream);
        std::fflush(stream);
    }

    std::FILE* progress_;
    bool warned_ = false;
};

int UsageError(const std::string& problem) {
    std::fprintf(stderr, "wexal-cli: %s; try 'wexal-cli --help'\n", problem.c_str());
    return kExitUsage;
}

// Everything the command line says, before it is checked against the command.
struct CommandLine {
    std::optional<std::string> directory;
    std::optional<std::string> threads;
    std::optional<std::string> loops;
    std::optional<std::string> minutes;
    bool json = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> operands;
};

enum LongOnly { kJson = 256, kLoops, kMinutes, kVersion };

const option kOptions[] = {
    {"directory", required_argument, nullptr, 'C'},
    {"threads", required_argument, nullptr, 't'},
    {"json", no_argument, nullptr, kJson},
    {"loops", required_argument, nullptr, kLoops},
    {"minutes", required_argument, nullptr, kMinutes},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// Reads the options wherever they stand (GNU permutation) and the operands.
// Returns the usage problem, if any.
std::optional<std::string> ParseCommandLine(int argc, char** argv, CommandLine& line) {
    opterr = 0;  // the messages are our own, one line each
    optind = 1;
    for (;;) {
        int c = ::getopt_long(argc, argv, ":C:t:h", kOptions, nullptr);
        if (c == -1) break;
        switch (c) {
            case 'C':
                line.directory = optarg;
                break;
            case 't':
                line.threads = optarg;
                break;
            case kJson:
                line.json = true;
                break;
            case kLoops:
                line.loops = optarg;
                break;
            case kMinutes:
                line.minutes = optarg;
                break;
            case 'h':
                line.help = true;
                break;
            case kVersion:
                line.version = true;
                break;
            case ':':
                return "option " + wexal::cli::QuotedArgument(argv[optind - 1]) +
                       " needs an argument";
            default: {
                // getopt names an unknown short option by optopt; a long
                // one that is unknown, ambiguous or given an argument it
                // does not take is the word just read.
                const std::string word = argv[optind - 1];
                if (optopt > 0 && optopt < 128 && word.rfind("--", 0) != 0) {
                    return "unknown option " +
                           wexal::cli::QuotedArgument(std::string("-") + static_cast<char>(optopt));
                }
                return "unknown or wrongly used option " + wexal::cli::QuotedArgument(word);
            }
        }
    }
    for (int k = optind; k < argc; ++k)
        line.operands.emplace_back(argv[k]);
    return std::nullopt;
}

// A whole number in min..max written in plain decimal digits.
std::optional<long> ParseCount(const std::string& text, long min, long max) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < min || value > max) return std::nullopt;
    return value;
}

// A positive number of minutes, such as 30 or 0.5, up to a year.
std::optional<double> ParseMinutes(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
        return std::nullopt;
    }
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(value > 0) || value > 525600) return std::nullopt;
    return value;
}

// The limit of --threads: far above any machine this runs on, low enough to
// catch a mistyped count.
constexpr long kMaxThreads = 4096;

// Set by SIGINT while stress runs; the loop at work stops at its next
// product. Lock-free, so the handler may set it.
std::atomic<int> stopRequested{0};

void RequestStop(int) {
    stopRequested = 1;
}

// Lets Ctrl-C stop the stress loops in order; a second Ctrl-C ends the
// program at once.
void CatchInterrupt() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(SIGINT, &action, nullptr);
}

int Compute(int index, const wexal::ComputeOptions& options, bool json) {
    TerminalSink sink(json ? stderr : stdout);
    wexal::ComputeReport report;
    wexal::ComputePi(index, sink, wexal::SystemMemoryStatus, wexal::ComputeHooks{}, options,
                     &report);
    if (json) {
        nlohmann::ordered_json document =
            wexal::ComputeDocument("wexal-cli", WEXAL_VERSION, report);
        std::puts(
            document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    }
    return sink.warned() ? kExitWarned : kExitSuccess;
}

int Records() {
    wexal::RecordFileLoad load = wexal::ReadRecordFile(
        [](const std::string& notice) { std::fprintf(stderr, "%s\n", notice.c_str()); });
    // A record file that exists but cannot be read is not shown as 13
    // settings never computed.
    if (!load.readable) {
        TerminalSink sink(stdout);
        sink.Warn(wexal::Tr("kiroku.datを読み込めませんでした。"));
        return kExitWarned;
    }
    if (load.reset) std::fprintf(stderr, "%s\n", wexal::RecordBackupText(true).c_str());
    for (const std::string& line : wexal::RecordLines(load.table)) {
        std::printf("%s\n", line.c_str());
    }
    return kExitSuccess;
}

int Explain() {
    for (const std::string& line : wexal::ExplanationLines()) {
        std::printf("%s\n", line.c_str());
    }
    return kExitSuccess;
}

// Standard output that could not be written (a full disk, a closed pipe)
// turns success into a failure.
int Finish(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("wexal-cli: standard output could not be written\n", stderr);
        return status == kExitSuccess ? kExitWarned : status;
    }
    return status;
}

int Run(int argc, char** argv) {
    CommandLine line;
    if (std::optional<std::string> problem = ParseCommandLine(argc, argv, line)) {
        return UsageError(*problem);
    }
    const std::vector<std::string>& operands = line.operands;
    if (line.help || line.version) {
        const char* option = line.help ? "--help" : "--version";
        if (!operands.empty()) return UsageError(std::string(option) + " takes no operand");
        if (line.help) {
            std::fputs(kUsage, stdout);
        } else {
            std::fputs(wexal::VersionText("wexal-cli").c_str(), stdout);
        }
        return kExitSuccess;
    }
    if (operands.empty()) return UsageError("no command given");
    const std::string& command = operands[0];
    const bool computes = command == "compute" || command == "stress";
    if (!computes && command != "records" && command != "explain") {
        return UsageError("unknown command " + wexal::cli::QuotedArgument(command));
    }

    // Each option belongs to some commands only.
    if (!computes && (line.threads || line.json)) {
        return UsageError(std::string(line.json ? "--json" : "--threads") +
                          " belongs to compute and stress");
    }
    if (command != "stress" && (line.loops || line.minutes)) {
        return UsageError(std::string(line.loops ? "--loops" : "--minutes") + " belongs to stress");
    }
    if (line.loops && line.minutes) return UsageError("--loops and --minutes exclude each other");

    std::optional<int> index;
    if (computes) {
        if (operands.size() != 2) return UsageError(command + " takes one SETTING");
        index = wexal::cli::ParseSetting(operands[1]);
        if (!index) {
            return UsageError(wexal::cli::QuotedArgument(operands[1]) +
                              " is not a setting (0..12, 16K .. 64M)");
        }
    } else if (operands.size() != 1) {
        return UsageError(command + " takes no operand");
    }
    wexal::ComputeOptions options;
    if (line.threads) {
        std::optional<long> threads = ParseCount(*line.threads, 1, kMaxThreads);
        if (!threads) {
            return UsageError(wexal::cli::QuotedArgument(*line.threads) +
                              " is not a thread count (1.." + std::to_string(kMaxThreads) + ")");
        }
        options.threadsRequested = static_cast<int>(*threads);
        options.threads = wexal::CappedThreads(options.threadsRequested);
        if (options.threads < options.threadsRequested) {
            std::fprintf(stderr,
                         "wexal-cli: warning: %d threads asked for, but this process may use %d "
                         "CPUs; computing with %d threads\n",
                         options.threadsRequested, options.threads, options.threads);
        }
    }
    wexal::cli::StressOptions stress;
    if (line.loops) {
        stress.loops = ParseCount(*line.loops, 1, 1000000000);
        if (!stress.loops)
            return UsageError(wexal::cli::QuotedArgument(*line.loops) +
                              " is not a number of loops");
    }
    if (line.minutes) {
        stress.minutes = ParseMinutes(*line.minutes);
        if (!stress.minutes)
            return UsageError(wexal::cli::QuotedArgument(*line.minutes) +
                              " is not a number of minutes");
    }

    // Like make -C: the command works in DIR. A DIR that cannot be entered
    // is a mistake on the command line.
    if (line.directory && ::chdir(line.directory->c_str()) != 0) {
        return UsageError("cannot enter " + wexal::cli::QuotedArgument(*line.directory) + ": " +
                          wexal::SystemReason(errno));
    }

    if (command == "compute") return Compute(*index, options, line.json);
    if (command == "stress") {
        stress.setting = *index;
        stress.compute = options;
        stress.json = line.json;
        stress.version = WEXAL_VERSION;
        CatchInterrupt();
        return wexal::cli::RunStress(stress, line.json ? stderr : stdout, stdout, &stopRequested);
    }
    return command == "records" ? Records() : Explain();
}

}  // namespace

int main(int argc, char** argv) {
    // The messages follow the user's locale; numbers and files do not.
    wexal::InitTranslations();
    // A reader that goes away (wexal-cli compute 6 | head) must not end the
    // run between pi.dat and its log line and record: writes to the closed
    // output fail instead, and Finish reports them once the files are done.
    std::signal(SIGPIPE, SIG_IGN);
    return Finish(Run(argc, argv));
}
