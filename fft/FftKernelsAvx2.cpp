// The transform stages with AVX2 and FMA: two complex values per vector.
// This file alone is compiled with -mavx2 -mfma.
#include "fft/FftAvx2Ops.h"
#include "fft/FftKernels.h"
#include "fft/FftStageKernels.h"

namespace wexal::detail {

const FftKernelTable& FftAvx2Kernels() {
    using S = StageKernels<Avx2>;
    static constexpr FftKernelTable table{S::MiddleSets, S::FinalSets, S::MiddleSetsT,
                                          S::FinalSetsT, S::HalfSetsT, S::FirstSets,
                                          S::FirstSetsT, Avx2::kWidth};
    return table;
}

}  // namespace wexal::detail
