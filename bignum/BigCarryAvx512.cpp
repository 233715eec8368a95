// The gather's vector carries with AVX-512 (eight places per vector).
// This file alone is compiled with -mavx512f -mavx512dq -mavx2 -mfma
// -fno-trapping-math.
#include "bignum/BigCarryBlock.h"

namespace wexal::detail {

int64_t CarryBlockAvx512(const double* coefficient, double scale, int top, int bottom, double R,
                         BigWord* digit, double& worst) {
    return CarryBlockVector(coefficient, scale, top, bottom, R, digit, worst);
}

}  // namespace wexal::detail
