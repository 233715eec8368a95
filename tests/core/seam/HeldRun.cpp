// A compute run that stops in its file phase, for the tests of interrupts:
// once pi.dat's bytes (or those of OUTPUT) are all in the run's temporary
// file, and the run holds the directory's lock, it writes "held" to
// standard output and waits for a signal, then goes on with its file phase.
// Usage: wexal-held-run SETTING [OUTPUT].
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/core.h"

namespace {

class QuietSink : public wexal::ProgressSink {
  public:
    void ResetLines() override {}
    void AddLine(const std::string&) override {}
    void Warn(const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        warned = true;
    }
    void Notify(const std::string&) override {}
    bool warned = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) return 2;
    wexal::ComputeHooks hooks;
    hooks.beforeCommit = [] {
        static const char kHeld[] = "held\n";
        if (::write(1, kHeld, sizeof kHeld - 1) < 0) std::_Exit(3);
        // Returns once a handler has seen a signal.
        ::pause();
    };
    QuietSink sink;
    wexal::ComputeRequest request;
    request.setting = std::atoi(argv[1]);
    request.hooks = hooks;
    if (argc == 3) request.options.output = argv[2];
    wexal::ComputePi(request, sink);
    return sink.warned ? 1 : 0;
}
