// The kernel levels of the transform stages, behind one table of entry
// points, built from one template (FftStageKernels.h) by
// FftKernelsScalar.cpp, FftKernelsAvx2.cpp and FftKernelsAvx512.cpp, each
// compiled for its own instruction set and called only when the CPU has it.
#pragma once

#include "fft/fft.h"

namespace wexal::detail {

struct FftKernelTable {
    // The sets i0, i0 + 2, ..., i1 - 2 (doubles, multiples of width) of block
    // g of a radix-8 stage of span l; block points at the block's first double.
    void (*middleSets)(int l, double* block, const double* twiddles, int g, int i0, int i1);
    // The sets i0 .. i1 - 2 of a final stage of radix 8, 4 or 2 at span l,
    // storing conjugates when conj is set; c = cos(pi/4) from the table.
    void (*finalSets)(int radix, bool conj, int l, double* data, double c, int i0, int i1);
    // The transposed forms, for a forward transform that leaves bit-reversed
    // order: a middle stage's sets take their twiddles first and then the
    // transposed 8-point kernel; the final stage (radix 4 or 2, no twiddles,
    // no conjugates) runs first.
    void (*middleSetsT)(int l, double* block, const double* twiddles, int g, int i0, int i1);
    void (*finalSetsT)(int radix, int l, double* data, int i0, int i1);
    // The first stage of such a transform on data whose upper half is zero:
    // the sets i0 .. i1 - 2 of the one block of radix 8, 4 or 2 at span
    // l = nfft / radix, which read only their first radix/2 values and take the
    // others as zero (no twiddles; c = cos(pi/4) from the table).
    void (*halfSetsT)(int radix, int l, double* data, double c, int i0, int i1);
    // The first radix-8 stage over the sets of 8 adjacent complex values whose
    // doubles lie in [lo, hi) (multiples of 16), set g twiddled by w_g.
    void (*firstSets)(double* data, const double* twiddles, int lo, int hi);
    // Its transposed form: the last stage of a forward transform that leaves
    // bit-reversed order.
    void (*firstSetsT)(double* data, const double* twiddles, int lo, int hi);
    // Doubles per vector: the spans and set ranges a kernel takes are multiples of it.
    int width;
};

// The table of the level that runs when kernel is asked for (UsableKernelLevel).
const FftKernelTable& FftKernelsOf(KernelLevel kernel);
const FftKernelTable& FftScalarKernels();
const FftKernelTable& FftAvx2Kernels();
const FftKernelTable& FftAvx512Kernels();

}  // namespace wexal::detail
