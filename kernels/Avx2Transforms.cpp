// The transform stages and the split-step loops with AVX2 and FMA: two
// complex values (two couples) per vector. This file alone is compiled with
// -mavx2 -mfma -ffp-contract=fast: fused multiply-adds are welcome inside
// the transforms and split loops.
#include "bignum/ProductSplitVector.h"
#include "fft/FftAvx2Ops.h"
#include "fft/FftStageKernels.h"
#include "kernels/LevelKernels.h"

namespace wexal::detail {

const FftKernelTable& Avx2FftKernels() {
    return StageKernels<Avx2>::kTable;
}

const SplitKernelTable& Avx2SplitKernels() {
    return SplitLoops<Avx2>::kTable;
}

}  // namespace wexal::detail
