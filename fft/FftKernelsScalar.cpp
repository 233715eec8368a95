// The transform stages at the scalar kernel level: the stage kernels on one
// complex value at a time, with every sum and product rounded on its own.
#include "fft/FftKernels.h"
#include "fft/FftScalarOps.h"
#include "fft/FftStageKernels.h"

namespace wexal::detail {

const FftKernelTable& FftScalarKernels() {
    using S = StageKernels<Scalar>;
    static constexpr FftKernelTable table{S::MiddleSets, S::FinalSets,  S::MiddleSetsT,
                                          S::FinalSetsT, S::HalfSetsT,  S::FirstSets,
                                          S::FirstSetsT, Scalar::kWidth};
    return table;
}

}  // namespace wexal::detail
