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
#include <cstdlib>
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
// serial pass, as CarryPlaces does; each thread's part runs kChains blocks
// side by side, their places taken in turn, so that the waits of their
// serial chains overlap.
template <class Value>
int64_t CarryIntegers(int first, int last, int64_t carryIn, int radix, BigWord* digit,
                      const Exec& exec0, double& worst, const Value& value) {
    constexpr int kChains = 4;
    const int places = last - first + 1;
    if (places <= 0) return carryIn;
    const Exec exec = exec0.For(places);
    const int groups = exec.Parts(kCarryGrain);
    const int blocks = groups * kChains;
    int64_t blockCarry[kMaxBlocks * kChains];
    double blockWorst[kMaxBlocks * kChains];
    auto start = [&](int b) { return first + int(int64_t(places) * b / blocks); };
    auto group = [&](auto split, int g) {
        int top[kChains], bottom[kChains];
        int64_t chain[kChains] = {};
        double w[kChains] = {};
        int shortest = places;
        for (int c = 0; c < kChains; ++c) {
            top[c] = start(g * kChains + c);
            bottom[c] = start(g * kChains + c + 1) - 1;
            shortest = std::min(shortest, bottom[c] - top[c] + 1);
        }
        for (int t = 0; t < shortest; ++t) {
            for (int c = 0; c < kChains; ++c) {
                const int k = bottom[c] - t;
                chain[c] = split(value(k, w[c]) + chain[c], digit[k]);
            }
        }
        for (int c = 0; c < kChains; ++c) {
            for (int k = bottom[c] - shortest; k >= top[c]; --k)
                chain[c] = split(value(k, w[c]) + chain[c], digit[k]);
            blockCarry[g * kChains + c] = chain[c];
            blockWorst[g * kChains + c] = w[c];
        }
    };
    // The radix of the run known at compile time: its division becomes a
    // multiplication.
    exec.ForEach(groups, [&](int g) {
        if (radix == 10000) {
            // Without a branch: the bias, a multiple of the radix above any
            // sum here (|v| < 2^53), makes the dividend non-negative.
            group(
                [](int64_t v, BigWord& d) {
                    constexpr int64_t kR = 10000;
                    constexpr int64_t kBiasQuotient = (int64_t{1} << 53) / kR + 1;
                    const auto u = static_cast<uint64_t>(v + kBiasQuotient * kR);
                    const uint64_t q = u / uint64_t{kR};
                    d = BigWord(u - q * uint64_t{kR});
                    return int64_t(q) - kBiasQuotient;
                },
                g);
        } else {
            group([radix](int64_t v, BigWord& d) { return SplitPlace(v, radix, d); }, g);
        }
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

// Gathers the backward-transformed cyclic product in D (M doubles) into
// U's M digits; returns U's carry out of its first digit.
int64_t GatherCyclic(int radix, int M, const double* D, BigWord* U, const ProductContext& ctx,
                     double& worst) {
    return CarryPlaces(D + 1, 2.0 / M, 0, M - 1, 0, radix, U, ctx.fft.team, ctx.fft.kernel, worst);
}

// The coefficient k of the folded negacyclic product in D, unscaled.
inline double FoldedAt(int M, const double* D, int k) {
    const int N = M / 2;
    return D[1 + (k < N ? 2 * k : 2 * (k - N) + 1)];
}

// The same for the backward-transformed folded negacyclic product in D.
int64_t GatherFolded(int radix, int M, const double* D, BigWord* W, const ProductContext& ctx,
                     double& worst) {
    const double scale = 2.0 / M;
    return CarryIntegers(0, M - 1, 0, radix, W, ctx.fft.exec(), worst, [&](int k, double& w) {
        const double c = scale * FoldedAt(M, D, k);
        const double r = NearestInteger(c);
        const double gap = DistanceFromInteger(c, r);
        w = std::max(w, gap);
        return int64_t(CarriedInteger(r, gap));
    });
}

// The product's places 1 .. 2M + 1 (place p at radix^(2M+1-p)) into
// digit[0 .. 2M] from U and W (U + uTop radix^M, the same of W) and c_2M;
// returns place 0, which the carries leave (0 .. terms radix - 1 for a
// sound sum of terms products). W is overwritten with U - W, Lo (M words) gets (U - W)/2.
// digit may be U: place p reads no digit of U but U[p - 1].
int64_t CombineHalves(int radix, int M, const BigWord* U, int64_t uTop, BigWord* W, int64_t wTop,
                      int64_t c2M, BigWord* Lo, BigWord* digit, const Exec& exec, double& worst,
                      int terms = 1) {
    // U - W in W's words, then Lo = (U - W)/2: radix is even, so the half
    // of a digit's remainder is radix/2 in the place below.
    double none = 0;
    const int64_t dTop =
        uTop - wTop + CarryIntegers(0, M - 1, 0, radix, W, exec, none, [&](int k, double&) {
            return int64_t(U[k]) - int64_t(W[k]);
        });
    if (W[M - 1] % 2 != 0) worst = __builtin_inf();  // U - W is even unless a product is wrong
    const int64_t loTop = FloorHalf(dTop);
    const BigWord half = BigWord(radix / 2);
    Lo[0] = BigWord((dTop - 2 * loTop) * half + W[0] / 2);
    exec.For(M).ForEachRange(M - 1, kCoarseGrain, [&](int lo, int hi) {
        for (int k = lo + 1; k < hi + 1; ++k)
            Lo[k] = BigWord((W[k - 1] & 1) * half + W[k] / 2);
    });
    // Hi radix^(M+1) + Lo radix + c_2M, Hi = U - Lo - c_2M radix^(M-1).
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
    if (top < 0 || top >= int64_t{terms} * radix) worst = __builtin_inf();
    return top;
}

// The number of 2M + 2 digits out whose places 1 .. 2M + 1 are in its
// digit words placed .. 2M + placed (placed 1 only for a top of 1 or more)
// and place 0 is top, place 1 at exponent: normalised
// (leading zeros, which an operand whose first digit taken is zero leaves,
// shifted out), with sign.
void SettleProduct(int radix, int M, int64_t top, int sign, int32_t exponent, BigWord* out,
                   const Exec& exec, int placed = 0) {
    const int len = 2 * M + 2;
    BigWord* digit = out + kFirstDigitWord;
    if (placed == 1) {
        // Places 1 .. 2M + 1 are already in digits 1 .. 2M + 1.
        digit[0] = BigWord(top);
        ++exponent;
    } else if (top > 0) {
        ShiftOn(len, digit, exec);
        digit[0] = BigWord(top);
        ++exponent;
    } else {
        digit[len - 1] = 0;
    }
    int zeros = 0;
    while (zeros < len && digit[zeros] == 0)
        ++zeros;
    if (zeros == len || sign == 0) {
        BigZero(len, radix, out);
        return;
    }
    if (zeros > 0) {
        std::memmove(digit, digit + zeros, sizeof(BigWord) * size_t(len - zeros));
        std::fill(digit + len - zeros, digit + len, BigWord{0});
        exponent -= zeros;
    }
    SetBigSign(out, sign);
    SetBigExponent(out, exponent);
}

// Where the gather of a product of 2M + 1 coefficients (BigFromFftArray at
// nfft = 2M) at len digits cuts it: F = 1 when the product of the leading
// digits (T, the wrap element) takes two places, L places kept, K the first
// coefficient below them (2M + 1: none).
struct GatherShape {
    int F, L, K;
};
GatherShape ShapeOf(int radix, int M, int len, double T) {
    GatherShape g;
    g.F = double(radix) <= std::fabs(T) + 0.5 ? 1 : 0;
    g.L = std::min(len, 2 * M + g.F + 1);
    g.K = g.L - g.F;
    return g;
}

// The coefficients K .. K + kBelow - 1 of a product (0 beyond 2M), which
// the gather's carry into its last place reads (K >= 1, as a gather keeps
// a place): c_k = (u_k + w_k)/2 for k < M, (u_{k-M} - w_{k-M})/2 for M <= k
// < 2M, and c_2M,
// from the rounded coefficients of the two halves. Read from each half's
// array before its gather (Record), then formed (Coefficients).
constexpr int kBelow = 5;
// The least radix whose products cut at a length the half products settle
// (SettleAtLength); the run's radix is 10000.
constexpr int kLeastCutRadix = 2048;
struct BelowLastPlace {
    int K = 0;
    int M = 0;
    int64_t u[kBelow] = {};
    int64_t w[kBelow] = {};
    BelowLastPlace(int k, int m) : K(k), M(m) { assert(K >= 1); }
    // The index in each half of coefficient K + s.
    int IndexOf(int s) const { return (K + s) % M; }
    bool Exists(int s) const { return K + s < 2 * M; }
    void RecordCyclic(const double* D) {
        for (int s = 0; s < kBelow; ++s)
            if (Exists(s)) u[s] = int64_t(NearestInteger(2.0 / M * D[1 + IndexOf(s)]));
    }
    void RecordFolded(const double* D) {
        for (int s = 0; s < kBelow; ++s)
            if (Exists(s)) w[s] = int64_t(NearestInteger(2.0 / M * FoldedAt(M, D, IndexOf(s))));
    }
    void Coefficients(int64_t c2M, int64_t* c) const {
        for (int s = 0; s < kBelow; ++s) {
            const int k = K + s;
            if (k > 2 * M) {
                c[s] = 0;
            } else if (k == 2 * M) {
                c[s] = c2M;
            } else if (k >= M) {
                c[s] = (u[s] - w[s]) / 2;
            } else {
                c[s] = (u[s] + w[s]) / 2;  // k >= 1: c_2M folds onto k = 0 only
            }
        }
    }
};

__extension__ typedef __int128 Wide;

// Floor division for either sign.
Wide FloorDiv(Wide x, Wide d) {
    Wide q = x / d;
    if (x % d != 0 && ((x < 0) != (d < 0))) --q;
    return q;
}

// The product as BigFromFftArray gathers the whole one at outLen digits
// (its shape g from its wrap element T; its exponent term e): the
// coefficients at its places rounded and carried, with the carry into its
// last place from the coefficients below it, weighted as the gather weighs
// them. The exact product's places 1 .. 2M + 1 are in place[0 .. 2M] and
// place 0 is top (CombineHalves); c holds the coefficients K .. K + 4.
// The places the gather keeps are those of the exact product less the
// coefficients' part below them (which the exact product's five places
// below and those five coefficients give exactly), plus the gather's carry.
void SettleAtLength(int radix, int M, int outLen, BigWord* place, int64_t top, double T,
                    int32_t e, const GatherShape& g, const int64_t* c, BigWord* out) {
    // The gather's tail reads a coefficient for every factor 1/radix down to
    // 2^-52: at most kBelow of them from radix 1352 on. Below that c would be
    // read past its end, and five coefficients may not settle the last place.
    if (radix < kLeastCutRadix) std::abort();
    const int nfft = 2 * M;
    const double R = radix;
    const int K = g.K;
    // The gather's carry into its last place (BigFromFftArray's tail), from
    // the coefficients below, at the transform's scale.
    const double scale = 2.0 / nfft;
    const double rinv = 1.0 / R;
    double S = 0.0;
    double weight = 1.0;
    for (int j = g.L + 1 - g.F; j <= nfft + 1; ++j) {
        S += weight * (double(c[j - 1 - K]) * (nfft / 2));
        weight *= rinv;
        if (weight < 2.220446049250313e-16) break;
    }
    const double t = (scale * S + 0.5) * (rinv * rinv);
    const double v = std::trunc(t) - 1;
    const double ww = std::trunc(R * (t - v) + 0.5);
    const int64_t tailCarry = int64_t(ww) + int64_t(v) * radix;
    // The coefficients' part below place K (in units of it) is q units
    // plus the exact product's places below it: q from the first five
    // coefficients below and the first five places below.
    Wide tt = 0;
    Wide low5 = 0;
    Wide unit5 = 1;
    for (int s = 0; s < kBelow; ++s) {
        tt = tt * radix + c[s];
        low5 = low5 * radix + (K + 1 + s <= nfft + 1 ? place[K + s] : 0);  // place K + 1 + s
        unit5 *= radix;
    }
    const Wide q = FloorDiv(tt - low5 + unit5 / 2, unit5);
    // Places 0 .. K of the result: the exact product's, plus the gather's
    // carry less q at place K.
    int64_t carry = tailCarry - int64_t(q);
    for (int p = K; carry != 0 && p >= 1; --p)
        carry = SplitPlace(place[p - 1] + carry, radix, place[p - 1]);
    top += carry;
    assert(top >= 0 && top < 2 * int64_t{radix});
    // The first nonzero place z gives the exponent: place 0 lies at e + F
    // when its digit is not zero, place z at e + 1 - z; a sum of two
    // products may reach place -1.
    auto at = [&](int p) -> BigWord {
        return p < 0 ? BigWord(top / radix) : p == 0 ? BigWord(top % radix) : place[p - 1];
    };
    int z = -1;
    while (z <= K && at(z) == 0)
        ++z;
    BigWord* digit = out + kFirstDigitWord;
    if (z > K) {
        BigZero(outLen, radix, out);
        return;
    }
    const int count = std::min(outLen, K + 1 - z);
    for (int k = 0; k < count; ++k)
        digit[k] = at(z + k);
    std::fill(digit + count, digit + outLen, BigWord{0});
    SetBigSign(out, T > 0.5 ? 1 : -1);
    SetBigExponent(out, e + 1 - z);
}

}  // namespace

bool TakesHalves(int nfft, const ProductContext& ctx) {
    return ctx.arrayDoubles > 0 && ProductContext::ArrayDoubles(nfft) > ctx.arrayDoubles;
}

void RequireArrays(int nfft, const ProductContext& ctx) {
    if (TakesHalves(nfft, ctx)) std::abort();
}

// The two halves of the product of x and y: the cyclic one gathered into
// U in D3's words, then the negacyclic one into W in D1's words, D2 taking
// each product (its coefficients below the last place recorded in below,
// when given, before each gather). Returns U's and W's carries out.
struct GatheredHalves {
    BigWord* U;
    BigWord* W;
    int64_t uTop;
    int64_t wTop;
};
GatheredHalves GatherBothHalves(int radix, int M, const HalfOperand& x, const HalfOperand& y,
                                double* D1, double* D2, double* D3, const ProductContext& ctx,
                                double& worst, BelowLastPlace* below) {
    const Exec exec = ctx.fft.exec();
    SpreadSource whole;
    whole.whole = true;
    auto seam = [&] {
        if (ctx.beforeGather) ctx.beforeGather(ctx.beforeGatherContext, M, D2);
    };
    GatheredHalves h{ArrayWords(D3), ArrayWords(D1), 0, 0};
    SpreadCyclic(x, M, D1, exec);
    SpreadCyclic(y, M, D2, exec);
    FftMulPair(M, D1, D2, ctx.fft, whole, whole);
    seam();
    if (below != nullptr) below->RecordCyclic(D2);
    h.uTop = GatherCyclic(radix, M, D2, h.U, ctx, worst);
    SpreadFolded(x, M, D1, exec);
    SpreadFolded(y, M, D2, exec);
    FftNegacyclicForward(M, D1 + 1, ctx.fft);
    FftNegacyclicForward(M, D2 + 1, ctx.fft);
    FftNegacyclicMul(M, D1 + 1, D2 + 1, D2 + 1, false, true, ctx.fft);
    FftNegacyclicBackward(M, D2 + 1, ctx.fft);
    seam();
    if (below != nullptr) below->RecordFolded(D2);
    h.wTop = GatherFolded(radix, M, D2, h.W, ctx, worst);
    return h;
}

double BigHalfProduct(int radix, const BigWord* a, int aOffset, int aLen, const BigWord* b,
                      int bOffset, int bLen, int M, BigWord* out, double* D1, double* D2,
                      double* D3, const ProductContext& ctx) {
    assert(M >= 16 && IsPowerOfTwo(M) && radix % 2 == 0);
    assert(D1 != D2 && D1 != D3 && D2 != D3);
    RequireArrays(M, ctx);
    const int len = 2 * M + 2;
    const Exec exec = ctx.fft.exec();
    const HalfOperand ha = OperandOf(radix, a, aOffset, aLen, M, ctx.fft.kernel);
    const HalfOperand hb = OperandOf(radix, b, bOffset, bLen, M, ctx.fft.kernel);
    const int sign = BigSign(a) * BigSign(b);
    if (sign == 0 || ha.count == 0 || hb.count == 0) {
        BigZero(len, radix, out);
        return 0;
    }
    double worst = 0;
    const GatheredHalves h = GatherBothHalves(radix, M, ha, hb, D1, D2, D3, ctx, worst, nullptr);
    const int64_t top =
        CombineHalves(radix, M, h.U, h.uTop, h.W, h.wTop, int64_t(ha.last) * hb.last,
                      ArrayWords(D2), out + kFirstDigitWord, exec, worst);
    SettleProduct(radix, M, top, sign,
                  (BigExponent(a) - aOffset) + (BigExponent(b) - bOffset), out, exec);
    return worst;
}

// BigMul on the half products: its head product and its cross products
// (BigMul.cpp) each from a cyclic and a negacyclic product of M = nfft/2
// doubles, the three arrays holding the three spectra of the whole products' schedule
// twice, first of the cyclic products, then of the negacyclic ones. Each
// half is gathered into digits once its backward transform is done: U of
// the head into scratch's digits 0 .. M - 1 (1 .. M where its product
// leads with two places), U of the cross products into M + 1 .. 2M of
// them; W of the head into b's words (with bWork), result's
// (result is not a) or ctx.crossProduct's, b being read by then; W of the
// cross products into fftArray1's words. The cross products are combined
// into fftArray2's words (the halves' work in fftArray3's), the head
// product into scratch, and the cross product settled at its length into
// result's words, once a is read, and they are added as the whole
// products are.
void BigMulByHalves(int len, int radix, const BigWord* a, const BigWord* b, BigWord* result,
                    BigWord* scratch, int nfft, ProductContext& ctx, BigWord* bWork) {
    BigWord* wHeadStore = bWork != nullptr ? bWork : result != a ? result : ctx.crossProduct;
    if (wHeadStore == nullptr) std::abort();
    BigMulProductsByHalves(len, radix, a, b, result, scratch, nfft, ctx, wHeadStore);
    BigAdd(len, radix, result, scratch, result, ctx.fft.team, ctx.fft.kernel);
}

void BigMulProductsByHalves(int len, int radix, const BigWord* a, const BigWord* b,
                            BigWord* cross, BigWord* scratch, int nfft, ProductContext& ctx,
                            BigWord* wHeadStore) {
    const int M = nfft / 2;
    // scratch and the halves' digits take 2M + 2 digits: a shorter number
    // would be written past.
    if (len != nfft + 2 || M < 16) std::abort();
    assert(!ctx.Checks(nfft));
    RequireArrays(M, ctx);
    if (ctx.Checks(nfft)) std::abort();  // no products in parts of half length yet
    assert(wHeadStore != a && wHeadStore != scratch && wHeadStore != nullptr);
    double* E1 = ctx.fftArray1;
    double* E2 = ctx.fftArray2;
    double* E3 = ctx.fftArray3;
    const Exec exec = ctx.fft.exec();
    const BigWord* da = a + kFirstDigitWord;
    const BigWord* db = b + kFirstDigitWord;
    int i = nfft / 2 + 1;
    while (i < len && da[i] + db[i] == 0)
        ++i;
    const KernelLevel level = ctx.fft.kernel;
    const HalfOperand hA = OperandOf(radix, a, 0, len, M, level);
    const HalfOperand hB = OperandOf(radix, b, 0, len, M, level);
    const HalfOperand tA = OperandOf(radix, a, i, len, M, level);
    const HalfOperand tB = OperandOf(radix, b, i, len, M, level);
    const int sign = BigSign(a) * BigSign(b);
    if (sign == 0) {
        // Zeros of len digits, whose digits the addition reads, as the
        // whole products' are.
        BigZero(len, radix, scratch);
        BigZero(len, radix, cross);
        return;
    }
    double worst = 0;
    SpreadSource whole;
    whole.whole = true;
    auto seam = [&](double* D) {
        if (ctx.beforeGather) ctx.beforeGather(ctx.beforeGatherContext, M, D);
    };

    // The cyclic products.
    // Where the leading digits' product takes two places, place 0 of the
    // head product is not zero: its places go from digit 1 of scratch, and
    // U with them (place p reads U[p - 1] and goes where it lay), so that
    // no shift follows.
    const int headPlaced =
        double(hA.source.lead) * double(hB.source.lead) >= double(radix) ? 1 : 0;
    BigWord* uHead = scratch + kFirstDigitWord + headPlaced;
    BigWord* uCross = scratch + kFirstDigitWord + M + 1;
    SpreadCyclic(hA, M, E1, exec);
    SpreadCyclic(tB, M, E3, exec);
    FftMulSpectral(M, E1, E3, ctx.fft, whole, whole);  // E1 held hA; E3 hA tB
    SpreadCyclic(hB, M, E2, exec);
    FftMulIntoHeld(M, E2, E1, ctx.fft, whole);  // E2 held hB; E1 hA hB
    seam(E1);
    const int64_t uTopHead = GatherCyclic(radix, M, E1, uHead, ctx, worst);
    SpreadCyclic(tA, M, E1, exec);
    FftMulAccumulate(M, E2, E1, E3, ctx.fft, whole);  // E3 both cross products
    seam(E3);
    const int crossLen = std::max(len / 2 + 1, len - i);
    const double T = double(sign) * (double(hA.source.lead) * (tB.count ? tB.source.lead : 0) +
                                     double(tA.count ? tA.source.lead : 0) * hB.source.lead);
    const GatherShape shape = ShapeOf(radix, M, crossLen, T);
    BelowLastPlace below(shape.K, M);
    below.RecordCyclic(E3);
    const int64_t uTopCross = GatherCyclic(radix, M, E3, uCross, ctx, worst);

    // The negacyclic products.
    SpreadFolded(hA, M, E1, exec);
    SpreadFolded(tB, M, E3, exec);
    FftNegacyclicForward(M, E1 + 1, ctx.fft);
    FftNegacyclicForward(M, E3 + 1, ctx.fft);
    FftNegacyclicMul(M, E1 + 1, E3 + 1, E3 + 1, false, false, ctx.fft);
    SpreadFolded(hB, M, E2, exec);
    FftNegacyclicForward(M, E2 + 1, ctx.fft);
    FftNegacyclicMul(M, E1 + 1, E2 + 1, E1 + 1, false, true, ctx.fft);
    FftNegacyclicBackward(M, E1 + 1, ctx.fft);
    seam(E1);
    BigWord* wHead = wHeadStore + kFirstDigitWord;
    const int64_t wTopHead = GatherFolded(radix, M, E1, wHead, ctx, worst);
    SpreadFolded(tA, M, E1, exec);
    FftNegacyclicForward(M, E1 + 1, ctx.fft);
    FftNegacyclicMul(M, E1 + 1, E2 + 1, E3 + 1, true, true, ctx.fft);
    FftNegacyclicBackward(M, E3 + 1, ctx.fft);
    seam(E3);
    below.RecordFolded(E3);
    BigWord* wCross = ArrayWords(E1);
    const int64_t wTopCross = GatherFolded(radix, M, E3, wCross, ctx, worst);
    // Twelve transforms of half the length, as the whole products' six.
    ctx.transformDoubles += 6 * int64_t(nfft);

    // The cross products combined, then the head product, then each
    // settled: the cross product into result's words, as the whole
    // products gather it there, whose digits beyond its length the
    // addition may read (the last place of the sum).
    BigWord* crossPlaces = ArrayWords(E2);
    const int64_t c2MCross = int64_t(hA.last) * tB.last + int64_t(tA.last) * hB.last;
    const int64_t crossTop = CombineHalves(radix, M, uCross, uTopCross, wCross, wTopCross,
                                           c2MCross, ArrayWords(E3), crossPlaces, exec, worst, 2);
    const int64_t headTop =
        CombineHalves(radix, M, uHead, uTopHead, wHead, wTopHead, int64_t(hA.last) * hB.last,
                      ArrayWords(E3), uHead, exec, worst);
    SettleProduct(radix, M, headTop, sign, BigExponent(a) + BigExponent(b), scratch, exec,
                  headPlaced);
    if (tA.count == 0 && tB.count == 0) {
        BigZero(len, radix, cross);  // a zero of len digits, as the whole products' is
    } else {
        int64_t c[kBelow];
        below.Coefficients(c2MCross, c);
        SettleAtLength(radix, M, crossLen, crossPlaces, crossTop, T,
                       BigExponent(a) + BigExponent(b) - i, shape, c, cross);
    }
    ctx.NoteGathered(worst);
}


void BigProductByHalves(int len, int radix, const BigWord* a, const BigWord* b, BigWord* result,
                        int nfft, ProductContext& ctx, int bOffset) {
    const int M = nfft / 2;
    assert(M >= 16);
    RequireArrays(M, ctx);
    if (ctx.Checks(nfft)) std::abort();  // no products in parts of half length yet
    double* E1 = ctx.fftArray1;
    double* E2 = ctx.fftArray2;
    double* E3 = ctx.fftArray3;
    if (E1 == nullptr || E2 == nullptr || E3 == nullptr) std::abort();
    const Exec exec = ctx.fft.exec();
    const KernelLevel level = ctx.fft.kernel;
    const HalfOperand ha = OperandOf(radix, a, 0, len, M, level);
    // b from its first nonzero digit at or after bOffset, as a held
    // transform's product takes it.
    while (bOffset < len && b[kFirstDigitWord + bOffset] == 0)
        ++bOffset;
    const HalfOperand hb = OperandOf(radix, b, bOffset, len, M, level);
    const int sign = BigSign(a) * BigSign(b);
    if (sign == 0 || ha.count == 0 || hb.count == 0) {
        BigZero(len, radix, result);
        return;
    }
    const double T = double(sign) * double(ha.source.lead) * double(hb.source.lead);
    const GatherShape shape = ShapeOf(radix, M, len, T);
    BelowLastPlace below(shape.K, M);
    double worst = 0;
    // U into fftArray3's words, W into fftArray1's.
    const GatheredHalves h = GatherBothHalves(radix, M, ha, hb, E1, E2, E3, ctx, worst, &below);
    // Six transforms of half the length, as the whole product's three.
    ctx.transformDoubles += 3 * int64_t(nfft);
    // Combined into fftArray2's words (Lo beyond U in fftArray3's), then
    // settled at len digits.
    const int64_t c2M = int64_t(ha.last) * hb.last;
    BigWord* places = ArrayWords(E2);
    const int64_t top =
        CombineHalves(radix, M, h.U, h.uTop, h.W, h.wTop, c2M, h.U + M, places, exec, worst);
    ctx.NoteGathered(worst);
    int64_t c[kBelow];
    below.Coefficients(c2M, c);
    SettleAtLength(radix, M, len, places, top, T, BigExponent(a) + BigExponent(b) - bOffset,
                   shape, c, result);
}

}  // namespace wexal::detail
