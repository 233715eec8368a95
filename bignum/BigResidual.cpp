// BigResidualProduct and BigResidualSquare: q - a b and q - a^2, exactly,
// from a cyclic product of half the transform length a full product takes.
//
// A Newton step's residuals (1 - s v, x - s^2) are small beside the
// product: its leading digits cancel against q. A cyclic convolution of
// length L gives the product modulo radix^L - 1, and so the residual Y
// modulo radix^L - 1 (R, the carried circle of L digits, q folded onto it).
// The last kLowDigits digits of Y come directly from the last digits of the
// operands and of q: Y modulo radix^kLowDigits. The two give Y exactly when
// |Y| < radix^(L + kLowDigits) / 2: Y = R - m + m radix^L, where m is R - Y
// modulo radix^kLowDigits, taken in -radix^kLowDigits/2 .. radix^kLowDigits/2.
// A residual that is not that small gives an m of any size, so an m
// beyond radix^(kLowDigits - kSpareDigits) is taken for one (the chance that
// such a residual gives so small an m is below 2 radix^-kSpareDigits), and
// the caller takes the residual another way.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "bignum/BigCarryKernels.h"
#include "bignum/HalfProducts.h"
#include "bignum/bignum.h"
#include "exec/Exec.h"

namespace wexal {
namespace {

// m and the upper part of a residual: kLowDigits digits of the radix.
__extension__ typedef __int128 Wide;

constexpr int kLowDigits = 8;
constexpr int kSpareDigits = 3;

// The digits an operation takes from a number: count of them, most
// significant first, the first with the exponent.
struct Digits {
    const BigWord* digit;
    int count;
    int64_t exponent;
    int32_t sign;
    int64_t LowExponent() const { return exponent - (count - 1); }
    // Digit at absolute exponent e, zero outside the digits taken.
    int32_t At(int64_t e) const {
        const int64_t i = exponent - e;
        return i >= 0 && i < count ? digit[i] : 0;
    }
};

Digits DigitsOf(const BigWord* x, int count) {
    return {x + kFirstDigitWord, count, BigExponent(x), BigSign(x)};
}

// The whole spread of x's digits: the first L (count at most 2L) balanced as
// BigToFftArray balances them, the rest added onto the element of their
// place modulo L, where radix^L = 1 puts them in a cyclic product.
SpreadSource SpreadWhole(const Digits& x, int radix, int L, double* D, const ProductContext& ctx) {
    assert(x.count >= 1 && x.count <= 2 * L);
    SpreadSource s;
    s.digits = x.digit;
    s.m = std::min(x.count, L);
    s.radix = radix;
    s.lead = x.digit[0];
    s.level = ctx.fft.kernel;
    D[0] = 0;
    D[L + 1] = 0;
    // Its digits read, the transform data written, and the elements of the
    // digits beyond L read and written once more (MemoryTraffic.h).
    const int64_t beyond = std::max(x.count - L, 0);
    CountTraffic(TrafficKind::kSpreads, 2 * int64_t{x.count} + 8 * beyond, 8 * (int64_t{L} + beyond));
    Exec{ctx.fft.team}.For(L).ForEachRange(
        L, kCoarseGrain, [&](int lo, int hi) { FillSpread(s, D, 1 + lo, 1 + hi); });
    for (int i = L; i < x.count; ++i)
        D[1 + (i - L)] += x.digit[i];
    SpreadSource filled;
    filled.whole = true;
    return filled;
}

// The last kLowDigits digits, least significant first, of an integer given
// as digits at or above absolute exponent z: those of x from exponent z up.
void LowDigitsOf(const Digits& x, int64_t z, int64_t* low) {
    for (int p = 0; p < kLowDigits; ++p)
        low[p] = x.At(z + p);
}

// low = (a b) at and above absolute exponent z, its last kLowDigits digits.
void LowDigitsOfProduct(const Digits& a, const Digits& b, int64_t z, int radix, int64_t* low) {
    const int64_t t = a.LowExponent() + b.LowExponent() - z;
    int64_t sum[kLowDigits] = {};
    for (int i = 0; i < kLowDigits && t + i < kLowDigits; ++i) {
        for (int j = 0; i + j + t < kLowDigits; ++j) {
            sum[i + j + t] += int64_t(a.At(a.LowExponent() + i)) * b.At(b.LowExponent() + j);
        }
    }
    int64_t carry = 0;
    for (int p = 0; p < kLowDigits; ++p) {
        BigWord digit;
        carry = detail::SplitPlace(sum[p] + carry, radix, digit);
        low[p] = digit;
    }
}

// The residual's gather. D holds the backward-transformed cyclic product of
// the magnitudes of a and b (coefficient 0 at exponent top0; sign the sign of
// a b). q is folded onto it first, so that the carry pass gives the circle
// of W = a b - sign sign(q) q, and q - a b = -sign W; out gets the first
// outLen digits of that. The circle's digits go into out's digit words
// (room for L of them) and, turned to their order, into D's.
bool GatherResidual(int outLen, int radix, int L, double* D, int64_t top0, int32_t sign,
                    const Digits& q, const Digits& a, const Digits& b, BigWord* out,
                    ProductContext& ctx) {
    if (ctx.beforeGather) ctx.beforeGather(ctx.beforeGatherContext, L, D);
    ThreadTeam* team = ctx.fft.team;
    const int64_t pLow = a.LowExponent() + b.LowExponent();
    // Places count from z, the lowest of q and the product; place p lies at
    // residue p mod L, which coefficient k = (rho0 - p) mod L holds.
    const int64_t z = std::min(pLow, q.LowExponent());
    const int rho0 = int((top0 - z) % L);
    auto binOf = [&](int64_t p) {
        const int k = rho0 - int(p % L);
        return k < 0 ? k + L : k;
    };
    // Digit i of q lies at place (q.exponent - z) - i, in coefficient
    // (k0 + i) mod L: q runs through the coefficients in turn from k0.
    const int k0 = binOf(q.exponent - z);
    const double qWeight = -double(sign * q.sign) * (L / 2);
    // q's digits read, folded onto their coefficients.
    CountTraffic(TrafficKind::kResiduals, int64_t{10} * q.count, int64_t{8} * q.count);
    for (int i0 = 0; i0 < q.count;) {
        const int k = (k0 + i0) % L;
        const int run = std::min(q.count - i0, L - k);
        double* d = D + 1 + k;
        const BigWord* qd = q.digit + i0;
        Exec{team}.For(run).ForEachRange(run, kCoarseGrain, [&](int lo, int hi) {
            for (int j = lo; j < hi; ++j)
                d[j] += qWeight * qd[j];
        });
        i0 += run;
    }
    // The circle: the carry out of coefficient 0 goes around into L - 1.
    BigWord* circle = out + kFirstDigitWord;
    CountTraffic(TrafficKind::kGathers, int64_t{8} * L, int64_t{2} * L);
    double worst = 0;
    int64_t carry = detail::CarryPlaces(D + 1, 2.0 / L, 0, L - 1, 0, radix, circle, team,
                                        ctx.fft.kernel, worst);
    // A checked residual that fails its check is taken another way.
    if (ctx.Checks(2 * L) && !(worst <= ctx.wholeDistanceLimit)) return false;
    ctx.NoteGathered(worst);
    while (carry != 0) {
        for (int k = L - 1; carry != 0 && k >= 0; --k) {
            carry = detail::SplitPlace(circle[k] + carry, radix, circle[k]);
        }
    }

    // W's last digits, and m = R - W modulo radix^kLowDigits.
    int64_t qLow[kLowDigits];
    int64_t pLowDigits[kLowDigits];
    LowDigitsOf(q, z, qLow);
    LowDigitsOfProduct(a, b, z, radix, pLowDigits);
    const int32_t qSign = sign * q.sign;
    int64_t borrow = 0;
    Wide m = 0;
    Wide weight = 1;
    int64_t top = 0;
    for (int p = 0; p < kLowDigits; ++p) {
        const int64_t w = pLowDigits[p] - qSign * qLow[p];
        BigWord rem;
        borrow = detail::SplitPlace(circle[binOf(p)] - w + borrow, radix, rem);
        m += weight * rem;
        weight *= radix;
        top = rem;
    }
    if (2 * top >= radix) m -= weight;
    Wide limit = 1;
    for (int p = 0; p < kLowDigits - kSpareDigits; ++p)
        limit *= radix;
    if (m >= limit || m <= -limit) return false;

    // W = (R - m) + m radix^L: R - m around the places from 0 up, its carry
    // out of place L - 1 into the upper part.
    Wide c = -m;
    for (int64_t p = 0; c != 0 && p < L; ++p) {
        BigWord& digit = circle[binOf(p)];
        Wide quotient = (digit + c) / radix;
        Wide rem = digit + c - quotient * radix;
        if (rem < 0) {
            rem += radix;
            --quotient;
        }
        digit = BigWord(rem);
        c = quotient;
    }
    Wide upper = m + c;
    // The lowest nonzero place of the lower part (L for none).
    int64_t lowest = 0;
    while (lowest < L && circle[binOf(lowest)] == 0)
        ++lowest;
    if (upper == 0 && lowest == L) {
        BigZero(outLen, radix, out);
        return true;
    }
    // |W| = (-U - 1) radix^L + (radix^L - lower) for a negative W.
    const bool negative = upper < 0;
    if (negative) upper = lowest == L ? -upper : -upper - 1;
    auto lowerMagnitude = [&](int y, int64_t place) -> BigWord {
        if (!negative) return BigWord(y);
        if (place < lowest) return 0;
        return BigWord(place == lowest ? radix - y : radix - 1 - y);
    };
    int64_t topPlace = L - 1;
    int upperDigits = 0;
    BigWord upperDigit[kLowDigits + 1];
    for (Wide u = upper; u != 0; u /= radix)
        upperDigit[upperDigits++] = BigWord(u % radix);
    if (upperDigits > 0) {
        topPlace = L - 1 + upperDigits;
    } else {
        while (lowerMagnitude(circle[binOf(topPlace)], topPlace) == 0)
            --topPlace;
    }

    // The circle in the order of the places from topPlace down, into D.
    auto* turned = reinterpret_cast<BigWord*>(D);
    const int kTop = binOf(std::min<int64_t>(topPlace, L - 1));
    CountTraffic(TrafficKind::kResiduals, int64_t{2} * L, int64_t{2} * L);
    Exec{team}.Copy(circle + kTop, L - kTop, turned);
    Exec{team}.Copy(circle, kTop, turned + (L - kTop));
    // Digit j of out is place topPlace - j: the upper part's digits, then
    // the circle's (turned[i] is place min(topPlace, L - 1) - i).
    const int skip = int(std::max<int64_t>(topPlace - (L - 1), 0));
    const int64_t firstLower = std::min<int64_t>(topPlace, L - 1);
    BigWord* digit = out + kFirstDigitWord;
    for (int j = 0; j < std::min(skip, outLen); ++j)
        digit[j] = upperDigit[upperDigits - 1 - j];
    const int lowerCount = int(std::clamp<int64_t>(outLen - skip, 0, firstLower + 1));
    // The lower part's digits read, every digit of out written.
    CountTraffic(TrafficKind::kResiduals, int64_t{2} * lowerCount,
                 int64_t{2} * std::max(outLen, skip + lowerCount));
    Exec{team}.For(lowerCount).ForEachRange(lowerCount, kCoarseGrain, [&](int lo, int hi) {
        for (int i = lo; i < hi; ++i)
            digit[skip + i] = lowerMagnitude(turned[i], firstLower - i);
    });
    const int zeros = outLen - skip - lowerCount;
    if (zeros > 0) Exec{team}.Fill(digit + skip + lowerCount, zeros, BigWord{0});
    // q - a b = -sign W.
    SetBigSign(out, (negative ? -1 : 1) * -sign);
    SetBigExponent(out, int32_t(z + topPlace));
    return true;
}

}  // namespace

bool BigResidualProduct(int outLen, int radix, const BigWord* q, int qCount, const double* H,
                        const BigWord* a, int aCount, const BigWord* b, int bCount, BigWord* out,
                        int L, double* DA, double* DB, double* DC, ProductContext& ctx) {
    assert(L >= 2 * kLowDigits && IsPowerOfTwo(L) && aCount <= L / 2 + 1);
    detail::RequireArrays(L, ctx);
    const Digits da = DigitsOf(a, aCount);
    const Digits db = DigitsOf(b, bCount);
    const int32_t sign = da.sign * db.sign;
    if (sign == 0 || BigSign(q) == 0) return false;
    const SpreadSource bs = SpreadWhole(db, radix, L, DB, ctx);
    double* product = DB;
    if (H != nullptr && DC != nullptr) {
        // The product goes into a copy of H, so that both transforms stay held.
        CountTraffic(TrafficKind::kCopies, int64_t{8} * ProductContext::ArrayDoubles(L),
                     int64_t{8} * ProductContext::ArrayDoubles(L));
        Exec{ctx.fft.team}.Copy(H, ProductContext::ArrayDoubles(L), DC);
        FftMulIntoHeld(L, DB, DC, ctx.fft, bs);
        ctx.transformDoubles += 2 * int64_t(L);
        product = DC;
    } else if (H != nullptr) {
        FftMulHeld(L, H, DB, ctx.fft, bs);
        ctx.transformDoubles += 2 * int64_t(L);
    } else {
        const SpreadSource as = BigSpread(aCount, radix, L, 0, a, DA, ctx);
        FftMulPair(L, DA, DB, ctx.fft, as, bs);
        ctx.transformDoubles += 3 * int64_t(L);
    }
    return GatherResidual(outLen, radix, L, product, da.exponent + db.exponent, sign,
                          DigitsOf(q, qCount), da, db, out, ctx);
}

bool BigResidualSquare(int outLen, int radix, const BigWord* q, int qCount, const BigWord* a,
                       int aCount, BigWord* out, int L, double* D, bool held, ProductContext& ctx) {
    assert(L >= 2 * kLowDigits && IsPowerOfTwo(L));
    detail::RequireArrays(L, ctx);
    const Digits da = DigitsOf(a, aCount);
    if (da.sign == 0 || BigSign(q) == 0) return false;
    if (held) {
        FftSquareHeld(L, D, ctx.fft);
        ctx.transformDoubles += L;
    } else {
        FftSquare(L, D, ctx.fft, SpreadWhole(da, radix, L, D, ctx));
        ctx.transformDoubles += 2 * int64_t(L);
    }
    return GatherResidual(outLen, radix, L, D, 2 * da.exponent, 1, DigitsOf(q, qCount), da, da, out,
                          ctx);
}

}  // namespace wexal
