// The split-step loops with AVX2 and FMA: two couples per vector.
// This file alone is compiled with -mavx2 -mfma.
#include "bignum/ProductSplitVector.h"
#include "fft/FftAvx2Ops.h"

namespace wexal::detail {

const SplitKernelTable& SplitAvx2Kernels() {
    return SplitLoops<Avx2>::kTable;
}

}  // namespace wexal::detail
