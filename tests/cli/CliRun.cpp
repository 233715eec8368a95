// Running the built wexal-cli in tests.
#include "tests/cli/CliRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/JsonSchemaCheck.h"
#include "tests/support/TestSupport.h"

namespace wexal::clitest {

using test::ReadFileBytes;

// Copies every word before taking any pointer: growing words_ afterwards could move the strings
// and leave argv_ dangling. Args {"compute", "0"} give the program's path, "compute", "0" and the
// null pointer that execv needs at the end.
CliCommand::CliCommand(const std::vector<std::string>& args) : words_{WEXAL_CLI_PATH} {
    words_.insert(words_.end(), args.begin(), args.end());
    for (std::string& w : words_)
        argv_.push_back(w.data());
    argv_.push_back(nullptr);
}

void CliCommand::Exec() {
    ::execv(argv_[0], argv_.data());
}

test::ChildProcess StartCli(const std::vector<std::string>& args, const std::string& outPath,
                           const std::string& errPath, Locale locale,
                           const std::function<void()>& inChild) {
    const bool closedPipe = outPath == "|";
    int pipeFds[2] = {-1, -1};
    if (closedPipe && ::pipe(pipeFds) != 0) return {};
    // Built before the fork, so that the child has only to call Exec().
    CliCommand command(args);

    // Text still buffered in stdio would otherwise be copied into the child and could be written
    // twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int out =
            closedPipe ? pipeFds[1] : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // If the child kept this end, the pipe would still have a reader and writes to it would
        // not fail.
        if (closedPipe) ::close(pipeFds[0]);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
        if (!locale.empty()) {
            // LC_ALL, if left set, would override a LANG or LC_MESSAGES given in locale.
            for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
                ::unsetenv(name);
            // putenv keeps the pointer and copies nothing, hence the reference: each string
            // belongs to this function's own locale, which lasts until exec.
            for (std::string& setting : locale)
                ::putenv(setting.data());
        }
        // A run that hangs is ended by SIGALRM (status 142) instead of
        // holding up the tests, even when the test program itself is killed;
        // the alarm outlasts exec.
        ::alarm(300);
        // Runs after the redirection, so whatever it writes to descriptors 1 and 2 lands in the
        // run's output.
        if (inChild) inChild();
        command.Exec();
        ::_exit(127);
    }
    if (closedPipe) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
    }
    return test::ChildProcess(pid);
}

int WaitForCli(test::ChildProcess& cli) {
    return cli.Wait();
}

Outcome RunCli(const std::vector<std::string>& args, const std::string& stdoutTarget,
               const Locale& locale, const std::function<void()>& inChild) {
    // The process number keeps test programs that run at the same time apart.
    static const std::filesystem::path capture =
        std::filesystem::temp_directory_path() / ("wexal-cli-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(capture);
    const std::string outPath = (capture / "out").string();
    const std::string errPath = (capture / "err").string();

    Outcome outcome;
    test::ChildProcess cli =
        StartCli(args, stdoutTarget.empty() ? outPath : stdoutTarget, errPath, locale, inChild);
    // The files are read only after the run has ended, when its output is complete.
    outcome.status = WaitForCli(cli);
    outcome.out = ReadFileBytes(outPath);
    outcome.err = ReadFileBytes(errPath);
    std::filesystem::remove_all(capture);
    // Every document a run writes (--json: one object, and nothing else on
    // standard output) against its schema.
    if (stdoutTarget.empty() && outcome.out.rfind("{", 0) == 0) ExpectValidDocument(outcome.out);
    return outcome;
}

void ExpectValidDocument(const std::string& text) {
    const std::string problems = test::SchemaProblems(text);
    EXPECT_EQ(problems, "") << "the document does not meet doc/schema/" << test::kDocumentSchema
                            << ":\n"
                            << text;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line end still counts: "a\n\nb" gives "a", "" and "b", while "a\n"
        // gives "a" alone and empty text gives no lines.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace wexal::clitest
