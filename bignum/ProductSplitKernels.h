// The vector forms of the split-step pair loops over spectra in bit-reversed
// order, one table per instruction set. Each runs the couples c = W .. cEnd - 1
// (W = couples per vector); the scalar loops run those below W.
#pragma once

#include "fft/ThreadTeam.h"
#include "fft/fft.h"

namespace wexal::detail {

struct SplitKernelTable {
    void (*mulPair)(int cEnd, double* X, double* Y, const double* R, ThreadTeam* team);
    void (*mulHeld)(int cEnd, const double* H, double* Y, const double* R, ThreadTeam* team);
    void (*mulIntoHeld)(int cEnd, double* X, double* H, const double* R, ThreadTeam* team);
    void (*mulSpectral)(int cEnd, double* X, double* Y, const double* R, ThreadTeam* team);
    void (*mulAccumulate)(int cEnd, const double* H, const double* Y, double* Z, const double* R,
                          ThreadTeam* team);
    void (*square)(int cEnd, double* X, const double* R, ThreadTeam* team);
    void (*squareHeld)(int cEnd, double* H, const double* R, ThreadTeam* team);
    int couples;  // per vector
};

const SplitKernelTable& SplitAvx2Kernels();
const SplitKernelTable& SplitAvx512Kernels();

}  // namespace wexal::detail
