// KernelsFor: the table of each kernel level, filled on first use and only
// for a level the CPU runs, so that no function compiled for an instruction
// set the CPU lacks is ever reached.
#include "bignum/LevelKernels.h"

#include "bignum/BigAddPlaces.h"
#include "bignum/BigCarryKernels.h"

namespace wexal::detail {

const LevelKernels& KernelsFor(KernelLevel level) {
    switch (UsableKernelLevel(level)) {
        case KernelLevel::kAvx512: {
            static const LevelKernels kAvx512{KernelLevel::kAvx512, &SplitAvx512Kernels(),
                                              CarryBlockAvx512, &PlacesAvx512Kernels(),
                                              SpreadChunkAvx512};
            return kAvx512;
        }
        case KernelLevel::kAvx2: {
            static const LevelKernels kAvx2{KernelLevel::kAvx2, &SplitAvx2Kernels(), CarryBlockAvx2,
                                            &PlacesAvx2Kernels(), SpreadChunkAvx2};
            return kAvx2;
        }
        case KernelLevel::kScalar:
            break;
    }
    static constexpr PlacesKernels kPlainPlaces{Places<false>, Places<true>};
    static constexpr LevelKernels kScalar{KernelLevel::kScalar, nullptr, nullptr, &kPlainPlaces,
                                          SpreadChunkPlain};
    return kScalar;
}

}  // namespace wexal::detail
