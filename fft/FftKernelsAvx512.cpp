// The transform stages with AVX-512: four complex values per vector.
// This file alone is compiled with -mavx512f -mavx512dq -mfma.
#include "fft/FftAvx512Ops.h"
#include "fft/FftKernels.h"
#include "fft/FftStageKernels.h"

namespace wexal::detail {

const FftKernelTable& FftAvx512Kernels() {
    using S = StageKernels<Avx512>;
    static constexpr FftKernelTable table{S::MiddleSets, S::FinalSets,  S::MiddleSetsT,
                                          S::FinalSetsT, S::HalfSetsT,  S::FirstSets,
                                          S::FirstSetsT, Avx512::kWidth};
    return table;
}

}  // namespace wexal::detail
