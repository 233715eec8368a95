// The exact product of two operands of up to M + 1 digits from a cyclic
// and a negacyclic product of transform length M.
//
// With the digits of an operand as a polynomial in y = 1/radix, digit k the
// coefficient of y^k (k = 0 .. M), the product's coefficients are c_0 ..
// c_2M. Modulo y^M - 1 (the real product of M doubles, digit M added onto
// digit 0) they fold into u_k = c_k + c_{k+M}, and modulo y^M + 1 (digit M
// taken off digit 0) into w_k = c_k - c_{k+M}, with c_2M added onto both at
// k = 0. Carried into integers, U = sum u_k radix^(M-1-k) and W likewise,
// Lo = sum c_{k+M} radix^(M-1-k) is (U - W)/2 and Hi = sum c_k
// radix^(M-1-k) is U - Lo - c_2M radix^(M-1), exactly, and the product is
// Hi radix^(M+1) + Lo radix + c_2M, with c_2M the product of the two digits
// M. So each half is gathered into digits as soon as its backward transform
// is done, and the product is never held as coefficients of its whole
// length.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "bignum/BigCarryKernels.h"
#include "bignum/HalfProducts.h"
#include "bignum/PartProducts.h"
#include "bignum/bignum.h"
#include "exec/Exec.h"

