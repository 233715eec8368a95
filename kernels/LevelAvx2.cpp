// The kernel table of the AVX2 level (AVX2 and FMA), from the files compiled
// for that instruction set: the transforms and split loops with fused
// multiply-adds (Avx2Transforms.cpp), the gather's exact carries
// (Avx2Carries.cpp), the spread's balancing and the additions
// (Avx2Integers.cpp).
#include "kernels/LevelKernels.h"

namespace wexal::detail {

const LevelKernels& Avx2LevelKernels() {
    static const LevelKernels kernels{
        .level = KernelLevel::kAvx2,
        .bitReversedProducts = true,
        .fft = Avx2FftKernels(),
        .split = Avx2SplitKernels(),
        .gather = Avx2GatherKernels(),
        .spread = Avx2SpreadKernels(),
        .add = Avx2AddKernels(),
    };
    return kernels;
}

}  // namespace wexal::detail
