// The gather's vector carries with AVX2 (four places per vector). This file
// alone is compiled with -mavx2 -mfma -fno-trapping-math, without
// contraction: exact integer arithmetic in doubles.
#include "bignum/BigCarryBlock.h"
#include "kernels/LevelKernels.h"

namespace wexal::detail {
namespace {

void CarryGroup(const double* coefficient, double scale, const int top[], const int bottom[],
                int64_t carry[], int radix, BigWord* digit, double worst[]) {
    if (radix < kVectorCarryRadix) {
        CarryBlocksSerial(coefficient, scale, top, bottom, carry, radix, digit, worst);
        return;
    }
    for (int c = 0; c < kCarryChains; ++c) {
        worst[c] = 0;
        carry[c] = CarryBlockVector(coefficient, scale, top[c], bottom[c], radix, digit, worst[c]);
    }
}

}  // namespace

const GatherKernelTable& Avx2GatherKernels() {
    static constexpr GatherKernelTable kernels{CarryGroup};
    return kernels;
}

}  // namespace wexal::detail
