// The split-step loops of the product forms (ProductForms.h): the
// scalar ones of ProductSplit.cpp over spectra in either order, and the vector
// ones over spectra in bit-reversed order, one table per instruction set.
#pragma once

#include "bignum/ProductForms.h"
#include "exec/Exec.h"
#include "fft/fft.h"

namespace wexal::detail {

// The split loop of a form over the transform data (element 1 of the
// FftArrays), nfft >= 4, with the split table of the spectra's order
// (table.length >= nfft/4): in natural order the cosine table; in
// bit-reversed order (nfft >= 8) the split table, and every value an
// inverse split stores is conjugated for the backward transform. The couples are shared among
// the team's threads when there is a team; in bit-reversed order the vector
// loops of the kernel level take all but the first few.
using SplitProductLoop = void (*)(int nfft, const ProductArrays& data, SplitTable table,
                                  ThreadTeam* team, KernelLevel kernel);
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
