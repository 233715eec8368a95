// The split-step loops with AVX-512: four couples per vector.
// This file alone is compiled with -mavx512f -mavx512dq -mfma.
#include "bignum/ProductSplitVector.h"
#include "fft/FftAvx512Ops.h"

namespace wexal::detail {

const SplitKernelTable& SplitAvx512Kernels() {
    return SplitLoops<Avx512>::kTable;
}

}  // namespace wexal::detail
