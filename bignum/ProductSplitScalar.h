// The split step's couple work one complex value at a time, without fused
// multiply-adds: the scalar loops of ProductSplit.cpp over spectra in
// either order, and the scalar level's split loops of its kernel table
// (kernels/LevelScalar.cpp). Internal to each file that includes it.
#pragma once

#include <cassert>
#include <cmath>

#include "bignum/ProductSplitKernels.h"
#include "exec/Exec.h"
#include "fft/FftScalarOps.h"

namespace wexal::detail {
namespace {

// The operations of the couple work (ProductForms.h) on one complex value
// at a time (the scalar level's value of the transforms), without fused
// multiply-adds.
struct ScalarOps {
    using V = Scalar::V;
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
inline void ForEachBitReversedCouple(const double* R, int cBegin, int cEnd, ThreadTeam* team,
                                     Body body) {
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
                    const double* step =
                        R + FftTables::kSplitLowDoubles + 2 * (i >> FftTables::kSplitLowBits);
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

// The same with the split table of a spectrum of nfft doubles.
template <class Body>
inline void ForEachBitReversedCouple([[maybe_unused]] int nfft, SplitTable table, int cBegin,
                                     int cEnd, ThreadTeam* team, Body body) {
    assert(nfft >= 8 && 4 * table.length >= nfft && cBegin >= 1 && cEnd <= nfft / 4 &&
           table.order == SplitOrder::kBitReversed);
    ForEachBitReversedCouple(table.values, cBegin, cEnd, team, body);
}

// The split loops of the scalar level's kernel table: every couple from
// cBegin on one at a time, as the couples below a vector level's loops run.
struct ScalarSplitLoops {
    template <FormId kId>
    static void Loop(int cBegin, int cEnd, const ProductArrays& data, const double* R,
                     ThreadTeam* team) {
        ForEachBitReversedCouple(R, cBegin, cEnd, team, [&](int j, int k, double wr, double wi) {
            Couple<ScalarOps>::Product<kId, true>(data, {j, k}, ScalarOps::V{wr, wi});
        });
    }

    static constexpr SplitKernelTable kTable{
        {Loop<kMulPair>, Loop<kMulHeld>, Loop<kMulIntoHeld>, Loop<kMulSpectral>,
         Loop<kMulAccumulate>, Loop<kSquare>, Loop<kSquareHeld>},
        1};
};

}  // namespace
}  // namespace wexal::detail
