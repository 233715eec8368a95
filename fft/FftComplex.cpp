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
    // A positive chunk or columnWidth overrides the schedule's own choice; a negative columnWidth
    // turns the two-pass form off.
    return Runner{&ws.exec().kernels().fft, ws.exec().For(nfft), ws.chunk, ws.columnWidth};
}

}  // namespace

// Works in place, natural order in and out; direction 0 counts as forward, and nfft = 2, a single
// point, is left as it is.
void FftComplex(int nfft, int direction, double* data, const FftWorkspace& ws) {
    const Runner run = RunnerFor(nfft, ws);
    const double* twiddles = ws.tables->Twiddles(nfft);
    int32_t* scratch = ws.tables->BitReverseScratch(nfft);
    if (nfft > 4) {
        if (direction >= 0) {
            FftBitReverse(nfft, scratch, data, run.exec.team);
            ForwardStages(run, nfft, data, twiddles);
        } else {
            // Conjugating here and again in the final stage makes the forward kernels compute the
            // backward transform.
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
    // A fill makes only doubles 0 to nfft/2, hence the need for lowerHalfOnly, which itself
    // requires nfft >= 64 in ForwardStagesT.
    assert(nfft >= 16 && (lowerHalfOnly || !fill));
    ForwardStagesT(RunnerFor(nfft, ws), nfft, data, ws.tables->Twiddles(nfft), lowerHalfOnly, fill);
}

// Only the output is conjugated here, so data must already hold the conjugate spectrum, as
// FftNegacyclicMul stores it when last is set.
void FftBackwardFromBitReversed(int nfft, double* data, const FftWorkspace& ws) {
    assert(nfft >= 16);
    BackwardStages(RunnerFor(nfft, ws), nfft, data, ws.tables->Twiddles(nfft));
}

// The spectrum is complete only once FftRowPasses::Forward has run on every chunk with the same
// lowerHalfOnly.
void FftForwardBeforeRows(int nfft, double* data, const FftWorkspace& ws, bool lowerHalfOnly,
                          const FftFill* fill) {
    assert(nfft >= 16 && (lowerHalfOnly || !fill));
    ForwardStagesT(RunnerFor(nfft, ws), nfft, data, ws.tables->Twiddles(nfft), lowerHalfOnly, fill,
                   false);
}

void FftBackwardAfterRows(int nfft, double* data, const FftWorkspace& ws) {
    assert(nfft > 16);
    BackwardStages(RunnerFor(nfft, ws), nfft, data, ws.tables->Twiddles(nfft), false);
}

FftRowPasses::FftRowPasses(int nfft, const FftWorkspace& ws)
    : nfft_(nfft), ws_(ws), twiddles_(ws.tables->Twiddles(nfft)) {
    assert(nfft >= 64);
    const Runner run = RunnerFor(nfft, ws);
    // The shapes share a chunk but can differ in span. With nfft = 128 in one chunk, whole.lLocal
    // is 128, so its rows include the span-16 stage; the other two get 16, as their top or final
    // stage takes that span.
    const detail::RowShape whole = detail::ForwardRows(run, nfft, false);
    const detail::RowShape half = detail::ForwardRows(run, nfft, true);
    const detail::RowShape back = detail::BackwardRows(run, nfft);
    assert(whole.chunk == half.chunk && half.chunk == back.chunk);
    chunk_ = back.chunk;
    forwardSpan_[0] = whole.lLocal;
    forwardSpan_[1] = half.lLocal;
    backwardSpan_ = back.lLocal;
}

void FftRowPasses::Forward(double* data, int index, bool lowerHalfOnly) const {
    assert(index >= 0 && index < chunks());
    detail::RowChunkT(RunnerFor(nfft_, ws_), {chunk_, forwardSpan_[lowerHalfOnly ? 1 : 0]}, data,
                      twiddles_, index);
}

// Every chunk must be done before FftBackwardAfterRows; chunks cover disjoint ranges, so their
// order is free.
void FftRowPasses::Backward(double* data, int index) const {
    assert(index >= 0 && index < chunks());
    detail::RowChunk(RunnerFor(nfft_, ws_), {chunk_, backwardSpan_}, data, twiddles_, index);
}

int FftRowChunk(int nfft, const FftWorkspace& ws) {
    return detail::BackwardRows(RunnerFor(nfft, ws), nfft).chunk;
}

// Counts the stages only; the permutation in FftComplex is a further pass.
int FftPassesOverMemory(int nfft, const FftWorkspace& ws) {
    return detail::PassesOverMemory(RunnerFor(nfft, ws), nfft);
}

// The forward, multiply and backward steps of a product must get the same answer, or their orders
// and conjugations disagree.
bool FftProductsBitReversed(int nfft, const FftWorkspace& ws) {
    return nfft >= kFftBitReversedMin && ws.exec().kernels().bitReversedProducts;
}

}  // namespace wexal
