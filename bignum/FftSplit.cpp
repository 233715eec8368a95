// The split-step pair loops: the forward split of real-input spectra, their
// pointwise product, square or accumulation, and the inverse split, fused
// into one pass over the mirrored couples (j, nfft - j) of the spectrum.
#include <cassert>

#include "bignum/bignum.h"
#include "fft/ThreadTeam.h"

namespace wexal {
namespace {

struct Pair {
    double re;
    double im;
};

inline Pair Load(const double* p, int j) {
    return {p[j], p[j + 1]};
}
inline void Store(double* p, int j, Pair z) {
    p[j] = z.re;
    p[j + 1] = z.im;
}
inline Pair Mul(Pair a, Pair b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline Pair Square(Pair a) {
    return {a.re * a.re - a.im * a.im, a.im * (2 * a.re)};
}
inline Pair Add(Pair a, Pair b) {
    return {a.re + b.re, a.im + b.im};
}

// Runs body(j, k, wr, wi) for every couple j = 2, 4, ... below nfft/2 with
// k = nfft - j, in increasing j. The twiddles wr = 0.5 - 0.5 sin(pi j/nfft)
// and wi = 0.5 cos(pi j/nfft) come from a cosine table of nc >= nfft/4
// entries read with stride ks, so a table built for a longer transform
// serves as well. Couples touch only their own two pairs, so they may be
// shared among threads.
template <class Body>
inline void ForEachCouple(int nfft, int nc, const double* C, ThreadTeam* team, Body body) {
    assert(nfft >= 4 && 4 * nc >= nfft);
    const int ks = (4 * nc) / nfft;
    const int couples = nfft / 4 - 1;  // j = 2, 4, ..., nfft/2 - 2
    const int parts = team ? 8 * team->size() : 1;
    ForEachOn(team, parts, [&](int part) {
        const int first = 1 + int(int64_t(couples) * part / parts);
        const int last = int(int64_t(couples) * (part + 1) / parts);
        for (int q = first; q <= last; ++q) {
            const int j = 2 * q;
            const int kk = ks * q;
            body(j, nfft - j, 0.5 - C[nc - kk], C[kk]);
        }
    });
}

// The split values of the couple (j, k) of fresh data X.
inline void ForwardSplit(const double* X, int j, int k, double wr, double wi, Pair& pj, Pair& pk) {
    const double xr = X[j] - X[k];
    const double xi = X[j + 1] + X[k + 1];
    const double yr = wr * xr - wi * xi;
    const double yi = wr * xi + wi * xr;
    pj = {X[j] - yr, X[j + 1] - yi};
    pk = {X[k] + yr, X[k + 1] - yi};
}

// Stores the inverse split of the products pj, pk at the couple (j, k) of P.
inline void InverseSplit(double* P, int j, int k, double wr, double wi, Pair pj, Pair pk) {
    const double xr = pj.re - pk.re;
    const double xi = pj.im + pk.im;
    const double yr = wr * xr + wi * xi;
    const double yi = wr * xi - wi * xr;
    P[j] = pj.re - yr;
    P[j + 1] = pj.im - yi;
    P[k] = pk.re + yr;
    P[k + 1] = pk.im - yi;
}

}  // namespace

void FftSplitMulPair(int nfft, double* X, double* Y, int nc, const double* C, ThreadTeam* team) {
    ForEachCouple(nfft, nc, C, team, [&](int j, int k, double wr, double wi) {
        Pair xj, xk, yj, yk;
        ForwardSplit(X, j, k, wr, wi, xj, xk);
        ForwardSplit(Y, j, k, wr, wi, yj, yk);
        Store(X, j, xj);
        Store(X, k, xk);
        InverseSplit(Y, j, k, wr, wi, Mul(xj, yj), Mul(xk, yk));
    });
    const int M = nfft / 2;
    Store(Y, M, Mul(Load(X, M), Load(Y, M)));
}

void FftSplitMulHeld(int nfft, const double* H, double* Y, int nc, const double* C,
                     ThreadTeam* team) {
    ForEachCouple(nfft, nc, C, team, [&](int j, int k, double wr, double wi) {
        Pair yj, yk;
        ForwardSplit(Y, j, k, wr, wi, yj, yk);
        InverseSplit(Y, j, k, wr, wi, Mul(Load(H, j), yj), Mul(Load(H, k), yk));
    });
    const int M = nfft / 2;
    Store(Y, M, Mul(Load(H, M), Load(Y, M)));
}

void FftSplitMulIntoHeld(int nfft, double* X, double* H, int nc, const double* C,
                         ThreadTeam* team) {
    ForEachCouple(nfft, nc, C, team, [&](int j, int k, double wr, double wi) {
        Pair xj, xk;
        ForwardSplit(X, j, k, wr, wi, xj, xk);
        Store(X, j, xj);
        Store(X, k, xk);
        InverseSplit(H, j, k, wr, wi, Mul(xj, Load(H, j)), Mul(xk, Load(H, k)));
    });
    const int M = nfft / 2;
    Store(H, M, Mul(Load(X, M), Load(H, M)));
}

void FftSplitMulSpectral(int nfft, double* X, double* Y, int nc, const double* C,
                         ThreadTeam* team) {
    ForEachCouple(nfft, nc, C, team, [&](int j, int k, double wr, double wi) {
        Pair xj, xk, yj, yk;
        ForwardSplit(X, j, k, wr, wi, xj, xk);
        ForwardSplit(Y, j, k, wr, wi, yj, yk);
        Store(X, j, xj);
        Store(X, k, xk);
        Store(Y, j, Mul(xj, yj));
        Store(Y, k, Mul(xk, yk));
    });
    const int M = nfft / 2;
    Store(Y, M, Mul(Load(X, M), Load(Y, M)));
}

void FftSplitMulAccumulate(int nfft, const double* H, const double* Y, double* Z, int nc,
                           const double* C, ThreadTeam* team) {
    ForEachCouple(nfft, nc, C, team, [&](int j, int k, double wr, double wi) {
        Pair yj, yk;
        ForwardSplit(Y, j, k, wr, wi, yj, yk);
        const Pair zj = Add(Load(Z, j), Mul(Load(H, j), yj));
        const Pair zk = Add(Load(Z, k), Mul(Load(H, k), yk));
        InverseSplit(Z, j, k, wr, wi, zj, zk);
    });
    const int M = nfft / 2;
    Store(Z, M, Add(Load(Z, M), Mul(Load(H, M), Load(Y, M))));
}

void FftSplitSquare(int nfft, double* X, int nc, const double* C, ThreadTeam* team) {
    ForEachCouple(nfft, nc, C, team, [&](int j, int k, double wr, double wi) {
        Pair xj, xk;
        ForwardSplit(X, j, k, wr, wi, xj, xk);
        InverseSplit(X, j, k, wr, wi, Square(xj), Square(xk));
    });
    const int M = nfft / 2;
    Store(X, M, Square(Load(X, M)));
}

void FftSplitSquareHeld(int nfft, double* H, int nc, const double* C, ThreadTeam* team) {
    ForEachCouple(nfft, nc, C, team, [&](int j, int k, double wr, double wi) {
        InverseSplit(H, j, k, wr, wi, Square(Load(H, j)), Square(Load(H, k)));
    });
    const int M = nfft / 2;
    Store(H, M, Square(Load(H, M)));
}

}  // namespace wexal
