// KernelsOf: the one choice of a kernel table. Only the table of a level the
// CPU runs is ever filled or reached, so that no function compiled for an
// instruction set the CPU lacks is called.
#include "kernels/LevelKernels.h"

namespace wexal {

const detail::LevelKernels& KernelsOf(KernelLevel wanted) {
    switch (UsableKernelLevel(wanted)) {
        case KernelLevel::kAvx512:
            return detail::Avx512LevelKernels();
        case KernelLevel::kAvx2:
            return detail::Avx2LevelKernels();
        case KernelLevel::kScalar:
            break;
    }
    return detail::ScalarLevelKernels();
}

}  // namespace wexal
