// BigInv and BigInvStep: the reciprocal by Newton's iteration y += y (1 - x y).
#include <algorithm>
#include <cassert>

#include "bignum/HalfProducts.h"
#include "bignum/NewtonSchedule.h"
#include "bignum/PartProducts.h"
#include "bignum/bignum.h"

namespace wexal {

// y is rounded to h = d/2 + 1 digits and transformed once; the transform
// serves three products: y times the head of x, y times the rest of x (so the
// residual 1 - x y is exact to the working length), and y times the residual.
// The residual and the correction are formed at the short length c. The
// correction's product, whose result is its operand u, is gathered aside
// into fftArray3's words where it is checked: the step leaves that array
// free, and the product's parts, should its check fail, take it anyway.
int BigInvStep(int f, int radix, const BigWord* x, BigWord* y, BigWord* t, BigWord* u, int d,
               ProductContext& ctx) {
    const int h = d / 2 + 1;
    const int c = std::max(f / 2 + 1, f - h);
    BigRound(f, radix, h, y, ctx.fft.team);
    BigProduct(f, radix, y, x, t, d, ctx.fftArray1, ctx.fftArray2, ctx);
    BigOne(f, radix, u, ctx.fft.team);
    BigSub(f, radix, u, t, u, ctx.fft.team, ctx.fft.kernel);
    // From the half products no transform of y is held: y is taken again.
    const bool halves = detail::TakesHalves(d, ctx);
    if (halves) {
        detail::BigProductByHalves(f, radix, y, x, t, d, ctx, h);
    } else {
        BigProductTransformed(f, radix, ctx.fftArray1, h, x, t, d, ctx.fftArray2, ctx);
    }
    BigSub(c, radix, u, t, u, ctx.fft.team, ctx.fft.kernel);
    const int r = BigSign(u) == 0 ? d + 1 : -BigExponent(u);
    if (halves) {
        detail::BigProductByHalves(c, radix, y, u, u, d, ctx);
    } else {
        const detail::GatheredAside aside(ctx, detail::ArrayWords(ctx.fftArray3));
        BigProductTransformed(c, radix, ctx.fftArray1, 0, u, u, d, ctx.fftArray2, ctx);
    }
    // Digits c .. f-1 of u still hold those of the first difference; they lie
    // beyond the last place of y once u is shifted to its weight.
    BigAdd(f, radix, y, u, y, ctx.fft.team, ctx.fft.kernel);
    return r;
}

int BigInv(int len, int radix, const BigWord* x, BigWord* y, BigWord* t, BigWord* u, int nfft,
           ProductContext& ctx, const NewtonObserver* observer) {
    assert(len >= 1 && nfft >= 2);
    assert(x != y && x != t && x != u && y != t && y != u && t != u);
    if (BigSign(x) == 0) return -1;
    int d = BigSeedDigits(radix, nfft);
    BigInvSeed(std::min(len, d + 2), radix, x, y);
    int factor = 8;
    int rejected = 0;
    do {
        const int f = std::min(len, d + 2);
        const int r = BigInvStep(f, radix, x, y, t, u, d, ctx);
        if (!detail::NewtonSchedule(nfft, f, r, d, factor, rejected, observer))
            return detail::NoConvergence(ctx);
    } while (d <= nfft);
    return 0;
}

}  // namespace wexal
