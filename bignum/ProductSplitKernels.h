// The split-step loops of the product forms (ProductForms.h): the
// scalar ones of ProductSplit.cpp over spectra in either order, and, over
// spectra in bit-reversed order, the loops of each level's kernel table.
#pragma once

#include "bignum/ProductForms.h"
#include "exec/Exec.h"
#include "fft/fft.h"
#include "kernels/LevelKernels.h"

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

// The split loop of a form over the couples c = cBegin .. cEnd - 1 (1 <=
// cBegin < cEnd <= nfft/4, multiples of 16 but the first) of spectra in
// bit-reversed order (nfft >= 64) with their split table, and the value N/2
// with the range that begins at couple 1, on the calling thread: each couple
// computed as kSplitProducts computes it, the vector loops of the kernel
// level taking the same couples.
using SplitCoupleRange = void (*)(int nfft, const ProductArrays& data, SplitTable table,
                                  int cBegin, int cEnd, KernelLevel kernel);
extern const SplitCoupleRange kSplitRanges[kFormCount];

// The split loops of the kernel table come in the forms of ProductForms.h.
static_assert(kSplitForms == kFormCount);

}  // namespace wexal::detail
