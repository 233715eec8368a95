// The split-step loops: the forward split of real-input spectra, their
// pointwise product, square or accumulation, and the inverse split, fused
// into one pass over the mirrored couples (j, nfft - j) of the spectrum.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "bignum/LevelKernels.h"
#include "bignum/ProductSplitKernels.h"
#include "bignum/bignum.h"
#include "exec/Exec.h"

namespace wexal {
namespace {

// The operations of the couple work (ProductForms.h) on one complex value
// at a time, without fused multiply-adds.
struct ScalarOps {
    struct V {
        double re;
        double im;
        friend V operator+(V a, V b) { return {a.re + b.re, a.im + b.im}; }
        friend V operator-(V a, V b) { return {a.re - b.re, a.im - b.im}; }
    };
    static V Conj(V z) { return {z.re, -z.im}; }
    // a b and conj(b) a.
    static V Mul(V a, V b) { return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im}; }
    static V MulConj(V a, V b) { return {a.re * b.re + a.im * b.im, a.im * b.re - a.re * b.im}; }
    static V Square(V a) { return {a.re * a.re - a.im * a.im, a.im * (2 * a.re)}; }
    // The couple's values at doubles j and k.
    struct At {
        int j;
        int k;
        V Load(const double* P) const { return {P[j], P[j + 1]}; }
        V LoadMirror(const double* P) const { return {P[k], P[k + 1]}; }
        void Store(double* P, V v) const { P[j] = v.re, P[j + 1] = v.im; }
        void StoreMirror(double* P, V v) const { P[k] = v.re, P[k + 1] = v.im; }
    };
};
using V = ScalarOps::V;

// Runs body(j, k, wr, wi) for every couple j = 2, 4, ... below nfft/2 with
// k = nfft - j, in increasing j. The twiddles wr = 0.5 - 0.5 sin(pi j/nfft)
// and wi = 0.5 cos(pi j/nfft) come from the cosine table of nc >= nfft/4
// entries read with stride ks, so a table built for a longer transform
// serves as well. Couples touch only their own two values, so they may be
// shared among threads.
// A table longer than FftTables::kCosineLowLength holds that many doubles
// and steps: element kk is 0.5 e^{i a} with a the angle of its low element
// kk / (nc / kCosineLowLength) (0.5 cos a at c, 0.5 sin a at
// kCosineLowLength - c, 0.5 and 0 for c = 0) plus that of its step, low + low step.
template <class Body>
inline void ForEachNaturalCouple(int nfft, SplitTable table, ThreadTeam* team, Body body) {
    const int nc = table.length;
    const double* C = table.values;
    assert(nfft >= 4 && 4 * nc >= nfft && table.order == SplitOrder::kNatural);
    const int ks = (4 * nc) / nfft;
    const int couples = nfft / 4 - 1;  // j = 2, 4, ..., nfft/2 - 2
    if (nc <= FftTables::kCosineLowLength) {
        Exec{team}.ForEachRange(couples, kFineGrain, [&](int lo, int hi) {
            for (int q = lo + 1; q <= hi; ++q) {
                const int j = 2 * q;
                const int kk = ks * q;
                body(j, nfft - j, 0.5 - C[nc - kk], C[kk]);
            }
        });
        return;
    }
    constexpr int kLow = FftTables::kCosineLowLength;
    const int stepBits = __builtin_ctz(unsigned(nc / kLow));
    const double* steps = C + kLow;
    Exec{team}.ForEachRange(couples, kFineGrain, [&](int lo, int hi) {
        for (int q = lo + 1; q <= hi; ++q) {
            const int j = 2 * q;
            const int kk = ks * q;
            const int c = kk >> stepBits;
            const double lowCos = c == 0 ? 0.5 : C[c];
            const double lowSin = c == 0 ? 0.0 : C[kLow - c];
            const double* step = steps + 2 * (kk & (nc / kLow - 1));
            const double cosine = lowCos + (lowCos * step[0] - lowSin * step[1]);
            const double sine = lowSin + (lowCos * step[1] + lowSin * step[0]);
            body(j, nfft - j, 0.5 - sine, cosine);
        }
    });
}

// The couples of a spectrum in bit-reversed order. Position p holds value
// rev(p), and the values q and N - q (N = nfft/2) sit mirrored within one
// octave of positions [2^b, 2^(b+1)): p = 2^b + i makes a couple with 2^(b+1) - 1 - i.
// For i < 2^(b-1), rev(p) = 2^(L-1-b) (1 + 4 rev(i)) over L = log2 N bits, so
// the angle pi rev(p) / N is pi / 2^(b+1) plus the angle of entry i of the
// split table R (prefix property). A couple gives the same split whichever
// of its values comes first, as long as the twiddles belong to that one.
// Couples are numbered c = 2^(b-1) + i = 1 .. N/2 - 1 for sharing out.
// Only the couples cBegin .. cEnd - 1 run here (the vector loops take the
// others).
template <class Body>
inline void ForEachBitReversedCouple([[maybe_unused]] int nfft, SplitTable table, int cBegin,
                                     int cEnd, ThreadTeam* team, Body body) {
    const double* R = table.values;
    assert(nfft >= 8 && 4 * table.length >= nfft && cBegin >= 1 && cEnd <= nfft / 4 &&
           table.order == SplitOrder::kBitReversed);
    const int couples = cEnd - cBegin;
    if (couples <= 0) return;
    // The few couples below the vector loops' are not worth a fork.
    if (couples < 64) team = nullptr;
    const double pi = 4 * std::atan(1.0);
    Exec{team}.ForEachRange(couples, kFineGrain, [&](int lo, int hi) {
        int c = cBegin + lo;
        const int last = cBegin + hi - 1;
        while (c <= last) {
            int half = 1;  // 2^(b-1), the first c of the octave
            while (2 * half <= c)
                half *= 2;
            const int octaveLast = std::min(2 * half - 1, last);
            const double angle = pi / (4 * half);
            const double hc = 0.5 * std::cos(angle);
            const double hs = 0.5 * std::sin(angle);
            for (; c <= octaveLast; ++c) {
                const int i = c - half;
                double rr = R[2 * i];
                double ri = R[2 * i + 1];
                if (i >= FftTables::kSplitLowRoots) {
                    // The root i mod kSplitLowRoots times the step (FftTables).
                    const int low = 2 * (i & (FftTables::kSplitLowRoots - 1));
                    const double* step = R + FftTables::kSplitLowDoubles +
                                         2 * (i >> FftTables::kSplitLowBits);
                    const double lr = R[low];
                    const double li = R[low + 1];
                    rr = lr + (lr * step[0] - li * step[1]);
                    ri = li + (lr * step[1] + li * step[0]);
                }
                const int p = half + c;
                const int mirror = 5 * half - 1 - c;
                body(2 * p, 2 * mirror, 0.5 - (hc * ri + hs * rr), hc * rr - hs * ri);
            }
        }
    });
}

// The spectra's order: natural, with the cosine table, or bit-reversed,
// with the split table. In
// bit-reversed order the value N/2 sits at position 1, and every value the
// inverse split stores is conjugated, ready for the backward transform.
template <bool kBitReversed>
struct Order {
    static constexpr bool kConjugates = kBitReversed;
    static int Middle(int nfft) { return kBitReversed ? 2 : nfft / 2; }
    template <class Body>
    static void ForEachCouple(int nfft, SplitTable table, const detail::SplitKernelTable* v,
                              ThreadTeam* team, Body body) {
        if constexpr (kBitReversed) {
            ForEachBitReversedCouple(nfft, table, 1, v ? v->couples : nfft / 4, team, body);
        } else {
            ForEachNaturalCouple(nfft, table, team, body);
        }
    }
};

// The vector loops for spectra in bit-reversed order at the kernel level,
// when nfft gives them couples to run; otherwise none.
const detail::SplitKernelTable* VectorLoops(int nfft, SplitOrder order, KernelLevel kernel) {
    if (order != SplitOrder::kBitReversed) return nullptr;
    const detail::SplitKernelTable* v = detail::KernelsFor(kernel).split;
    return v && nfft / 4 > v->couples ? v : nullptr;
}

// Calls f with the order of the spectra.
template <class F>
inline void WithOrder(SplitOrder order, F f) {
    if (order == SplitOrder::kBitReversed) {
        f(Order<true>{});
    } else {
        f(Order<false>{});
    }
}

}  // namespace

