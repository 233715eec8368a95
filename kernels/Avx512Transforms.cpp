// The transform stages and the split-step loops with AVX-512: four complex
// values (four couples) per vector. This file alone is compiled with
// -mavx512f -mavx512dq -mfma -ffp-contract=fast: fused multiply-adds are
// welcome inside the transforms and split loops.
#include "bignum/ProductSplitVector.h"
#include "fft/FftAvx512Ops.h"
#include "fft/FftStageKernels.h"
#include "kernels/LevelKernels.h"

namespace wexal::detail {

const FftKernelTable& Avx512FftKernels() {
    return StageKernels<Avx512>::kTable;
}

const SplitKernelTable& Avx512SplitKernels() {
    return SplitLoops<Avx512>::kTable;
}

}  // namespace wexal::detail
