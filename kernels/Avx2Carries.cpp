// The gather's vector carries with AVX2 (four places per vector). This file
// alone is compiled with -mavx2 -mfma -fno-trapping-math, without
// contraction: exact integer arithmetic in doubles.
#include "bignum/BigCarryBlock.h"
#include "kernels/LevelKernels.h"

namespace wexal::detail {

const GatherKernelTable& Avx2GatherKernels() {
    return kVectorGatherKernels;
}

}  // namespace wexal::detail
