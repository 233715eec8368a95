// BigSqrt and BigSqrtStep: the square root by the coupled iteration
// v += v (1 - s v^2), s += v (x - s^2) / 2, with v ~ 1/sqrt(x).
#include <algorithm>
#include <cassert>

#include "bignum/NewtonSchedule.h"
#include "bignum/bignum.h"

namespace wexal {

// v is first improved toward 1/s (its square comes from the transform the
// previous step left when the precision has doubled), then s is corrected by
// v (x - s^2) / 2, the square of s coming from the transform of its product.
int BigSqrtStep(int f, int radix, const int32_t* x, int32_t* s, int32_t* v, int32_t* u, int d,
                ProductContext& ctx, int& marker) {
    const int h = d / 2 + 1;
    const int c = std::max(f / 2 + 1, f - h);
    const int q = std::max(d / 2, 2);
    // A checked product goes to a number that is not its operand, so that
    // its gather can be its check: the context's crossProduct where it is
    // there, the same digits as u would get.
    int32_t* w = ctx.Checks(d) && ctx.crossProduct != nullptr ? ctx.crossProduct : u;
    assert(w != x && w != s && w != v);
    BigRound(c, radix, q / 2 + 1, v, ctx.fft.team);
    // The square of a held transform that fails its check is taken from the number.
    if (marker == q) {
        BigSquareHeld(c, radix, ctx.fftArray1, v, u, q, ctx);
    } else {
        BigSquare(c, radix, v, u, q, ctx.fftArray1, ctx);
    }
    BigRound(f, radix, h, s, ctx.fft.team);
    BigProduct(c, radix, s, u, w, d, ctx.fftArray1, ctx.fftArray2, ctx);
    BigSub(c, radix, v, w, u, ctx.fft.team, ctx.fft.kernel);
    BigAdd(c, radix, v, u, v, ctx.fft.team, ctx.fft.kernel);
    BigSquareHeld(f, radix, ctx.fftArray1, s, u, d, ctx);
    BigSub(f, radix, x, u, u, ctx.fft.team, ctx.fft.kernel);
    int r;
    if (u[kSignWord] == 0) {
        r = d + 1;
    } else {
        r = x[kExponentWord] - u[kExponentWord];
        if (x[kFirstDigitWord] > u[kFirstDigitWord]) ++r;
    }
    BigRound(c, radix, h, v, ctx.fft.team);
    BigProduct(c, radix, v, u, w, d, ctx.fftArray1, ctx.fftArray2, ctx);
    marker = d;
    BigHalve(c, radix, w, u, ctx.fft.team);
    // As in the reciprocal step, digits of u beyond c still hold those of
    // x - s^2 and fall beyond the last place of s.
    BigAdd(f, radix, s, u, s, ctx.fft.team, ctx.fft.kernel);
    return r;
}

int BigSqrt(int len, int radix, const int32_t* x, int32_t* s, int32_t* v, int32_t* u, int nfft,
            ProductContext& ctx, const NewtonObserver* observer) {
    return BigSqrtFrom(len, radix, x, s, v, u, nfft, 0, 0, ctx, observer);
}

// A step at precision d needs s to more than d/2 digits (the stricter test
// of the schedule asks for d/2 + 1) and v to d/4; the steps begin at the
// highest precision whose needs the given accuracies meet, and at the seeds
// from doubles when none beyond the first does.
int BigSqrtFrom(int len, int radix, const int32_t* x, int32_t* s, int32_t* v, int32_t* u, int nfft,
                int sDigits, int vDigits, ProductContext& ctx, const NewtonObserver* observer) {
    assert(len >= 1 && nfft >= 2);
    assert(x != s && x != v && x != u && s != v && s != u && v != u);
    if (x[kSignWord] < 0) return -1;
    if (x[kSignWord] == 0) {
        BigZero(len, radix, s);
        return 0;
    }
    const int first = BigSeedDigits(radix, nfft);
    int d = first;
    while (2 * d <= nfft && d + 1 <= sDigits && d / 2 <= vDigits)
        d *= 2;
    if (d == first) BigSqrtSeed(std::min(len, d + 2), radix, x, s, v);
    int marker = 0;
    int factor = 8;
    do {
        const int f = std::min(len, d + 2);
        const int r = BigSqrtStep(f, radix, x, s, v, u, d, ctx, marker);
        detail::NewtonSchedule(nfft, f, r, d, factor, observer);
    } while (d <= nfft);
    return 0;
}

}  // namespace wexal
