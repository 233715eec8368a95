// wexal-cli: computes the digits of pi from a terminal, in the current
// directory or the one given by -C, with the same files as the window:
// pi.dat, pi.log, kiroku.dat.
#include <getopt.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Quote.h"
#include "cli/Settings.h"
#include "cli/Stress.h"
#include "cli/TerminalStatus.h"
#include "core/MillisecondRecords.h"
#include "core/PathChecks.h"
#include "core/Report.h"
#include "core/ResultLine.h"
#include "core/Translate.h"
#include "core/VersionText.h"
#include "core/core.h"

namespace {

using wexal::kExitInterrupted;
using wexal::kExitSuccess;
using wexal::kExitUsage;
using wexal::kExitWarned;

constexpr const char* kUsage =
    "Usage: wexal-cli [OPTION]... compute SETTING | --digits=N\n"
    "       wexal-cli [OPTION]... stress SETTING | --digits=N\n"
    "       wexal-cli [-C DIR] records [--json]\n"
    "       wexal-cli explain\n"
    "       wexal-cli --help | --version\n"
    "\n"
    "Commands:\n"
    "  compute SETTING   compute pi and write pi.dat, pi.log and kiroku.dat; the\n"
    "                    bytes of pi.dat are checked against their correct SHA-256\n"
    "                    before the file is replaced. Ends with a result line to\n"
    "                    share: digits, times, verified digest, threads, kernel\n"
    "                    level, CPU, memory\n"
    "  stress SETTING    compute pi again and again in memory, checking every\n"
    "                    result; no file is written. One line per loop, then a\n"
    "                    summary and the result line; stops at the first failure\n"
    "  records           show the best time of each setting (kiroku.dat), with\n"
    "                    the millisecond best, its date, threads and kernel level\n"
    "                    where they are known (kiroku.json); reads only\n"
    "  explain           show the explanation of the program\n"
    "\n"
    "Options (before or after the command):\n"
    "  -C, --directory=DIR  work in DIR instead of the current directory\n"
    "  -t, --threads=N      compute with N threads (default, and at most: every CPU\n"
    "                       the process may use)\n"
    "      --json           compute, stress, records: one JSON document (schema 1)\n"
    "                       on standard output at the end, progress and loop lines\n"
    "                       on standard error; also for a usage error\n"
    "  -q, --quiet          compute, stress: no progress lines and no status line;\n"
    "                       warnings and the result line stay\n"
    "      --cpu=N          compute, stress: one thread, bound to CPU N\n"
    "      --loops=N        stress: run N loops (default 10; with --cpu-cycle on\n"
    "                       each CPU)\n"
    "      --minutes=M      stress: start new loops for M minutes instead (M may\n"
    "                       be a fraction, or seconds written as 30s)\n"
    "      --cpu-cycle      stress: one thread bound to each CPU the process may\n"
    "                       use in turn, every loop checked; the summary gives each\n"
    "                       CPU's loops and failures\n"
    "      --minutes-per-cpu=M  stress --cpu-cycle: M minutes on each CPU (default\n"
    "                       1; a fraction, or seconds written as 30s)\n"
    "      --digits=N       compute, stress: instead of SETTING, the smallest setting\n"
    "                       that holds N digits (1..2147483648); compute writes the\n"
    "                       first N of its checked digits and enters no record\n"
    "      --output=FILE    compute: write the digits to FILE instead of pi.dat, or\n"
    "                       to standard output for '-': a filter that writes no\n"
    "                       file, log line or record (progress lines then go to\n"
    "                       standard error) and ends with status 141 when its\n"
    "                       reader goes away\n"
    "      --format=LAYOUT  compute, with --output: grouped (pi.dat's layout, the\n"
    "                       default) or plain (\"3.\", the digits and a newline)\n"
    "  -h, --help           show this help and exit, wherever it stands\n"
    "      --version        show the version and exit\n"
    "\n"
    "SETTING is a setting index 0..17, or the number of digits after the point:\n"
    "16384, 32768, ... 2147483648, also written 16K, 32K, 64K, 128K, 256K, 512K,\n"
    "1M, 2M, 4M, 8M, 16M, 32M, 64M, 128M, 256M, 512M, 1G, 2G (K = 1024,\n"
    "M = 1048576, G = 1073741824). Settings 13..17 keep their best times in\n"
    "kiroku.json only.\n"
    "\n"
    "A terminal on standard error shows a status line below the progress lines:\n"
    "steps done, percentage, elapsed time and time left (stress: the loop too).\n"
    "\n"
    "Exit status: 0 when the command succeeded, also after a warning it survived\n"
    "(a capped thread count, an unknown WEXAL_KERNEL); 1 after a failed check\n"
    "(memory, convergence, rounding, digits, files, a failed stress loop); 2 for\n"
    "a usage error; 130 when interrupted (stress prints its summary so far); 141\n"
    "when the reader of --output - went away.\n"
    "\n"
    "Environment: WEXAL_KERNEL=scalar|avx2|avx512 forces the vector kernel level\n"
    "(default: the best the CPU offers; another value warns and takes the best).\n";

// The run's sink for a terminal: progress lines and messages on `progress`
// (standard output, or standard error when standard output carries a JSON
// document or the digits) as they happen, none of them when quiet;
// warnings on standard error; the steps on the terminal's status line. A
// terminal keeps what it has shown, so emptying the text area prints nothing.
class TerminalSink : public wexal::ProgressSink {
  public:
    TerminalSink(std::FILE* progress, wexal::cli::TerminalStatus& status, bool quiet = false,
                 std::optional<int64_t> bestMs = std::nullopt)
        : progress_(progress), status_(status), quiet_(quiet), bestMs_(bestMs) {}

