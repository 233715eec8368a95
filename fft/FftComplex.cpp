// The entry points of the complex transforms: the tables they need, the
// kernel level and threads they run with, then the stages (FftSchedule.cpp).
#include <cassert>
#include <cstdint>

#include "fft/FftSchedule.h"
#include "fft/fft.h"

namespace wexal {

using detail::BackwardStages;
using detail::ForwardStages;
using detail::ForwardStagesT;
using detail::Runner;

namespace {

// The runner of a transform of nfft doubles with ws.
Runner RunnerFor(int nfft, const FftWorkspace& ws) {
    assert(IsPowerOfTwo(nfft) && nfft >= 2 && ws.tables);
    return Runner{&detail::FftKernelsOf(ws.kernel), ws.exec().For(nfft)};
}

}  // namespace

void FftComplex(int nfft, int direction, double* data, const FftWorkspace& ws) {
    const Runner run = RunnerFor(nfft, ws);
    const double* twiddles = ws.tables->Twiddles(nfft);
    int32_t* scratch = ws.tables->BitReverseScratch(nfft);
    if (nfft > 4) {
        if (direction >= 0) {
            FftBitReverse(nfft, scratch, data, run.exec.team);
            ForwardStages(run, nfft, data, twiddles);
        } else {
            FftBitReverseConj(nfft, scratch, data, run.exec.team);
            BackwardStages(run, nfft, data, twiddles);
        }
    } else if (nfft == 4) {
        // The 2-point transform is the same in both directions.
        ForwardStages(run, 4, data, twiddles);
    }
}

void FftForwardToBitReversed(int nfft, double* data, const FftWorkspace& ws, bool lowerHalfOnly,
                             const FftFill* fill) {
    assert(nfft >= 16 && (lowerHalfOnly || !fill));
    ForwardStagesT(RunnerFor(nfft, ws), nfft, data, ws.tables->Twiddles(nfft), lowerHalfOnly, fill);
}

void FftBackwardFromBitReversed(int nfft, double* data, const FftWorkspace& ws) {
    assert(nfft >= 16);
    BackwardStages(RunnerFor(nfft, ws), nfft, data, ws.tables->Twiddles(nfft));
}

int FftPassesOverMemory(int nfft, const FftWorkspace& ws) {
    return detail::PassesOverMemory(RunnerFor(nfft, ws), nfft);
}

bool FftProductsBitReversed(int nfft, const FftWorkspace& ws) {
    return nfft >= kFftBitReversedMin && UsableKernelLevel(ws.kernel) != KernelLevel::kScalar;
}

}  // namespace wexal
