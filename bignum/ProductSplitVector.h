// The split-step pair loops over spectra in bit-reversed order, written once
// over a vector of W complex values (real and imaginary parts interleaved)
// for FftSplitAvx2.cpp and FftSplitAvx512.cpp. W couples of one octave run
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

#include "bignum/FftSplitKernels.h"
#include "fft/ThreadTeam.h"

namespace wexal::detail {
namespace {

template <class O>
struct SplitLoops {
    using V = typename O::V;
    static constexpr int kCouples = O::kWidth / 2;

    static V Conj(V z) { return z * O::NegOdd(); }
    // a b and conj(b) a, per lane.
    static V Mul(V a, V b) { return O::FmAddSub(a, O::DupRe(b), O::Swap(a) * O::DupIm(b)); }
    static V MulConj(V a, V b) { return O::FmSubAdd(a, O::DupRe(b), O::Swap(a) * O::DupIm(b)); }

    // The couples' first values at position p (in doubles) and their
    // partners, whose last value is at k.
    struct At {
        int j;
        int k;
        V Load(const double* P) const { return O::Load(P + j); }
        V LoadMirror(const double* P) const { return O::Reverse(O::Load(P + k)); }
        void Store(double* P, V v) const { O::Store(P + j, v); }
        void StoreMirror(double* P, V v) const { O::Store(P + k, O::Reverse(v)); }
    };

    // The forward split of fresh data X: pj, pk.
    static void ForwardSplit(const double* X, const At& at, V w, V& pj, V& pk) {
        const V xj = at.Load(X);
        const V xk = at.LoadMirror(X);
        const V y = Mul(xj - Conj(xk), w);
        pj = xj - y;
        pk = xk + Conj(y);
    }

    // Stores the conjugated inverse split of the products pj, pk.
    static void InverseSplit(double* P, const At& at, V w, V pj, V pk) {
        const V y = MulConj(pj - Conj(pk), w);
        at.Store(P, Conj(pj - y));
        at.StoreMirror(P, Conj(pk + Conj(y)));
    }

    // body(at, w) for the couples c = cBegin .. cEnd - 1 (cBegin a multiple
    // of W, at least W, so that W couples never straddle an octave), with
    // their twiddles w = 0.5 + i e^{i pi/2^(b+1)} R[i] / 2.
    template <class Body>
    static void ForEachCouple(int cBegin, int cEnd, const double* R, ThreadTeam* team, Body body) {
        const int vectors = (cEnd - cBegin) / kCouples;
        const int parts = team ? 8 * team->size() : 1;
        const double pi = 4 * std::atan(1.0);
        ForEachOn(team, parts, [&](int part) {
            int c = cBegin + kCouples * int(int64_t(vectors) * part / parts);
            const int last = cBegin + kCouples * int(int64_t(vectors) * (part + 1) / parts);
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
                    const V beta =
                        O::FmAddSub(O::Load(R + 2 * i), hr, O::Swap(O::Load(R + 2 * i)) * hi);
                    const V w = O::Swap(beta) * O::NegEven() + halfReal;
                    body(At{2 * (half + c), 2 * (5 * half - c - kCouples)}, w);
                }
            }
        });
    }

    static void MulPair(int cEnd, double* X, double* Y, const double* R, ThreadTeam* team) {
        ForEachCouple(kCouples, cEnd, R, team, [&](const At& at, V w) {
            V xj, xk, yj, yk;
            ForwardSplit(X, at, w, xj, xk);
            ForwardSplit(Y, at, w, yj, yk);
            at.Store(X, xj);
            at.StoreMirror(X, xk);
            InverseSplit(Y, at, w, Mul(xj, yj), Mul(xk, yk));
        });
    }

    static void MulHeld(int cEnd, const double* H, double* Y, const double* R, ThreadTeam* team) {
        ForEachCouple(kCouples, cEnd, R, team, [&](const At& at, V w) {
            V yj, yk;
            ForwardSplit(Y, at, w, yj, yk);
            InverseSplit(Y, at, w, Mul(at.Load(H), yj), Mul(at.LoadMirror(H), yk));
        });
    }

    static void MulIntoHeld(int cEnd, double* X, double* H, const double* R, ThreadTeam* team) {
        ForEachCouple(kCouples, cEnd, R, team, [&](const At& at, V w) {
            V xj, xk;
            ForwardSplit(X, at, w, xj, xk);
            at.Store(X, xj);
            at.StoreMirror(X, xk);
            InverseSplit(H, at, w, Mul(xj, at.Load(H)), Mul(xk, at.LoadMirror(H)));
        });
    }

    static void MulSpectral(int cEnd, double* X, double* Y, const double* R, ThreadTeam* team) {
        ForEachCouple(kCouples, cEnd, R, team, [&](const At& at, V w) {
            V xj, xk, yj, yk;
            ForwardSplit(X, at, w, xj, xk);
            ForwardSplit(Y, at, w, yj, yk);
            at.Store(X, xj);
            at.StoreMirror(X, xk);
            at.Store(Y, Mul(xj, yj));
            at.StoreMirror(Y, Mul(xk, yk));
        });
    }

    static void MulAccumulate(int cEnd, const double* H, const double* Y, double* Z,
                              const double* R, ThreadTeam* team) {
        ForEachCouple(kCouples, cEnd, R, team, [&](const At& at, V w) {
            V yj, yk;
            ForwardSplit(Y, at, w, yj, yk);
            const V zj = at.Load(Z) + Mul(at.Load(H), yj);
            const V zk = at.LoadMirror(Z) + Mul(at.LoadMirror(H), yk);
            InverseSplit(Z, at, w, zj, zk);
        });
    }

    static void Square(int cEnd, double* X, const double* R, ThreadTeam* team) {
        ForEachCouple(kCouples, cEnd, R, team, [&](const At& at, V w) {
            V xj, xk;
            ForwardSplit(X, at, w, xj, xk);
            InverseSplit(X, at, w, Mul(xj, xj), Mul(xk, xk));
        });
    }

    static void SquareHeld(int cEnd, double* H, const double* R, ThreadTeam* team) {
        ForEachCouple(kCouples, cEnd, R, team, [&](const At& at, V w) {
            const V hj = at.Load(H);
            const V hk = at.LoadMirror(H);
            InverseSplit(H, at, w, Mul(hj, hj), Mul(hk, hk));
        });
    }

    static constexpr SplitKernelTable kTable{MulPair,       MulHeld, MulIntoHeld, MulSpectral,
                                             MulAccumulate, Square,  SquareHeld,  kCouples};
};

}  // namespace
}  // namespace wexal::detail