    void ResetLines() override {}
    void AddLine(const std::string& text) override {
        if (!quiet_) status_.Print(progress_, text);
    }
    void Warn(const std::string& text) override {
        std::fflush(progress_);
        status_.Print(stderr, text);
        warned_ = true;
    }
    void Notify(const std::string& text) override {
        if (!quiet_) status_.Print(progress_, text);
    }
    // Notices go where warnings go, so that standard output holds only the
    // run's own lines.
    void Note(const std::string& text) override {
        std::fflush(progress_);
        status_.Print(stderr, text);
    }
    void Advance(int done, int steps) override { status_.Advance(done, steps, bestMs_); }
    // The digits' reader may print on the same terminal: the status line
    // goes before them and does not come back.
    void BeforeStandardOutput() override { status_.Erase(); }

    bool warned() const { return warned_; }

  private:
    std::FILE* progress_;
    wexal::cli::TerminalStatus& status_;
    bool quiet_;
    std::optional<int64_t> bestMs_;
    bool warned_ = false;
};

// Everything the command line says, before it is checked against the command.
struct CommandLine {
    std::optional<std::string> directory;
    std::optional<std::string> threads;
    std::optional<std::string> loops;
    std::optional<std::string> minutes;
    std::optional<std::string> digits;
    std::optional<std::string> output;
    std::optional<std::string> format;
    std::optional<std::string> cpu;
    std::optional<std::string> minutesPerCpu;
    bool cpuCycle = false;
    bool quiet = false;
    bool json = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> operands;
};

enum LongOnly {
    kJson = 256,
    kLoops,
    kMinutes,
    kDigits,
    kOutput,
    kFormat,
    kVersion,
    kCpu,
    kCpuCycle,
    kMinutesPerCpu
};

const option kOptions[] = {
    {"directory", required_argument, nullptr, 'C'},
    {"threads", required_argument, nullptr, 't'},
    {"json", no_argument, nullptr, kJson},
    {"loops", required_argument, nullptr, kLoops},
    {"minutes", required_argument, nullptr, kMinutes},
    {"digits", required_argument, nullptr, kDigits},
    {"output", required_argument, nullptr, kOutput},
    {"format", required_argument, nullptr, kFormat},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"quiet", no_argument, nullptr, 'q'},
    {"cpu", required_argument, nullptr, kCpu},
    {"cpu-cycle", no_argument, nullptr, kCpuCycle},
    {"minutes-per-cpu", required_argument, nullptr, kMinutesPerCpu},
    {nullptr, 0, nullptr, 0},
};

