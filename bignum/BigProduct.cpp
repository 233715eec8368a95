// The transform products of the Newton steps: BigProduct, BigProductTransformed,
// BigSquare and BigSquareTransformed, and the gather they share. Checked
// products (ProductContext::Checks) are taken whole first and again in
// parts when their check fails (PartProducts.cpp); their gather is their
// check, into a number that is not an operand.
#include <algorithm>
#include <cassert>

#include "bignum/PartProducts.h"
#include "bignum/bignum.h"

namespace wexal {

using detail::TakeWholeFirst;
using detail::GatherWhole;
using detail::GatherWholeInto;

SpreadSource BigSpread(int n, int radix, int nfft, int offset, const int32_t* x, double* D,
                       const ProductContext& ctx) {
    if (FftProductsBitReversed(nfft, ctx.fft)) {
        return SpreadOf(n, radix, nfft, offset, x, D, ctx.fft.kernel);
    }
    BigToFftArray(n, radix, nfft, offset, x, D, ctx.fft.team, ctx.fft.kernel);
    return {};
}

void BigGather(int n, int radix, int nfft, double* D, int32_t* out, ProductContext& ctx) {
    if (ctx.beforeGather) ctx.beforeGather(ctx.beforeGatherContext, nfft, D);
    const double distance = BigFromFftArray(n, radix, nfft, D, out, ctx.fft.team, ctx.fft.kernel);
    ctx.maxRoundingError = std::max(ctx.maxRoundingError, distance);
}

void BigProduct(int n, int radix, const int32_t* a, const int32_t* b, int32_t* result, int nfft,
                double* D1, double* D2, ProductContext& ctx) {
    assert(D1 != D2);
    if (TakeWholeFirst(nfft, ctx)) {
        const SpreadSource as = BigSpread(n, radix, nfft, 0, a, D1, ctx);
        const SpreadSource bs = BigSpread(n, radix, nfft, 0, b, D2, ctx);
        FftMulPair(nfft, D1, D2, ctx.fft, as, bs);
        ctx.transformDoubles += 3 * int64_t(nfft);
        if (GatherWholeInto(n, radix, nfft, D2, result, result == a || result == b, ctx)) return;
    }
    detail::BigProductInParts(n, radix, a, b, result, nfft, D1, D2, ctx);
}

void BigProductTransformed(int n, int radix, const double* H, int offset, const int32_t* b,
                           int32_t* result, int nfft, double* D, ProductContext& ctx) {
    assert(H != D);
    // Start the spread at a nonzero digit: the wrap element, which carries
    // the sign of the product, must not be zero unless the product is.
    int s = offset;
    while (s < n && b[kFirstDigitWord + s] == 0)
        ++s;
    if (TakeWholeFirst(nfft, ctx)) {
        const SpreadSource bs = BigSpread(n, radix, nfft, s, b, D, ctx);
        FftMulHeld(nfft, H, D, ctx.fft, bs);
        ctx.transformDoubles += 2 * int64_t(nfft);
        if (GatherWholeInto(n, radix, nfft, D, result, result == b, ctx)) return;
    }
    detail::BigProductTransformedInParts(n, radix, H, s, b, result, nfft, D, ctx);
}

void BigSquare(int n, int radix, const int32_t* a, int32_t* result, int nfft, double* D,
               ProductContext& ctx) {
    if (TakeWholeFirst(nfft, ctx)) {
        const SpreadSource as = BigSpread(n, radix, nfft, 0, a, D, ctx);
        FftSquare(nfft, D, ctx.fft, as);
        ctx.transformDoubles += 2 * int64_t(nfft);
        if (GatherWholeInto(n, radix, nfft, D, result, result == a, ctx)) return;
    }
    detail::BigSquareInParts(n, radix, a, result, nfft, D, ctx);
}

bool BigSquareTransformed(int n, int radix, double* H, int32_t* result, int nfft,
                          ProductContext& ctx) {
    if (!TakeWholeFirst(nfft, ctx)) return false;
    FftSquareHeld(nfft, H, ctx.fft);
    ctx.transformDoubles += nfft;
    // result stays as it was when the check fails.
    return GatherWholeInto(n, radix, nfft, H, result, true, ctx);
}

void BigSquareHeld(int n, int radix, double* H, const int32_t* a, int32_t* result, int nfft,
                   ProductContext& ctx) {
    assert(a != result);
    if (TakeWholeFirst(nfft, ctx)) {
        FftSquareHeld(nfft, H, ctx.fft);
        ctx.transformDoubles += nfft;
        if (GatherWhole(n, radix, nfft, H, result, ctx)) return;
    }
    BigSquare(n, radix, a, result, nfft, H, ctx);
}

}  // namespace wexal
