// Running the built wexal-cli in tests: its exit status and what it wrote
// to standard output and standard error.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace wexal::clitest {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The locale of a run: "NAME=value" settings of the environment. Empty: the
// tests' own (C.UTF-8); otherwise LC_ALL, LC_MESSAGES, LANG and LANGUAGE are
// unset first and then only these are set.
using Locale = std::vector<std::string>;

// The built wexal-cli's path and args as execv takes them.
class CliCommand {
  public:
    explicit CliCommand(const std::vector<std::string>& args);
    // Replaces this process with wexal-cli; returns only when that fails.
    void Exec();

  private:
    std::vector<std::string> words_;
    std::vector<char*> argv_;
};

// Starts wexal-cli with args in the current directory, its standard output
// and standard error going to the files outPath and errPath; outPath "|"
// is a pipe whose reading end is closed before the program starts.
// inChild, when given, runs in the child just before the program starts
// (to set a limit or the CPUs it may use). The process is killed and
// reaped when the returned guard goes before it was waited for.
test::ChildProcess StartCli(const std::vector<std::string>& args, const std::string& outPath,
               const std::string& errPath, Locale locale = {},
               const std::function<void()>& inChild = {});

// The exit status of a started wexal-cli; 128 + the signal when one ended it.
int WaitForCli(test::ChildProcess& cli);

// Runs wexal-cli with args in the current directory, in locale when one is
// given; its standard output and standard error are captured through files
// in another directory, or standard output goes to stdoutTarget when one is
// given ("|": a pipe without reader).
Outcome RunCli(const std::vector<std::string>& args, const std::string& stdoutTarget = "",
               const Locale& locale = {}, const std::function<void()>& inChild = {});

// Expects text, what a run with --json wrote to standard output, to be one
// document that the repository's JSON Schema for it accepts (doc/schema).
// RunCli checks every document that a run writes to standard output; tests
// that start the program themselves check theirs (ParseDocument).
void ExpectValidDocument(const std::string& text);

// The lines of text, without their line ends.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace wexal::clitest