// Reads the options wherever they stand (GNU permutation) and the operands.
// Returns the usage problem, if any.
std::optional<std::string> ParseCommandLine(int argc, char** argv, CommandLine& line) {
    opterr = 0;  // the messages are our own, one line each
    optind = 1;
    for (;;) {
        int c = ::getopt_long(argc, argv, ":C:t:hq", kOptions, nullptr);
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
            case kDigits:
                line.digits = optarg;
                break;
            case kOutput:
                line.output = optarg;
                break;
            case kFormat:
                line.format = optarg;
                break;
            case 'h':
                line.help = true;
                break;
            case kVersion:
                line.version = true;
                break;
            case 'q':
                line.quiet = true;
                break;
            case kCpu:
                line.cpu = optarg;
                break;
            case kCpuCycle:
                line.cpuCycle = true;
                break;
            case kMinutesPerCpu:
                line.minutesPerCpu = optarg;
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

// A whole number in min..max written in plain decimal digits: no sign, no
// blank, no base prefix.
std::optional<long> ParseCount(const std::string& text, long min, long max) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end || value < min || value > max) return std::nullopt;
    return value;
}

// A positive number of minutes, such as 30 or 0.5, or of seconds written
// with an s (30s, 0.5s), up to a year; in minutes.
std::optional<double> ParseMinutes(std::string text) {
    double unit = 1;
    if (!text.empty() && text.back() == 's') {
        text.pop_back();
        unit = 1.0 / 60;
    }
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
        return std::nullopt;
    }
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    value *= unit;
    if (error != std::errc{} || stop != end || !(value > 0) || value > 525600) return std::nullopt;
    return value;
}

// The limit of --threads: far above any machine this runs on, low enough to
// catch a mistyped count.
constexpr long kMaxThreads = 4096;

// The signals that ask a run to stop in order.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The signal that asked the run to stop; 0 while none has. The compute run
// and the stress loops stop at their next product.
std::atomic<int> stopSignal{0};

extern "C" void RequestStop(int signo) {
    // The first signal decides; once the run is stopping, further signals
    // are absorbed, so that it still removes its temporary files, prints
    // its one document and ends with 128 + that first signal.
    int none = 0;
    stopSignal.compare_exchange_strong(none, signo);
}

