// The stage kernels of the level that runs when a level is asked for.
#include "fft/FftKernels.h"

namespace wexal::detail {

const FftKernelTable& FftKernelsOf(KernelLevel level) {
    switch (UsableKernelLevel(level)) {
        case KernelLevel::kAvx512:
            return FftAvx512Kernels();
        case KernelLevel::kAvx2:
            return FftAvx2Kernels();
        case KernelLevel::kScalar:
            break;
    }
    return FftScalarKernels();
}

}  // namespace wexal::detail