namespace detail {
namespace {

// The value N/2 of a product of form kId, whose split is itself.
template <FormId kId, class O>
void SplitMiddle(int nfft, const ProductArrays& data) {
    constexpr Form f = kForms[kId];
    const ScalarOps::At at{O::Middle(nfft), 0};
    const V a = at.Load(data.a);
    V product;
    if constexpr (f.b == Operand::kNone) {
        product = ScalarOps::Square(a);
    } else {
        product = ScalarOps::Mul(a, at.Load(data.b));
    }
    if constexpr (f.target == Target::kZ) product = at.Load(data.z) + product;
    const bool conj = O::kConjugates && !f.spectral;
    at.Store(TargetOf<kId>(data), conj ? ScalarOps::Conj(product) : product);
}

template <FormId kId>
void SplitProduct(int nfft, const ProductArrays& data, SplitTable table, ThreadTeam* team,
                  KernelLevel kernel) {
    const SplitKernelTable* v = VectorLoops(nfft, table.order, kernel);
    WithOrder(table.order, [&](auto order) {
        using O = decltype(order);
        O::ForEachCouple(nfft, table, v, team, [&](int j, int k, double wr, double wi) {
            Couple<ScalarOps>::Product<kId, O::kConjugates>(data, {j, k}, V{wr, wi});
        });
        if (v) v->loops[kId](v->couples, nfft / 4, data, table.values, team);
        SplitMiddle<kId, O>(nfft, data);
    });
}

template <FormId kId>
void SplitRange(int nfft, const ProductArrays& data, SplitTable table, int cBegin, int cEnd,
                KernelLevel kernel) {
    assert(nfft >= 64 && cBegin >= 1 && cBegin < cEnd && cEnd <= nfft / 4 &&
           (cBegin == 1 || cBegin % 16 == 0) && cEnd % 16 == 0);
    const SplitKernelTable* v = VectorLoops(nfft, table.order, kernel);
    // The couples below the vector loops' (all of them without any) one at
    // a time, the others by the vector loops, as SplitProduct cuts them.
    const int vectorBegin = v ? std::max(cBegin, v->couples) : cEnd;
    ForEachBitReversedCouple(nfft, table, cBegin, std::min(vectorBegin, cEnd), nullptr,
                             [&](int j, int k, double wr, double wi) {
                                 Couple<ScalarOps>::Product<kId, true>(data, {j, k}, V{wr, wi});
                             });
    if (vectorBegin < cEnd) v->loops[kId](vectorBegin, cEnd, data, table.values, nullptr);
    if (cBegin == 1) SplitMiddle<kId, Order<true>>(nfft, data);
}

}  // namespace

const SplitProductLoop kSplitProducts[kFormCount] = {
    SplitProduct<kMulPair>,     SplitProduct<kMulHeld>,       SplitProduct<kMulIntoHeld>,
    SplitProduct<kMulSpectral>, SplitProduct<kMulAccumulate>, SplitProduct<kSquare>,
    SplitProduct<kSquareHeld>,
};

const SplitCoupleRange kSplitRanges[kFormCount] = {
    SplitRange<kMulPair>,     SplitRange<kMulHeld>,       SplitRange<kMulIntoHeld>,
    SplitRange<kMulSpectral>, SplitRange<kMulAccumulate>, SplitRange<kSquare>,
    SplitRange<kSquareHeld>,
};

}  // namespace detail
}  // namespace wexal
