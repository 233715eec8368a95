// The stage drivers of the transforms (FftSchedule.cpp), private to fft/.
#pragma once

#include "exec/Exec.h"
#include "fft/fft.h"
#include "kernels/LevelKernels.h"

namespace wexal::detail {

// How a transform runs: the stage kernels of its level and the threads of
// its fork-join loops.
struct Runner {
    const FftKernelTable* kernels;
    Exec exec;
    // The chunk of the row pass and the columns of a block of the column
    // pass, in doubles (0: the schedule's choice); tests set them to cut a
    // transform into rows and columns of other shapes. A negative
    // columnWidth runs each long stage as a pass of its own, as transforms
    // whose columns do not fit the scratch do (for measurements beside it).
    int chunk = 0;
    int columnWidth = 0;
};

// The passes over memory of a transform of nfft doubles (those that
// leave bit-reversed order; the others take as many, plus the bit reversal):
// 1 within a chunk, 2 in two passes, else the row pass and one per long stage.
int PassesOverMemory(const Runner& run, int nfft);

// The first span 16 * 8^k of the radix-8 stages of a transform of nfft >= 16
// doubles past the last span they run: the first above nfft/8 when the last
// stage may have span nfft/8 (last), the first at or above nfft/8 otherwise.
int RadixEightEnd(int nfft, bool last);

// The row pass of a transform, chunk by chunk: chunk q is doubles
// q chunk .. q chunk + chunk - 1, whose stages of span below lLocal mix only
// values within it.
struct RowShape {
    int chunk;
    int lLocal;
};
// The row pass that ForwardStagesT (with lowerHalfOnly as given, nfft >= 16)
// ends with, and the one BackwardStages (nfft > 16) begins with.
RowShape ForwardRows(const Runner& run, int nfft, bool lowerHalfOnly);
RowShape BackwardRows(const Runner& run, int nfft);
// The rows of chunk index of BackwardStages' row pass, and of
// ForwardStagesT's (RowChunkT), on the calling thread.
void RowChunk(const Runner& run, const RowShape& rows, double* data, const double* twiddles,
              int index);
void RowChunkT(const Runner& run, const RowShape& rows, double* data, const double* twiddles,
               int index);

// The forward transform of bit-reversed data of nfft doubles (nfft >= 4): the
// spectrum in natural order.
void ForwardStages(const Runner& run, int nfft, double* data, const double* twiddles);
// The forward stages on conjugated bit-reversed data, the last step storing
// conjugates: the backward transform of the data before conjugation.
// Without rows, its row pass (BackwardRows) has been run already.
void BackwardStages(const Runner& run, int nfft, double* data, const double* twiddles,
                    bool rows = true);
// The forward transform of natural-order data, its spectrum left in
// bit-reversed order; with lowerHalfOnly the first stage reads only doubles
// 0 .. nfft/2 (nfft >= 64), made by fill just before when there is one.
// Without rows, its last pass, the rows (ForwardRows), is left to the caller.
void ForwardStagesT(const Runner& run, int nfft, double* data, const double* twiddles,
                    bool lowerHalfOnly, const FftFill* fill, bool rows = true);

}  // namespace wexal::detail
