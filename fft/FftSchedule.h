// The stage drivers of the transforms (FftSchedule.cpp), private to fft/.
#pragma once

#include "exec/Exec.h"
#include "fft/FftKernels.h"
#include "fft/fft.h"

namespace wexal::detail {

// How a transform runs: the stage kernels of its level and the threads of
// its fork-join loops.
struct Runner {
    const FftKernelTable* kernels;
    Exec exec;
};

// The first span 16 * 8^k of the radix-8 stages of a transform of nfft >= 16
// doubles past the last span they run: the first above nfft/8 when the last
// stage may have span nfft/8 (last), the first at or above nfft/8 otherwise.
int RadixEightEnd(int nfft, bool last);

// The forward transform of bit-reversed data of nfft doubles (nfft >= 4): the
// spectrum in natural order.
void ForwardStages(const Runner& run, int nfft, double* data, const double* twiddles);
// The forward stages on conjugated bit-reversed data, the last step storing
// conjugates: the backward transform of the data before conjugation.
void BackwardStages(const Runner& run, int nfft, double* data, const double* twiddles);
// The forward transform of natural-order data, its spectrum left in
// bit-reversed order; with lowerHalfOnly the first stage reads only doubles
// 0 .. nfft/2 (nfft >= 64), made by fill just before when there is one.
void ForwardStagesT(const Runner& run, int nfft, double* data, const double* twiddles,
                    bool lowerHalfOnly, const FftFill* fill);

}  // namespace wexal::detail
