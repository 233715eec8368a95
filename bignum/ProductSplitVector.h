// The split-step loops over spectra in bit-reversed order, written once
// over a vector of W complex values (real and imaginary parts interleaved)
// for kernels/Avx2Transforms.cpp and kernels/Avx512Transforms.cpp. W couples of one octave run
// side by side: their first values are W neighbours in ascending positions,
// their partners W neighbours in descending positions, loaded as one vector
// and reversed. The arithmetic is that of the scalar loops in complex form,
// with fused multiply-adds.
//
// Everything here has internal linkage: each file that includes it is
// compiled for its own instruction set.
#pragma once

#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "bignum/ProductSplitKernels.h"
#include "exec/Exec.h"

namespace wexal::detail {
namespace {

template <class O>
struct SplitLoops {
    using V = typename O::V;
    static constexpr int kCouples = O::kWidth / 2;

    // The operations of the couple work (ProductForms.h) on W values.
    struct Ops {
        using V = typename O::V;
        static V Conj(V z) { return z * O::NegOdd(); }
        // a b and conj(b) a, per lane.
        static V Mul(V a, V b) { return O::FmAddSub(a, O::DupRe(b), O::Swap(a) * O::DupIm(b)); }
        static V MulConj(V a, V b) { return O::FmSubAdd(a, O::DupRe(b), O::Swap(a) * O::DupIm(b)); }
        static V Square(V a) { return Mul(a, a); }
        // The couples' first values at position j (in doubles) and their
        // partners, whose last value is at k.
        struct At {
            int j;
            int k;
            V Load(const double* P) const { return O::Load(P + j); }
            V LoadMirror(const double* P) const { return O::Reverse(O::Load(P + k)); }
            void Store(double* P, V v) const { O::Store(P + j, v); }
            void StoreMirror(double* P, V v) const { O::Store(P + k, O::Reverse(v)); }
        };
    };
    using At = typename Ops::At;

    // The roots i .. i + W - 1 of the split table R: beyond its low part,
    // the low roots times their one step (FftTables), low + low step.
    static V Root(const double* R, int i) {
        if (i < FftTables::kSplitLowRoots) return O::Load(R + 2 * i);
        const V low = O::Load(R + 2 * (i & (FftTables::kSplitLowRoots - 1)));
        const double* step = R + FftTables::kSplitLowDoubles + 2 * (i >> FftTables::kSplitLowBits);
        return low + O::FmAddSub(low, O::Set1(step[0]), O::Swap(low) * O::Set1(step[1]));
    }

    // body(at, w) for the couples c = cBegin .. cEnd - 1 (cBegin and cEnd
    // multiples of W, cBegin at least W, so that W couples never straddle an
    // octave), with
    // their twiddles w = 0.5 + i e^{i pi/2^(b+1)} R[i] / 2.
    template <class Body>
    static void ForEachCouple(int cBegin, int cEnd, const double* R, ThreadTeam* team, Body body) {
        const int vectors = (cEnd - cBegin) / kCouples;
        const double pi = 4 * std::atan(1.0);
        Exec{team}.ForEachRange(vectors, kFineGrain, [&](int from, int to) {
            int c = cBegin + kCouples * from;
            const int last = cBegin + kCouples * to;
            while (c < last) {
                int half = 1;
                while (2 * half <= c)
                    half *= 2;
                const int octaveEnd = 2 * half < last ? 2 * half : last;
                const double angle = pi / (4 * half);
                const V hr = O::Set1(0.5 * std::cos(angle));
                const V hi = O::Set1(0.5 * std::sin(angle));
                const V halfReal = O::HalfReal();
                for (; c < octaveEnd; c += kCouples) {
                    const int i = c - half;
                    const V root = Root(R, i);
                    const V beta = O::FmAddSub(root, hr, O::Swap(root) * hi);
                    const V w = O::Swap(beta) * O::NegEven() + halfReal;
                    body(At{2 * (half + c), 2 * (5 * half - c - kCouples)}, w);
                }
            }
        });
    }

    // The couples of form kId; values stored conjugated for the backward transform.
    template <FormId kId>
    static void Loop(int cBegin, int cEnd, const ProductArrays& data, const double* R,
                     ThreadTeam* team) {
        ForEachCouple(cBegin, cEnd, R, team, [&](const At& at, V w) {
            Couple<Ops>::template Product<kId, true>(data, at, w);
        });
    }

    static constexpr SplitKernelTable kTable{
        {Loop<kMulPair>, Loop<kMulHeld>, Loop<kMulIntoHeld>, Loop<kMulSpectral>,
         Loop<kMulAccumulate>, Loop<kSquare>, Loop<kSquareHeld>},
        kCouples};
};

}  // namespace
}  // namespace wexal::detail
