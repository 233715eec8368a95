// The kernel table of the scalar level, the reference every other level is
// tested against: one complex value (one couple, one place) at a time, every
// sum and product rounded on its own (no fused multiply-adds: the project
// builds with -ffp-contract=off), the gather's carries as serial chains.
#include "bignum/BigAddPlaces.h"
#include "bignum/BigCarrySerial.h"
#include "bignum/ProductSplitScalar.h"
#include "bignum/SpreadChunk.h"
#include "fft/FftScalarOps.h"
#include "fft/FftStageKernels.h"
#include "kernels/LevelKernels.h"

namespace wexal::detail {

void CarryBlocksSerial(const double* coefficient, double scale, const int top[], const int bottom[],
                       int64_t carry[], int radix, BigWord* digit, double worst[]) {
    CarryGroupSerial(coefficient, scale, top, bottom, carry, radix, digit, worst);
}

const LevelKernels& ScalarLevelKernels() {
    static constexpr LevelKernels kernels{
        .level = KernelLevel::kScalar,
        .bitReversedProducts = false,
        .fft = StageKernels<Scalar>::kTable,
        .split = ScalarSplitLoops::kTable,
        .gather = {CarryBlocksSerial},
        .spread = kSpreadKernels,
        .add = kAddKernels,
    };
    return kernels;
}

}  // namespace wexal::detail
