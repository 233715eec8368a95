// A compute run of one setting in memory, on one thread, in a process of
// its own, for the test of the memory a run needs: prints by how many bytes
// the run raised the process's peak resident memory above what the process
// held before it began, or -1 when that could not be measured or the run
// failed. A fresh process inherits no heap, huge-page advice or freed
// memory from other tests, so the figure is the run's alone.
// Usage: wexal-peak-run SETTING.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/core.h"

namespace {

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); -1 when
// it is not there.
long long StatusKilobytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    // 5 resets the peak to the present resident size.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    const bool reset = static_cast<bool>(clear);
    const long long before = StatusKilobytes("VmRSS");
    wexal::ComputeRequest request;
    request.setting = std::atoi(argv[1]);
    request.options.threads = 1;
    request.mode = wexal::RunMode::kInMemory;
    request.memory = [] {
        return wexal::MemoryStatus{uint64_t{16} << 30, uint64_t{8} << 30};
    };
    wexal::SilentSink sink;
    const wexal::ComputeReport report = wexal::ComputePi(request, sink);
    const long long peak = StatusKilobytes("VmHWM");
    const bool measured = reset && report.ok && before > 0 && peak > 0;
    std::printf("%lld\n", measured ? (peak - before) * 1024 : -1);
    return measured ? 0 : 1;
}
