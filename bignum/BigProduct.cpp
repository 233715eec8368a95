// The transform products of the Newton steps: BigProduct, BigProductTransformed,
// BigSquare and BigSquareHeld, and the gather they share. Checked
// products (ProductContext::Checks) are taken whole first and again in
// parts when their check fails (PartProducts.cpp); their gather is their
// check, into a number that is not an operand.
#include <algorithm>
#include <cassert>

#include "bignum/HalfProducts.h"
#include "bignum/PartProducts.h"
#include "bignum/bignum.h"

namespace wexal {

using detail::GatherWhole;
using detail::GatherWholeInto;
using detail::TakeWholeFirst;

SpreadSource BigSpread(int len, int radix, int nfft, int offset, const BigWord* x, double* D,
                       const ProductContext& ctx) {
    if (FftProductsBitReversed(nfft, ctx.fft)) {
        // Left to the forward transform, which counts the elements it
        // makes where they take a pass of their own; the digits are read here.
        const SpreadSource s = SpreadOf(len, radix, nfft, offset, x, D, ctx.fft.kernel);
        CountTraffic(TrafficKind::kSpreads, int64_t{2} * s.m, 0);
        return s;
    }
    BigToFftArray(len, radix, nfft, offset, x, D, ctx.fft.team, ctx.fft.kernel);
    return {};
}

void BigGather(int len, int radix, int nfft, double* D, BigWord* out, ProductContext& ctx) {
    ctx.NoteGathered(detail::MeasuredGather(len, radix, nfft, D, out, ctx));
}

void BigProduct(int len, int radix, const BigWord* a, const BigWord* b, BigWord* result, int nfft,
                double* D1, double* D2, ProductContext& ctx) {
    assert(D1 != D2);
    if (detail::TakesHalves(nfft, ctx)) {
        return detail::BigProductByHalves(len, radix, a, b, result, nfft, ctx);
    }
    detail::RequireArrays(nfft, ctx);
    if (TakeWholeFirst(nfft, ctx)) {
        const SpreadSource as = BigSpread(len, radix, nfft, 0, a, D1, ctx);
        const SpreadSource bs = BigSpread(len, radix, nfft, 0, b, D2, ctx);
        FftMulPair(nfft, D1, D2, ctx.fft, as, bs);
        ctx.transformDoubles += 3 * int64_t(nfft);
        if (GatherWholeInto(len, radix, nfft, D2, result, result == a || result == b, ctx)) return;
    }
    detail::BigProductInParts(len, radix, a, b, result, nfft, D1, D2, ctx);
}

bool BigProductTransformed(int len, int radix, const double* H, int offset, const BigWord* b,
                           BigWord* result, int nfft, double* D, ProductContext& ctx) {
    assert(H != D);
    detail::RequireArrays(nfft, ctx);
    // Start the spread at a nonzero digit: the wrap element, which carries
    // the sign of the product, must not be zero unless the product is.
    int s = offset;
    while (s < len && b[kFirstDigitWord + s] == 0)
        ++s;
    if (TakeWholeFirst(nfft, ctx)) {
        const SpreadSource bs = BigSpread(len, radix, nfft, s, b, D, ctx);
        FftMulHeld(nfft, H, D, ctx.fft, bs);
        ctx.transformDoubles += 2 * int64_t(nfft);
        if (GatherWholeInto(len, radix, nfft, D, result, result == b, ctx)) return true;
    }
    detail::BigProductTransformedInParts(len, radix, H, s, b, result, nfft, D, ctx);
    return false;
}

void BigSquare(int len, int radix, const BigWord* a, BigWord* result, int nfft, double* D,
               ProductContext& ctx) {
    if (detail::TakesHalves(nfft, ctx)) {
        return detail::BigProductByHalves(len, radix, a, a, result, nfft, ctx);
    }
    detail::RequireArrays(nfft, ctx);
    if (TakeWholeFirst(nfft, ctx)) {
        const SpreadSource as = BigSpread(len, radix, nfft, 0, a, D, ctx);
        FftSquare(nfft, D, ctx.fft, as);
        ctx.transformDoubles += 2 * int64_t(nfft);
        if (GatherWholeInto(len, radix, nfft, D, result, result == a, ctx)) return;
    }
    detail::BigSquareInParts(len, radix, a, result, nfft, D, ctx);
}

void BigSquareHeld(int len, int radix, double* H, const BigWord* a, BigWord* result, int nfft,
                   ProductContext& ctx) {
    assert(a != result);
    detail::RequireArrays(nfft, ctx);
    if (TakeWholeFirst(nfft, ctx)) {
        FftSquareHeld(nfft, H, ctx.fft);
        ctx.transformDoubles += nfft;
        if (GatherWhole(len, radix, nfft, H, result, ctx)) return;
    }
    BigSquare(len, radix, a, result, nfft, H, ctx);
}

}  // namespace wexal
