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

// The runner of a transform of nfft doubles with ws, after growing the
// twiddle table when nfft needs more of it. A longer table serves unchanged
// (prefix property), so only growth rebuilds.
Runner PrepareRun(int nfft, const FftWorkspace& ws) {
    assert(IsPowerOfTwo(nfft) && nfft >= 2);
    assert(twiddleLength(ws.fftIndex) >= 0);
    if (nfft > 4 * int64_t{twiddleLength(ws.fftIndex)}) {
        FftMakeTwiddles(nfft >> 2, ws.fftIndex, ws.fftTable);
    }
    return Runner{&detail::FftKernelsOf(ws.kernel), nfft >= kFftParallelMin ? ws.team : nullptr};
}

}  // namespace

void FftComplex(int nfft, int direction, double* data, const FftWorkspace& ws) {
    const Runner run = PrepareRun(nfft, ws);
    int32_t* scratch = ws.fftIndex + kScratchWord;
    if (nfft > 4) {
        if (direction >= 0) {
            FftBitReverse(nfft, scratch, data, run.team);
            ForwardStages(run, nfft, data, ws.fftTable);
        } else {
            FftBitReverseConj(nfft, scratch, data, run.team);
            BackwardStages(run, nfft, data, ws.fftTable);
        }
    } else if (nfft == 4) {
        // The 2-point transform is the same in both directions.
        ForwardStages(run, 4, data, ws.fftTable);
    }
}

void FftForwardToBitReversed(int nfft, double* data, const FftWorkspace& ws, bool lowerHalfOnly,
                             const FftFill* fill) {
    assert(nfft >= 16 && (lowerHalfOnly || !fill));
    ForwardStagesT(PrepareRun(nfft, ws), nfft, data, ws.fftTable, lowerHalfOnly, fill);
}

void FftBackwardFromBitReversed(int nfft, double* data, const FftWorkspace& ws) {
    assert(nfft >= 16);
    BackwardStages(PrepareRun(nfft, ws), nfft, data, ws.fftTable);
}

bool FftProductsBitReversed(int nfft, const FftWorkspace& ws) {
    return nfft >= kFftBitReversedMin && FftUsableKernel(ws.kernel) != FftKernel::kScalar;
}

}  // namespace wexal
