// The kernel levels: their names, and what this CPU can run. The one place
// that asks the CPU.
#include "exec/KernelLevel.h"

#include <iterator>

namespace wexal {

const char* KernelLevelName(KernelLevel level) {
    switch (level) {
        case KernelLevel::kAvx2:
            return "avx2";
        case KernelLevel::kAvx512:
            return "avx512";
        case KernelLevel::kScalar:
            break;
    }
    // Also the answer for a value outside the three enumerators.
    return "scalar";
}

bool KernelLevelSupported(KernelLevel level) {
    switch (level) {
        case KernelLevel::kAvx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        case KernelLevel::kAvx512:
            // Requiring the AVX2 level too keeps support nested: a CPU that runs one level runs
            // those below it.
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                   KernelLevelSupported(KernelLevel::kAvx2);
        case KernelLevel::kScalar:
            break;
    }
    return true;
}

KernelLevel BestKernelLevel() {
    return UsableKernelLevel(std::end(kKernelLevels)[-1]);
}

KernelLevel UsableKernelLevel(KernelLevel wanted) {
    // Relies on kKernelLevels ascending: walked backwards, the first match is the best. With
    // kAvx512 (2) wanted on a CPU that has only AVX2 and FMA, 2 fails and kAvx2 (1) is returned.
    for (auto k = std::rbegin(kKernelLevels); k != std::rend(kKernelLevels); ++k) {
        if (int(*k) <= int(wanted) && KernelLevelSupported(*k)) return *k;
    }
    // Reached only when wanted is below kScalar, as the scalar entry otherwise matches.
    return KernelLevel::kScalar;
}

}  // namespace wexal
