// wexal-cli: computes the digits of pi from a terminal, in the current
// directory, with the same files as the window: pi.dat, pi.log, kiroku.dat.
#include <cstdio>
#include <optional>
#include <string>

#include "cli/Settings.h"
#include "core/core.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitWarned = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: wexal-cli compute SETTING   compute pi and write pi.dat, pi.log, kiroku.dat\n"
    "       wexal-cli records           show the best time of each setting\n"
    "       wexal-cli explain           show the explanation of the program\n"
    "       wexal-cli --help | --version\n"
    "\n"
    "SETTING is a setting index 0..12, or the number of digits after the point:\n"
    "16384, 32768, ... 67108864, also written 16K, 32K, 64K, 128K, 256K, 512K,\n"
    "1M, 2M, 4M, 8M, 16M, 32M, 64M (K = 1024, M = 1048576).\n"
    "The files are read and written in the current directory. Exit status: 0 when\n"
    "the command succeeded, 1 after a warning, 2 for a usage error.\n";

// The run's sink for a terminal: progress lines and messages on standard
// output as they happen, warnings on standard error. A terminal keeps what
// it has shown, so emptying the text area prints nothing.
class TerminalSink : public wexal::ProgressSink {
  public:
    void ResetLines() override {}
    void AddLine(const std::string& text) override { Print(stdout, text); }
    void Warn(const std::string& text) override {
        std::fflush(stdout);
        Print(stderr, text);
        warned_ = true;
    }
    void Notify(const std::string& text) override { Print(stdout, text); }

    bool warned() const { return warned_; }

  private:
    static void Print(std::FILE* stream, const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fputc('\n', stream);
        std::fflush(stream);
    }

    bool warned_ = false;
};

int UsageError(const std::string& problem) {
    std::fprintf(stderr, "wexal-cli: %s; try 'wexal-cli --help'\n", problem.c_str());
    return kExitUsage;
}

int Compute(const std::string& settingText) {
    std::optional<int> index = wexal::cli::ParseSetting(settingText);
    if (!index) return UsageError("'" + settingText + "' is not a setting (0..12, 16K .. 64M)");
    TerminalSink sink;
    wexal::ComputePi(*index, sink);
    return sink.warned() ? kExitWarned : kExitSuccess;
}

int Records() {
    for (const std::string& line : wexal::RecordLines(wexal::LoadBestTimes())) {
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
    if (argc < 2) return UsageError("no command given");
    std::string command = argv[1];
    int operands = argc - 2;
    if (command == "--help" || command == "-h") {
        if (operands != 0) return UsageError("--help takes no operand");
        std::fputs(kUsage, stdout);
        return kExitSuccess;
    }
    if (command == "--version") {
        if (operands != 0) return UsageError("--version takes no operand");
        std::printf("wexal-cli %s\n", WEXAL_VERSION);
        return kExitSuccess;
    }
    if (command == "compute") {
        if (operands != 1) return UsageError("compute takes one SETTING");
        return Compute(argv[2]);
    }
    if (command == "records" || command == "explain") {
        if (operands != 0) return UsageError(command + " takes no operand");
        return command == "records" ? Records() : Explain();
    }
    return UsageError("unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
    return Finish(Run(argc, argv));
}
