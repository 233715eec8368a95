// The gather's vector carries with AVX-512 (eight places per vector). This
// file alone is compiled with -mavx512f -mavx512dq -mavx2 -mfma
// -fno-trapping-math, without contraction: exact integer arithmetic in
// doubles.
#include "bignum/BigCarryBlock.h"
#include "kernels/LevelKernels.h"

namespace wexal::detail {

const GatherKernelTable& Avx512GatherKernels() {
    return kVectorGatherKernels;
}

}  // namespace wexal::detail
