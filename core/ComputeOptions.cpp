// The CPUs a run may use and the kernel level it runs its transforms with.
#include <cstdlib>
#include <string>

#include "core/ComputeSetup.h"
#include "core/core.h"
#include "fft/ThreadTeam.h"

namespace wexal {

int AvailableCpus() {
    return AffinityCpus();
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
