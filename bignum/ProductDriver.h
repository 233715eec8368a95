// The product driver of every form (ProductStages.cpp) on each of the ways
// a product can run its stages, for the public product entry points and for
// tests that compare the ways; private to bignum/.
#pragma once

#include <cstdint>

#include "bignum/ProductForms.h"
#include "bignum/bignum.h"

namespace wexal::detail {

// How a product runs its stages; every way gives the same bits.
enum class ProductPath : uint8_t {
    // The permuting transforms, spectra in natural order: the scalar
    // level's, the reference.
    kNatural,
    // The transforms that never permute, spectra in bit-reversed order,
    // each stage a pass of its own.
    kBitReversed,
    // Those, with the forward transforms' row passes (of the fresh
    // operands), the split step and the backward transform's row pass run
    // chunk couple by chunk couple: a chunk of rows and the one that holds
    // its mirrored frequencies, each in cache from its forward rows to its
    // backward ones.
    kFused,
};

// The way the products of nfft doubles with ws take: fused where the
// transforms never permute and take more than one chunk of rows, unless
// ws.fuseProducts is off.
ProductPath ProductPathFor(int nfft, const FftWorkspace& ws);
// Whether the fused way can run at nfft with ws (every kernel level).
bool FusedPathRuns(int nfft, const FftWorkspace& ws);

// A product of form id on the FftArrays p: its forward transforms of the
// fresh operands (filled from as and bs when they hold digits, which only
// the bit-reversed ways take), the split step, and the backward transform
// unless the form leaves a spectrum.
using ProductDriver = void (*)(int nfft, const ProductArrays& p, const FftWorkspace& ws,
                               const SpreadSource& as, const SpreadSource& bs, ProductPath path);
extern const ProductDriver kProductDrivers[kFormCount];

// The passes over memory of a product of form id of nfft doubles with ws on
// path, each a read and a write of one FftArray: its transforms' passes, the
// split step's (one for each array it reads), the fused way's pass over its
// chunk couples likewise; the spread's fill and the gather are not counted.
int ProductPasses(FormId id, int nfft, const FftWorkspace& ws, ProductPath path);

// The chunk couple u of a spectrum in bit-reversed order in chunks of
// chunk doubles, u = 0 .. ChunkCouples - 1: chunks first and second (the
// same chunk when it holds its own mirrored frequencies: chunks 0 and 1) and
// the split step's couples cBegin .. cEnd - 1 (ProductSplit.cpp's
// numbering), which lie in those two chunks and nowhere else.
struct ChunkCouple {
    int first;
    int second;
    int cBegin;
    int cEnd;
};
ChunkCouple ChunkCoupleOf(int u, int chunk);
inline int ChunkCouples(int nfft, int chunk) {
    return nfft / chunk / 2 + 1;
}

}  // namespace wexal::detail