namespace wexal::detail {
namespace {

// The digits of an operand that a half-length product takes.
struct HalfOperand {
    SpreadSource source;  // the first min(count, M) digits, balanced by FillSpread
    BigWord last = 0;     // digit M, or 0 when there are only M digits or fewer
    int count = 0;
};

HalfOperand OperandOf(int radix, const BigWord* x, int offset, int len, int M, KernelLevel level) {
    HalfOperand h;
    h.count = std::clamp(len - offset, 0, M + 1);
    if (h.count == 0) return h;
    const BigWord* d = x + kFirstDigitWord + offset;
    h.source.digits = d;
    h.source.m = std::min(h.count, M);
    h.source.radix = radix;
    h.source.lead = d[0];
    h.source.level = level;
    if (h.count > M) h.last = d[M];
    return h;
}

// The cyclic product's spread: elements 1 .. M the balanced digits, digit M
// added onto element 1 (y^M = 1); no exponent term, no wrap element.
void SpreadCyclic(const HalfOperand& x, int M, double* D, const Exec& exec) {
    D[0] = 0;
    D[M + 1] = 0;
    exec.For(M).ForEachRange(M, kCoarseGrain,
                             [&](int lo, int hi) { FillSpread(x.source, D, 1 + lo, 1 + hi); });
    D[1] += x.last;
}

// The negacyclic product's spread, folded: complex value j of the transform
// data holds elements j and j + M/2 of the spread, digit M taken off digit 0
// (y^M = -1).
void SpreadFolded(const HalfOperand& x, int M, double* D, const Exec& exec) {
    constexpr int kPiece = 512;
    const int N = M / 2;
    D[0] = 0;
    D[M + 1] = 0;
    double* data = D + 1;
    exec.For(M).ForEachRange(N, kCoarseGrain, [&](int lo, int hi) {
        double low[kPiece];
        double high[kPiece];
        for (int j0 = lo; j0 < hi; j0 += kPiece) {
            const int j1 = std::min(hi, j0 + kPiece);
            // FillSpread numbers elements from 1: element e of these pieces is
            // low[e - j0 - 1] and high[e - N - j0 - 1].
            FillSpread(x.source, low - (j0 + 1), j0 + 1, j1 + 1);
            FillSpread(x.source, high - (N + j0 + 1), N + j0 + 1, N + j1 + 1);
            for (int j = j0; j < j1; ++j) {
                data[2 * j] = low[j - j0];
                data[2 * j + 1] = high[j - j0];
            }
        }
    });
    data[0] -= x.last;
}

// Carries the integers value(k, worst) of places first .. last (last the
// least significant) into digit[k], 0 .. radix - 1, from carryIn into place
// last, and returns the carry out of place first; worst gathers the
// largest distance value reports. In blocks on the team's threads, each
// from no carry, then each block's carry into the block above in a short
// serial pass, as CarryPlaces does.
template <class Value>
int64_t CarryIntegers(int first, int last, int64_t carryIn, int radix, BigWord* digit,
                      const Exec& exec0, double& worst, const Value& value) {
    const int places = last - first + 1;
    if (places <= 0) return carryIn;
    const Exec exec = exec0.For(places);
    const int blocks = exec.Parts(kCarryGrain);
    int64_t blockCarry[kMaxBlocks];
    double blockWorst[kMaxBlocks];
    auto start = [&](int b) { return first + int(int64_t(places) * b / blocks); };
    exec.ForEach(blocks, [&](int b) {
        int64_t carry = 0;
        double w = 0;
        for (int k = start(b + 1) - 1; k >= start(b); --k)
            carry = SplitPlace(value(k, w) + carry, radix, digit[k]);
        blockCarry[b] = carry;
        blockWorst[b] = w;
    });
    int64_t carry = carryIn;
    for (int b = blocks - 1; b >= 0; --b) {
        for (int k = start(b + 1) - 1; carry != 0 && k >= start(b); --k)
            carry = SplitPlace(digit[k] + carry, radix, digit[k]);
        carry += blockCarry[b];
        worst = std::max(worst, blockWorst[b]);
    }
    return carry;
}

// Floor division by 2 and its remainder, for either sign.
inline int64_t FloorHalf(int64_t x) {
    return x >= 0 ? x / 2 : -((-x + 1) / 2);
}

// Digits 0 .. count - 2 move one place on (digit count - 1 drops off), on the
// team's threads; each block's last digit is kept before any block moves.
void ShiftOn(int count, BigWord* digit, const Exec& exec0) {
    const int moved = count - 1;
    if (moved <= 0) return;
    const Exec exec = exec0.For(moved);
    const int blocks = exec.Parts(kCarryGrain);
    auto start = [&](int b) { return int(int64_t(moved) * b / blocks); };
    BigWord last[kMaxBlocks];
    for (int b = 0; b < blocks; ++b)
        last[b] = start(b + 1) > start(b) ? digit[start(b + 1) - 1] : 0;
    exec.ForEach(blocks, [&](int b) {
        const int lo = start(b);
        const int hi = start(b + 1);
        if (hi - lo > 1) std::memmove(digit + lo + 1, digit + lo, sizeof(BigWord) * size_t(hi - lo - 1));
    });
    for (int b = 0; b < blocks; ++b) {
        if (start(b + 1) > start(b)) digit[start(b + 1)] = last[b];
    }
}

}  // namespace

double BigHalfProduct(int radix, const BigWord* a, int aOffset, int aLen, const BigWord* b,
                      int bOffset, int bLen, int M, BigWord* out, double* D1, double* D2,
                      double* D3, const ProductContext& ctx) {
    assert(M >= 16 && IsPowerOfTwo(M) && radix % 2 == 0);
    assert(D1 != D2 && D1 != D3 && D2 != D3);
    const int len = 2 * M + 2;
    const Exec exec = ctx.fft.exec();
    const HalfOperand ha = OperandOf(radix, a, aOffset, aLen, M, ctx.fft.kernel);
    const HalfOperand hb = OperandOf(radix, b, bOffset, bLen, M, ctx.fft.kernel);
    const int sign = BigSign(a) * BigSign(b);
    if (sign == 0 || ha.count == 0 || hb.count == 0) {
        BigZero(len, radix, out);
        return 0;
    }
    const double scale = 2.0 / M;
    double worst = 0;
    SpreadSource whole;
    whole.whole = true;

    // The cyclic product, gathered into U, digits in D3's words.
    SpreadCyclic(ha, M, D1, exec);
    SpreadCyclic(hb, M, D2, exec);
    FftMulPair(M, D1, D2, ctx.fft, whole, whole);
    if (ctx.beforeGather) ctx.beforeGather(ctx.beforeGatherContext, M, D2);
    BigWord* U = ArrayWords(D3);
    const int64_t uTop = CarryPlaces(D2 + 1, scale, 0, M - 1, 0, radix, U, ctx.fft.team,
                                     ctx.fft.kernel, worst);

    // The negacyclic product, gathered into W, digits in D1's words.
    SpreadFolded(ha, M, D1, exec);
    SpreadFolded(hb, M, D2, exec);
    FftNegacyclicForward(M, D1 + 1, ctx.fft);
    FftNegacyclicForward(M, D2 + 1, ctx.fft);
    FftNegacyclicMul(M, D1 + 1, D2 + 1, D2 + 1, false, true, ctx.fft);
    FftNegacyclicBackward(M, D2 + 1, ctx.fft);
    if (ctx.beforeGather) ctx.beforeGather(ctx.beforeGatherContext, M, D2);
    BigWord* W = ArrayWords(D1);
    const double* folded = D2 + 1;
    const int N = M / 2;
    const int64_t wTop =
        CarryIntegers(0, M - 1, 0, radix, W, exec, worst, [&](int k, double& w) {
            const double c = scale * folded[k < N ? 2 * k : 2 * (k - N) + 1];
            const double r = NearestInteger(c);
            const double gap = DistanceFromInteger(c, r);
            w = std::max(w, gap);
            return int64_t(CarriedInteger(r, gap));
        });

    // U - W in W's words, then Lo = (U - W)/2 in D2's: radix is even, so
    // the half of a digit's remainder is radix/2 in the place below.
    double none = 0;
    const int64_t dTop =
        uTop - wTop + CarryIntegers(0, M - 1, 0, radix, W, exec, none, [&](int k, double&) {
            return int64_t(U[k]) - int64_t(W[k]);
        });
    if (W[M - 1] % 2 != 0) worst = __builtin_inf();  // U - W is even unless a product is wrong
    BigWord* Lo = ArrayWords(D2);
    const int64_t loTop = FloorHalf(dTop);
    const BigWord half = BigWord(radix / 2);
    Lo[0] = BigWord((dTop - 2 * loTop) * half + W[0] / 2);
    exec.For(M).ForEachRange(M - 1, kCoarseGrain, [&](int lo, int hi) {
        for (int k = lo + 1; k < hi + 1; ++k)
            Lo[k] = BigWord((W[k - 1] & 1) * half + W[k] / 2);
    });

    // The product: places 1 .. 2M + 1 into digits 0 .. 2M of out, place 0
    // (radix^(2M+1)) apart.
    const int64_t c2M = int64_t(ha.last) * hb.last;
    BigWord* digit = out + kFirstDigitWord;
    const int64_t carry =
        CarryIntegers(0, 2 * M, 0, radix, digit, exec, none, [&](int j, double&) -> int64_t {
            const int i = j + 1;  // the place
            if (i == 2 * M + 1) return c2M;
            if (i > M) return Lo[i - M - 1];
            int64_t v = int64_t(U[i - 1]) - Lo[i - 1];
            if (i == M) v += loTop;
            if (i == 1) v -= c2M;
            return v;
        });
    const int64_t top = uTop - loTop + carry;
    if (top < 0 || top >= radix) worst = __builtin_inf();
    int32_t exponent = (BigExponent(a) - aOffset) + (BigExponent(b) - bOffset);
    if (top > 0) {
        ShiftOn(len, digit, exec);
        digit[0] = BigWord(top);
        ++exponent;
    } else {
        digit[len - 1] = 0;
    }
    // An operand whose first digit taken is zero leaves leading zeros.
    int zeros = 0;
    while (zeros < len && digit[zeros] == 0)
        ++zeros;
    if (zeros == len) {
        BigZero(len, radix, out);
        return worst;
    }
    if (zeros > 0) {
        std::memmove(digit, digit + zeros, sizeof(BigWord) * size_t(len - zeros));
        std::fill(digit + len - zeros, digit + len, BigWord{0});
        exponent -= zeros;
    }
    SetBigSign(out, sign);
    SetBigExponent(out, exponent);
    return worst;
}

}  // namespace wexal::detail
