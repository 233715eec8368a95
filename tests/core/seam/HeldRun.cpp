// A compute run that stops in its file phase, for the tests of interrupts
// and of the lock between runs: once pi.dat's bytes (or those of OUTPUT) are
// all in the run's temporary file, and the run holds the directory's lock,
// it writes "held" to standard output and waits: for a signal, or with
// --until-input for a byte (or the end) of its standard input; then it goes
// on with its file phase. Usage: wexal-held-run SETTING [OUTPUT] [--until-input].
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"

namespace {

class QuietSink : public wexal::SilentSink {
  public:
    void Warn(const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        warned = true;
    }
    bool warned = false;
};

}  // namespace

int main(int argc, char** argv) {
    bool untilInput = false;
    const char* output = nullptr;
    for (int k = 2; k < argc; ++k) {
        if (std::strcmp(argv[k], "--until-input") == 0) {
            untilInput = true;
        } else if (output == nullptr) {
            output = argv[k];
        } else {
            return 2;
        }
    }
    if (argc < 2) return 2;
    wexal::ComputeHooks hooks;
    hooks.beforeCommit = [untilInput] {
        static const char kHeld[] = "held\n";
        if (!untilInput) {
            // The signals stay blocked from before "held" until the wait, so
            // that one sent at once is not taken before the wait begins
            // (which would then wait for ever); sigsuspend returns once a
            // handler has seen one.
            sigset_t stops, previous;
            sigemptyset(&stops);
            for (int signo : {SIGINT, SIGTERM, SIGHUP})
                sigaddset(&stops, signo);
            ::sigprocmask(SIG_BLOCK, &stops, &previous);
            if (::write(1, kHeld, sizeof kHeld - 1) < 0) std::_Exit(3);
            ::sigsuspend(&previous);
            ::sigprocmask(SIG_SETMASK, &previous, nullptr);
            return;
        }
        if (::write(1, kHeld, sizeof kHeld - 1) < 0) std::_Exit(3);
        char byte = 0;
        while (::read(0, &byte, 1) < 0) {
        }
    };
    QuietSink sink;
    wexal::ComputeRequest request;
    request.setting = std::atoi(argv[1]);
    request.hooks = hooks;
    if (output != nullptr) request.options.output = output;
    wexal::ComputePi(request, sink);
    return sink.warned ? 1 : 0;
}
