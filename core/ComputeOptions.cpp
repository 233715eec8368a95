// The CPUs a run may use and the kernel level it runs its transforms with.
#include <sched.h>

#include <cstdlib>
#include <string>

#include "core/ComputeSetup.h"
#include "core/core.h"

namespace wexal {

int AvailableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

int CappedThreads(int requested) {
    const int cpus = AvailableCpus();
    return requested > cpus ? cpus : requested;
}

int RunThreads(const ComputeOptions& options) {
    return options.threads > 0 ? options.threads : AvailableCpus();
}

FftKernel RunKernel(const ComputeOptions& options) {
    std::string name = options.kernel;
    if (name.empty()) {
        const char* environment = std::getenv("WEXAL_KERNEL");
        if (environment) name = environment;
    }
    FftKernel wanted = FftBestKernel();
    if (name == "scalar") {
        wanted = FftKernel::kScalar;
    } else if (name == "avx2") {
        wanted = FftKernel::kAvx2;
    } else if (name == "avx512") {
        wanted = FftKernel::kAvx512;
    }
    // A level the CPU lacks would fault: take the best one below it.
    while (!FftKernelSupported(wanted)) {
        wanted = FftKernel(int(wanted) - 1);
    }
    return wanted;
}

}  // namespace wexal
