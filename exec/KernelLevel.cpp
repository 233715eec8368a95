// The kernel levels: their names, and what this CPU can run. The one place
// that asks the CPU.
#include "exec/KernelLevel.h"

#include <initializer_list>

namespace wexal {

const char* KernelLevelName(KernelLevel level) {
    switch (level) {
        case KernelLevel::kAvx2:
            return "avx2";
        case KernelLevel::kAvx512:
            return "avx512";
        // Scalar leaves the switch for the final return, which also names any value outside the
        // three levels.
        case KernelLevel::kScalar:
            break;
    }
    return "scalar";
}

bool KernelLevelSupported(KernelLevel level) {
    switch (level) {
        case KernelLevel::kAvx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        case KernelLevel::kAvx512:
            // The recursive call makes AVX2 and FMA part of the AVX-512 condition, so a CPU that
            // passes here can also run the level below.
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                   KernelLevelSupported(KernelLevel::kAvx2);
        case KernelLevel::kScalar:
            break;
    }
    return true;
}

KernelLevel BestKernelLevel() {
    // The order matters: the first supported level is returned, so the widest must come first.
    for (KernelLevel k : {KernelLevel::kAvx512, KernelLevel::kAvx2}) {
        if (KernelLevelSupported(k)) return k;
    }
    return KernelLevel::kScalar;
}

KernelLevel UsableKernelLevel(KernelLevel wanted) {
    if (wanted == KernelLevel::kAvx512 && KernelLevelSupported(KernelLevel::kAvx512)) {
        return KernelLevel::kAvx512;
    }
    // A refused AVX-512 request also lands here and drops to AVX2 if possible. A request for AVX2
    // is never raised to AVX-512.
    if (wanted != KernelLevel::kScalar && KernelLevelSupported(KernelLevel::kAvx2)) {
        return KernelLevel::kAvx2;
    }
    return KernelLevel::kScalar;
}

}  // namespace wexal
