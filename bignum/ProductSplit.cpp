// The split-step loops: the forward split of real-input spectra, their
// pointwise product, square or accumulation, and the inverse split, fused
// into one pass over the mirrored couples (j, nfft - j) of the spectrum.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "bignum/ProductSplitKernels.h"
#include "bignum/ProductSplitScalar.h"
#include "bignum/bignum.h"
#include "exec/Exec.h"

namespace wexal {
namespace {

using detail::ForEachBitReversedCouple;
using detail::ScalarOps;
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

// The split loops of the kernel level's table for spectra in bit-reversed
// order, when nfft gives them couples to run; otherwise none.
const detail::SplitKernelTable* VectorLoops(int nfft, SplitOrder order, KernelLevel kernel) {
    if (order != SplitOrder::kBitReversed) return nullptr;
    const detail::SplitKernelTable* v = &KernelsOf(kernel).split;
    return nfft / 4 > v->couples ? v : nullptr;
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