// Lets Ctrl-C, and with allSignals also SIGTERM and SIGHUP, stop the run in
// order. A signal that is ignored (nohup, a background job) stays ignored.
void CatchStopSignals(bool allSignals) {
    for (int signo : kStopSignals) {
        if (!allSignals && signo != SIGINT) continue;
        struct sigaction current {};
        if (::sigaction(signo, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RequestStop;
        sigemptyset(&action.sa_mask);
        for (int other : kStopSignals)
            sigaddset(&action.sa_mask, other);
        ::sigaction(signo, &action, nullptr);
    }
}

// A signal that ends the process while a status line is shown: the line
// goes first, then the run's temporary files and lock, then the signal ends
// the process as usual.
extern "C" void EraseStatusAndEnd(int signo) {
    // In the file phase the signal is answered once the files agree.
    if (wexal::detail::HoldSignalInFilePhase(signo)) return;
    static const char kEraseLine[] = "\r\033[K";
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, kEraseLine, sizeof kEraseLine - 1);
    wexal::RemoveTemporaryFiles();
    std::signal(signo, SIG_DFL);
    ::raise(signo);
}

// For a status line: the stop signals that would end the process at once
// (not ignored, not caught to stop in order) erase it first.
void EraseStatusOnSignals() {
    for (int signo : kStopSignals) {
        struct sigaction current {};
        if (::sigaction(signo, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = EraseStatusAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(signo, &action, nullptr);
    }
}

// The exit status of a run that a signal stopped: as the shell shows a
// process that the signal ended (130 for Ctrl-C).
int StoppedStatus() {
    return 128 + (stopSignal != 0 ? static_cast<int>(stopSignal) : SIGINT);
}

// Tells on standard error that WEXAL_KERNEL names no kernel level, once,
// before a command computes.
void WarnAboutKernelRequest(const wexal::ComputeOptions& options) {
    if (std::optional<std::string> name = wexal::UnknownKernelRequest()) {
        std::fprintf(stderr,
                     "wexal-cli: WEXAL_KERNEL=%s is not a kernel level (scalar, avx2 or avx512); "
                     "using %s\n",
                     wexal::cli::QuotedArgument(*name).c_str(),
                     wexal::RunKernelName(options).c_str());
    }
}

void PrintDocument(const nlohmann::ordered_json& document) {
    std::puts(wexal::DocumentText(document).c_str());
}

// Ends the process as a filter ends whose reader has gone: by SIGPIPE, as
// the shell shows it (141), once its status line is erased.
[[noreturn]] void EndByBrokenPipe() {
    std::fflush(stderr);
    std::signal(SIGPIPE, SIG_DFL);
    ::raise(SIGPIPE);
    std::_Exit(128 + SIGPIPE);
}

int Compute(int index, wexal::ComputeOptions options, bool json, bool quiet) {
    // Standard output carries the document or the digits when asked to.
    const bool filter = options.output == "-";
    std::FILE* progress = json || filter ? stderr : stdout;
    wexal::cli::TerminalStatus status(wexal::cli::WantsStatusLine(json, quiet));
    // The setting's best time estimates the time left, as in the window; a
    // filter reads no file of the directory.
    std::optional<int64_t> bestMs;
    if (status.enabled() && !filter && options.digits == 0) {
        const wexal::MillisecondBests bests = wexal::ReadMillisecondFile().bests;
        if (const wexal::MillisecondBest* best = wexal::FindMillisecondBest(bests, index))
            bestMs = best->milliseconds;
    }
    TerminalSink sink(progress, status, quiet, bestMs);
    // With a document to print, a signal stops the run in order, so that
    // the document still comes; without, it ends the process at once after
    // the run's temporary files are removed.
    wexal::StopFlag stop = nullptr;
    if (json) {
        CatchStopSignals(true);
        stop = &stopSignal;
    }
    if (status.enabled()) EraseStatusOnSignals();
    wexal::ComputeReport report;
    report = wexal::ComputePi({.setting = index, .options = options, .stop = stop}, sink);
    status.Erase();
    if (report.outputClosed) EndByBrokenPipe();
    // The exact computing time, after the last line of a run that succeeded,
    // then the line to share, also of a run whose digits were wrong.
    if (report.ok && report.milliseconds) {
        sink.AddLine(wexal::ComputingTimeLine(*report.milliseconds));
    }
    if (report.milliseconds && (report.ok || report.failedCheck == wexal::Check::kDigits)) {
        status.Print(progress, wexal::ResultLine(wexal::ComputeResultFacts(WEXAL_VERSION, report)));
    }
    // A signal that came during the file phase let the phase finish, so
    // that the files agree; the run still ends as stopped.
    if (stopSignal != 0 && report.ok) {
        report.ok = false;
        report.failedCheck = wexal::Check::kStopped;
    }
    if (json) PrintDocument(wexal::ComputeDocument(WEXAL_VERSION, report));
    if (report.failedCheck == wexal::Check::kStopped) return StoppedStatus();
    // A warning the run survived (a capped thread count, WEXAL_KERNEL) is
    // no failure; a failed check is.
    return report.ok ? kExitSuccess : kExitWarned;
}

// Shows the records and writes nothing: a missing kiroku.dat shows 13
// settings never computed and is not created.
int Records(bool json) {
    const std::string started = wexal::NowText();
    const wexal::RecordFileLoad load = wexal::PeekRecordFile();
    // A side file that is missing or cannot be read leaves the whole seconds.
    const wexal::MillisecondBests bests = wexal::ReadMillisecondFile().bests;
    if (json) {
        PrintDocument(wexal::RecordsDocument(WEXAL_VERSION, started, load, bests));
        if (!load.readable)
            std::fprintf(stderr, "%s\n", wexal::Tr(wexal::kRecordsUnreadableWarning));
        return load.readable ? kExitSuccess : kExitWarned;
    }
    // A record file that exists but cannot be read is not shown as 13
    // settings never computed.
    if (!load.readable) {
        std::fprintf(stderr, "%s\n", wexal::Tr(wexal::kRecordsUnreadableWarning));
        return kExitWarned;
    }
    for (const std::string& line : wexal::RecordLines(load.table, bests)) {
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

// Whether a word before "--" asks for JSON as getopt_long reads it: "--json"
// or an abbreviation down to "--j". For a command line that getopt could not
// read to its end.
bool WordsAskForJson(int argc, char** argv) {
    const std::string_view json = "--json";
    for (int k = 1; k < argc; ++k) {
        const std::string_view word = argv[k];
        if (word == "--") break;
        if (word.size() >= 3 && json.substr(0, word.size()) == word) return true;
    }
    return false;
}

// CPUs as ranges: "0-14", "0,2,4-7".
std::string CpuListText(const std::vector<int>& cpus) {
    std::string text;
    for (size_t k = 0; k < cpus.size();) {
        size_t end = k;
        while (end + 1 < cpus.size() && cpus[end + 1] == cpus[end] + 1)
            ++end;
        if (!text.empty()) text.push_back(',');
        text.append(std::to_string(cpus[k]));
        if (end > k) {
            text.push_back('-');
            text.append(std::to_string(cpus[end]));
        }
        k = end + 1;
    }
    return text;
}

// What a checked command line asks for.
struct Request {
    std::string command;
    int index = -1;
    wexal::ComputeOptions options;
    wexal::cli::StressOptions stress;
};

// Checks the command line against its command and reads the operands and
// the option values into request. Returns the usage problem, if any.
std::optional<std::string> CheckCommandLine(const CommandLine& line, Request& request) {
    const std::vector<std::string>& operands = line.operands;
    if (operands.empty()) return "no command given";
    const std::string& command = operands[0];
    const bool computes = command == "compute" || command == "stress";
    if (!computes && command != "records" && command != "explain") {
        return "unknown command " + wexal::cli::QuotedArgument(command);
    }
    request.command = command;

    // Each option belongs to some commands only.
    if (!computes && line.threads) return "--threads belongs to compute and stress";
    if (command == "explain" && line.json) return "--json belongs to compute, stress and records";
    if (command != "stress" && (line.loops || line.minutes)) {
        return std::string(line.loops ? "--loops" : "--minutes") + " belongs to stress";
    }
    if (line.loops && line.minutes) return "--loops and --minutes exclude each other";
    if (!computes && line.digits) return "--digits belongs to compute and stress";
    if (command != "compute" && (line.output || line.format)) {
        return std::string(line.output ? "--output" : "--format") + " belongs to compute";
    }
    if (line.format && !line.output) return "--format needs --output";
    // /dev/stdout and its like name standard output: they mean "-", never
    // a file to replace.
    const bool toStandardOutput =
        line.output && (*line.output == "-" || wexal::NamesStandardOutput(*line.output));
    if (line.json && toStandardOutput) {
        return "--json and --output - both write to standard output";
    }
    if (!computes && line.quiet) return "--quiet belongs to compute and stress";
    if (!computes && line.cpu) return "--cpu belongs to compute and stress";
    if (command != "stress" && line.cpuCycle) return "--cpu-cycle belongs to stress";
    if (line.minutesPerCpu && !line.cpuCycle) return "--minutes-per-cpu needs --cpu-cycle";
    if (line.cpuCycle && (line.cpu || line.minutes)) {
        return std::string("--cpu-cycle and ") + (line.cpu ? "--cpu" : "--minutes") +
               " exclude each other";
    }
    if (line.minutesPerCpu && line.loops) return "--loops and --minutes-per-cpu exclude each other";
    if ((line.cpu || line.cpuCycle) && line.threads && *line.threads != "1") {
        return std::string(line.cpu ? "--cpu" : "--cpu-cycle") +
               " runs one thread; --threads must be 1";
    }

    if (computes && line.digits) {
        if (operands.size() != 1) return command + " takes either SETTING or --digits";
        const int64_t longest = wexal::SettingDecimalDigits(wexal::kSettingCount - 1);
        std::optional<long> digits = ParseCount(*line.digits, 1, longest);
        if (!digits) {
            return wexal::cli::QuotedArgument(*line.digits) + " is not a digit count (1.." +
                   std::to_string(longest) + ")";
        }
        request.index = wexal::SettingForDigits(*digits);
        // stress checks the whole setting in memory; only compute writes
        // a part of it.
        if (command == "compute") request.options.digits = *digits;
    } else if (computes) {
        if (operands.size() != 2) return command + " takes one SETTING";
        std::optional<int> index = wexal::cli::ParseSetting(operands[1]);
        if (!index) {
            return wexal::cli::QuotedArgument(operands[1]) + " is not a setting (0..17, 16K .. 2G)";
        }
        request.index = *index;
    } else if (operands.size() != 1) {
        return command + " takes no operand";
    }
    if (line.threads) {
        std::optional<long> threads = ParseCount(*line.threads, 1, kMaxThreads);
        if (!threads) {
            return wexal::cli::QuotedArgument(*line.threads) + " is not a thread count (1.." +
                   std::to_string(kMaxThreads) + ")";
        }
        request.options.threadsRequested = static_cast<int>(*threads);
        request.options.threads = wexal::CappedThreads(request.options.threadsRequested);
        if (request.options.threads < request.options.threadsRequested) {
            std::fprintf(stderr,
                         "wexal-cli: warning: %d threads asked for, but this process may use %d "
                         "CPUs; computing with %d threads\n",
                         request.options.threadsRequested, request.options.threads,
                         request.options.threads);
        }
    }
    if (line.cpu) {
        const std::vector<int> allowed = wexal::AllowedCpus();
        std::optional<long> cpu = ParseCount(*line.cpu, 0, CPU_SETSIZE - 1);
        if (!cpu || std::find(allowed.begin(), allowed.end(), *cpu) == allowed.end()) {
            return wexal::cli::QuotedArgument(*line.cpu) + " is not a CPU this process may use (" +
                   CpuListText(allowed) + ")";
        }
        request.options.cpu = static_cast<int>(*cpu);
        request.options.threads = 1;
    }
    if (line.cpuCycle) {
        request.stress.cpuCycle = true;
        request.options.threads = 1;
    }
    if (line.minutesPerCpu) {
        request.stress.minutesPerCpu = ParseMinutes(*line.minutesPerCpu);
        if (!request.stress.minutesPerCpu) {
            return wexal::cli::QuotedArgument(*line.minutesPerCpu) + " is not a number of minutes";
        }
    }
    if (line.loops) {
        request.stress.loops = ParseCount(*line.loops, 1, 1000000000);
        if (!request.stress.loops) {
            return wexal::cli::QuotedArgument(*line.loops) + " is not a number of loops";
        }
    }
    if (line.minutes) {
        request.stress.minutes = ParseMinutes(*line.minutes);
        if (!request.stress.minutes) {
            return wexal::cli::QuotedArgument(*line.minutes) + " is not a number of minutes";
        }
    }
    if (line.output) {
        if (line.output->empty()) return "--output needs a file name, or '-'";
        request.options.output = toStandardOutput ? "-" : *line.output;
    }
    if (line.format) {
        if (*line.format == "plain") {
            request.options.format = wexal::DigitFormat::kPlain;
        } else if (*line.format != "grouped") {
            return wexal::cli::QuotedArgument(*line.format) + " is not a layout (grouped or plain)";
        }
    }
    // Like make -C: the command works in DIR. A DIR that cannot be entered
    // is a mistake on the command line.
    // A link on the way that another user planted in a shared sticky
    // directory is not followed, as the kernel's protected_symlinks has it.
    if (line.directory) {
        const std::string link = wexal::ForeignLinkOnPath(*line.directory, true);
        if (!link.empty()) {
            return "cannot enter " + wexal::cli::QuotedArgument(*line.directory) + ": " +
                   wexal::cli::QuotedArgument(link) + " is another user's link in a sticky directory";
        }
    }
    if (line.directory && ::chdir(line.directory->c_str()) != 0) {
        return "cannot enter " + wexal::cli::QuotedArgument(*line.directory) + ": " +
               wexal::SystemReason(errno);
    }
    // The digits never replace one of the directory's own files (decided by
    // identity, in the directory the command works in); --output pi.dat for
    // a whole setting in pi.dat's layout is the plain run.
    std::string& output = request.options.output;
    if (!output.empty() && output != "-") {
        const std::string own = wexal::OwnFileNamedBy(output, false);
        const bool plainRun =
            request.options.digits == 0 && request.options.format == wexal::DigitFormat::kGrouped;
        if (own == "pi.dat" && plainRun) {
            output.clear();
        } else if (!own.empty()) {
            return "--output " + wexal::cli::QuotedArgument(output) +
                   " names the directory's own file " + wexal::cli::QuotedArgument(own);
        }
    }
    return std::nullopt;
}

// One line on standard error that points to --help, status 2; with --json
// also the usage document on standard output.
int UsageError(const std::string& problem, bool json, const std::string& command) {
    std::fprintf(stderr, "wexal-cli: %s; try 'wexal-cli --help'\n", problem.c_str());
    if (json) PrintDocument(wexal::UsageDocument(WEXAL_VERSION, command, problem));
    return kExitUsage;
}

int Run(int argc, char** argv) {
    CommandLine line;
    if (std::optional<std::string> problem = ParseCommandLine(argc, argv, line)) {
        return UsageError(*problem, WordsAskForJson(argc, argv), "");
    }
    // --help wins wherever it stands, as GNU programs have it.
    if (line.help) {
        std::fputs(kUsage, stdout);
        return kExitSuccess;
    }
    if (line.version) {
        if (!line.operands.empty()) return UsageError("--version takes no operand", line.json, "");
        std::fputs(wexal::VersionText("wexal-cli").c_str(), stdout);
        return kExitSuccess;
    }
    Request request;
    if (std::optional<std::string> problem = CheckCommandLine(line, request)) {
        return UsageError(*problem, line.json, request.command);
    }

    const std::string& command = request.command;
    if (command == "compute" || command == "stress") WarnAboutKernelRequest(request.options);
    if (command == "compute") return Compute(request.index, request.options, line.json, line.quiet);
    if (command == "stress") {
        wexal::cli::StressOptions& stress = request.stress;
        stress.setting = request.index;
        stress.compute = request.options;
        stress.json = line.json;
        stress.quiet = line.quiet;
        stress.version = WEXAL_VERSION;
        wexal::cli::TerminalStatus status(wexal::cli::WantsStatusLine(line.json, line.quiet));
        if (status.enabled()) stress.status = &status;
        CatchStopSignals(line.json);
        if (status.enabled()) EraseStatusOnSignals();
        const int result =
            wexal::cli::RunStress(stress, line.json ? stderr : stdout, stdout, &stopSignal);
        status.Erase();
        return stopSignal != 0 && result == kExitInterrupted ? StoppedStatus() : result;
    }
    return command == "records" ? Records(line.json) : Explain();
}

}  // namespace

int main(int argc, char** argv) {
    // The messages follow the user's locale; numbers and files do not.
    wexal::InitTranslations();
    // A reader that goes away (wexal-cli compute 6 | head) must not end the
    // run between pi.dat and its log line and record: writes to the closed
    // output fail instead, and Finish reports them once the files are done.
    std::signal(SIGPIPE, SIG_IGN);
    // Nor does a file-size limit (ulimit -f) end any command midway: the
    // write fails with EFBIG and is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    return Finish(Run(argc, argv));
}
