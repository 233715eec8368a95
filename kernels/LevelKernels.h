// The kernel table of a level: every vector kernel the engine's inner loops
// call (transform stages, split-step loops, gather carries, spread
// balancing, additions), chosen for one kernel level in one struct and filled
// once per process by that level's file:
//
//   kernels/LevelScalar.cpp   the reference: one complex value at a time, no
//                             fused multiply-adds
//   kernels/LevelAvx2.cpp     from Avx2Transforms.cpp, Avx2Carries.cpp and
//   kernels/LevelAvx512.cpp   Avx2Integers.cpp (and the Avx512 ones), each
//                             compiled with the flags its kernels need
//
// Code that runs a kernel asks for the table (Exec::kernels(), KernelsOf)
// and calls its entry; nothing else looks at the level to pick a kernel.
// The bodies are templates written once over a level's operations, beside
// the code that drives them (fft/FftStageKernels.h,
// bignum/ProductSplitVector.h, bignum/BigCarryBlock.h, bignum/SpreadChunk.h,
// bignum/BigAddPlaces.h); the files of kernels/ only instantiate them.
#pragma once

#include <cstdint>

#include "bignum/BigWord.h"
#include "exec/KernelLevel.h"

namespace wexal {

class ThreadTeam;

namespace detail {

struct ProductArrays;

// The transform stages (fft/FftStageKernels.h).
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

// The forms of a product (bignum/ProductForms.h's FormId) the split loops come in.
inline constexpr int kSplitForms = 7;

// The split-step loops over spectra in bit-reversed order
// (bignum/ProductSplitVector.h; bignum/ProductSplitScalar.h at the scalar
// level): loops[form] runs the couples c = cBegin .. cEnd - 1 (cBegin a
// multiple of couples, at least couples) with the split table R on the
// team's threads; the couples below `couples` run one at a time in
// bignum/ProductSplit.cpp.
struct SplitKernelTable {
    void (*loops[kSplitForms])(int cBegin, int cEnd, const ProductArrays& data, const double* R,
                               ThreadTeam* team);
    int couples;  // per vector
};

// The kernels of the gather's carries run kCarryChains blocks side by side.
inline constexpr int kCarryChains = 4;

// The gather's carries (bignum/BigFftArray.cpp's CarryPlaces): rounds
// coefficient[k] * scale for the places of the blocks c = 0 ..
// kCarryChains - 1, bottom[c] down to top[c], and carries each block from
// no carry in into digit; carry[c] gets each block's carry out and worst[c]
// its largest distance of a coefficient from its integer. Serial chains at
// the scalar level (bignum/BigCarrySerial.h), vector carries from
// kVectorCarryRadix on at the others (bignum/BigCarryBlock.h).
struct GatherKernelTable {
    void (*carryBlocks)(const double* coefficient, double scale, const int top[],
                        const int bottom[], int64_t carry[], int radix, BigWord* digit,
                        double worst[]);
};

// The balancing of a spread (bignum/SpreadChunk.h): elements low .. high of
// the spread from the digits (m of them), given the carry into high (-1:
// not known), returning the carry into low - 1. The same elements at every
// level: exact conversions of integers.
struct SpreadKernelTable {
    int (*chunk)(int low, int high, int m, int radix, const BigWord* digits, double* D, int carry);
};

// The block bodies of long additions and subtractions (bignum/BigAddPlaces.h):
// positions hi - 1 down to lo of x + (y shifted right by shift places), or
// x - y shifted, into z with carry (borrow) c in; they return the carry
// (borrow) out of lo. Exact at every level.
struct AddKernelTable {
    int (*add)(int radix, int shift, const BigWord* x, const BigWord* y, BigWord* z, int lo, int hi,
               int c);
    int (*sub)(int radix, int shift, const BigWord* x, const BigWord* y, BigWord* z, int lo, int hi,
               int c);
};

// Every kernel of one level. Vector levels round differently from the scalar
// one inside the transforms and split loops only (fused multiply-adds); the
// products round their coefficients to integers, which absorbs it.
struct LevelKernels {
    KernelLevel level;
    // Whether products take the transforms that never permute, with the
    // split loops over spectra in bit-reversed order (from
    // kFftBitReversedMin doubles on): the vector levels do; the scalar level
    // keeps the permuting transforms, as the reference.
    bool bitReversedProducts;
    FftKernelTable fft;
    SplitKernelTable split;
    GatherKernelTable gather;
    SpreadKernelTable spread;
    AddKernelTable add;
};

// The tables of each level, filled on first use; call a vector level's only
// when KernelLevelSupported says the CPU runs it.
const LevelKernels& ScalarLevelKernels();
const LevelKernels& Avx2LevelKernels();
const LevelKernels& Avx512LevelKernels();

// The parts of the vector tables, from the files compiled for each
// instruction set (kernels/Avx2*.cpp, kernels/Avx512*.cpp).
const FftKernelTable& Avx2FftKernels();
const SplitKernelTable& Avx2SplitKernels();
const GatherKernelTable& Avx2GatherKernels();
const SpreadKernelTable& Avx2SpreadKernels();
const AddKernelTable& Avx2AddKernels();
const FftKernelTable& Avx512FftKernels();
const SplitKernelTable& Avx512SplitKernels();
const GatherKernelTable& Avx512GatherKernels();
const SpreadKernelTable& Avx512SpreadKernels();
const AddKernelTable& Avx512AddKernels();

// The serial carries of the scalar level, which the vector levels take for
// radices below kVectorCarryRadix.
void CarryBlocksSerial(const double* coefficient, double scale, const int top[], const int bottom[],
                       int64_t carry[], int radix, BigWord* digit, double worst[]);

}  // namespace detail
}  // namespace wexal
