// The split-step pair loops of the product forms (ProductForms.h): the
// scalar ones of ProductSplit.cpp over spectra in either order, and the vector
// ones over spectra in bit-reversed order, one table per instruction set.
#pragma once

#include "bignum/ProductForms.h"
#include "fft/ThreadTeam.h"
#include "fft/fft.h"

namespace wexal::detail {

// The pair loop of a form over the transform data (element 1 of the
// FftArrays), nfft >= 4, nc = cosineLength, C = the table after the
// twiddles: for nc > 0 the cosine table (nc >= nfft/4) and spectra in
// natural order; for nc < 0 the split table (-nc >= nfft/4, nfft >= 8) and
// spectra in bit-reversed order, where every value an inverse split stores
// is conjugated for the backward transform. The couples are shared among
// the team's threads when there is a team; in bit-reversed order the vector
// loops of the kernel level take all but the first few.
using SplitProductLoop = void (*)(int nfft, const ProductArrays& data, int nc, const double* C,
                                  ThreadTeam* team, FftKernel kernel);
// Indexed by FormId.
extern const SplitProductLoop kSplitProducts[kFormCount];

// The vector loops of one instruction set: each runs the couples c = W ..
// cEnd - 1 (W = couples per vector) of spectra in bit-reversed order with
// the split table R; the scalar loops run those below W.
struct SplitKernelTable {
    void (*loops[kFormCount])(int cEnd, const ProductArrays& data, const double* R,
                              ThreadTeam* team);
    int couples;  // per vector
};

const SplitKernelTable& SplitAvx2Kernels();
const SplitKernelTable& SplitAvx512Kernels();

}  // namespace wexal::detail
