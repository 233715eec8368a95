// The gather's vector carries with AVX2 (four places per vector).
// This file alone is compiled with -mavx2 -mfma -fno-trapping-math.
#include "bignum/BigCarryBlock.h"

namespace wexal::detail {

int64_t CarryBlockAvx2(const double* coefficient, double scale, int top, int bottom, double R,
                       BigWord* digit, double& worst) {
    return CarryBlockVector(coefficient, scale, top, bottom, R, digit, worst);
}

}  // namespace wexal::detail
