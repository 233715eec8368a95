// The kernel table of the AVX-512 level (F and DQ, with AVX2 and FMA), from
// the files compiled for that instruction set: the transforms and split
// loops with fused multiply-adds (Avx512Transforms.cpp), the gather's exact
// carries (Avx512Carries.cpp), the spread's balancing and the additions
// (Avx512Integers.cpp).
#include "kernels/LevelKernels.h"

namespace wexal::detail {

const LevelKernels& Avx512LevelKernels() {
    static const LevelKernels kernels{
        .level = KernelLevel::kAvx512,
        .bitReversedProducts = true,
        .fft = Avx512FftKernels(),
        .split = Avx512SplitKernels(),
        .gather = Avx512GatherKernels(),
        .spread = Avx512SpreadKernels(),
        .add = Avx512AddKernels(),
    };
    return kernels;
}

}  // namespace wexal::detail
