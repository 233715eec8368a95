// The CPUs a run may use and the kernel level it runs its transforms with.
#include <cstdlib>
#include <optional>
#include <string>

#include "core/ComputeSetup.h"
#include "core/core.h"
#include "exec/ThreadTeam.h"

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

namespace {

// The level named "scalar", "avx2" or "avx512"; nullopt for any other name.
std::optional<KernelLevel> NamedKernel(const std::string& name) {
    for (KernelLevel k : kKernelLevels) {
        if (name == KernelLevelName(k)) return k;
    }
    return std::nullopt;
}

}  // namespace

KernelLevel RunKernel(const ComputeOptions& options) {
    std::string name = options.kernel;
    if (name.empty()) {
        const char* environment = std::getenv("WEXAL_KERNEL");
        if (environment) name = environment;
    }
    // A level the CPU lacks would fault: the best one below it runs.
    return UsableKernelLevel(NamedKernel(name).value_or(BestKernelLevel()));
}

std::string RunKernelName(const ComputeOptions& options) {
    return KernelLevelName(RunKernel(options));
}

std::optional<std::string> UnknownKernelRequest() {
    const char* environment = std::getenv("WEXAL_KERNEL");
    if (environment == nullptr || *environment == '\0' || NamedKernel(environment)) {
        return std::nullopt;
    }
    return std::string(environment);
}

}  // namespace wexal
