// The split-step pair loops: the forward split of real-input spectra, their
// pointwise product, square or accumulation, and the inverse split, fused
// into one pass over the mirrored couples (j, nfft - j) of the spectrum.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "bignum/FftSplitKernels.h"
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
inline void ForEachNaturalCouple(int nfft, int nc, const double* C, ThreadTeam* team, Body body) {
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

// The couples of a spectrum in bit-reversed order. Position p holds value
// rev(p), and the values q and N - q (N = nfft/2) sit mirrored within one
// octave of positions [2^b, 2^(b+1)): p = 2^b + i pairs with 2^(b+1) - 1 - i.
// For i < 2^(b-1), rev(p) = 2^(L-1-b) (1 + 4 rev(i)) over L = log2 N bits, so
// the angle pi rev(p) / N is pi / 2^(b+1) plus the angle of entry i of the
// split table R (prefix property). A couple gives the same split whichever
// of its values comes first, as long as the twiddles belong to that one.
// Couples are numbered c = 2^(b-1) + i = 1 .. N/2 - 1 for sharing out.
// Only the couples below cEnd run here (the vector loops take the others).
template <class Body>
inline void ForEachBitReversedCouple(int nfft, int length, const double* R, int cEnd,
                                     ThreadTeam* team, Body body) {
    assert(nfft >= 8 && 4 * length >= nfft && cEnd <= nfft / 4);
    const int couples = cEnd - 1;
    if (couples < 64) team = nullptr;
    const int parts = team ? 8 * team->size() : 1;
    const double pi = 4 * std::atan(1.0);
    ForEachOn(team, parts, [&](int part) {
        int c = 1 + int(int64_t(couples) * part / parts);
        const int last = int(int64_t(couples) * (part + 1) / parts);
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
                const double rr = R[2 * i];
                const double ri = R[2 * i + 1];
                const int p = half + c;
                const int mirror = 5 * half - 1 - c;
                body(2 * p, 2 * mirror, 0.5 - (hc * ri + hs * rr), hc * rr - hs * ri);
            }
        }
    });
}

// The spectra's order: natural, with the cosine table (nc > 0), or
// bit-reversed, with the split table of -nc doubles (nc < 0). In
// bit-reversed order the value N/2 sits at position 1, and every value the
// inverse split stores is conjugated, ready for the backward transform.
template <bool kBitReversed>
struct Order {
    static constexpr bool kConjugates = kBitReversed;
    static int Middle(int nfft) { return kBitReversed ? 2 : nfft / 2; }
    template <class Body>
    static void ForEachCouple(int nfft, int nc, const double* C, const detail::SplitKernelTable* v,
                              ThreadTeam* team, Body body) {
        if constexpr (kBitReversed) {
            ForEachBitReversedCouple(nfft, -nc, C, v ? v->couples : nfft / 4, team, body);
        } else {
            ForEachNaturalCouple(nfft, nc, C, team, body);
        }
    }
};

// The vector loops for spectra in bit-reversed order (nc < 0) at the kernel
// level, when nfft gives them couples to run; otherwise none.
const detail::SplitKernelTable* VectorLoops(int nfft, int nc, FftKernel kernel) {
    const detail::SplitKernelTable* v = nullptr;
    if (nc >= 0) return nullptr;
    if (kernel == FftKernel::kAvx512 && FftKernelSupported(FftKernel::kAvx512)) {
        v = &detail::SplitAvx512Kernels();
    } else if (kernel != FftKernel::kScalar && FftKernelSupported(FftKernel::kAvx2)) {
        v = &detail::SplitAvx2Kernels();
    }
    return v && nfft / 4 > v->couples ? v : nullptr;
}

// Calls f with the order that nc gives.
template <class F>
inline void WithOrder(int nc, F f) {
    if (nc < 0) {
        f(Order<true>{});
    } else {
        f(Order<false>{});
    }
}

// Stores z at j, or its conjugate when the order wants it.
template <class O>
inline void StoreOut(double* p, int j, Pair z) {
    p[j] = z.re;
    p[j + 1] = O::kConjugates ? -z.im : z.im;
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
template <class O>
inline void InverseSplit(double* P, int j, int k, double wr, double wi, Pair pj, Pair pk) {
    const double xr = pj.re - pk.re;
    const double xi = pj.im + pk.im;
    const double yr = wr * xr + wi * xi;
    const double yi = wr * xi - wi * xr;
    StoreOut<O>(P, j, {pj.re - yr, pj.im - yi});
    StoreOut<O>(P, k, {pk.re + yr, pk.im - yi});
}

}  // namespace

void FftSplitMulPair(int nfft, double* X, double* Y, int nc, const double* C, ThreadTeam* team,
                     FftKernel kernel) {
    const detail::SplitKernelTable* v = VectorLoops(nfft, nc, kernel);
    WithOrder(nc, [&](auto order) {
        using O = decltype(order);
        O::ForEachCouple(nfft, nc, C, v, team, [&](int j, int k, double wr, double wi) {
            Pair xj, xk, yj, yk;
            ForwardSplit(X, j, k, wr, wi, xj, xk);
            ForwardSplit(Y, j, k, wr, wi, yj, yk);
            Store(X, j, xj);
            Store(X, k, xk);
            InverseSplit<O>(Y, j, k, wr, wi, Mul(xj, yj), Mul(xk, yk));
        });
        if (v) v->mulPair(nfft / 4, X, Y, C, team);
        const int M = O::Middle(nfft);
        StoreOut<O>(Y, M, Mul(Load(X, M), Load(Y, M)));
    });
}

void FftSplitMulHeld(int nfft, const double* H, double* Y, int nc, const double* C,
                     ThreadTeam* team, FftKernel kernel) {
    const detail::SplitKernelTable* v = VectorLoops(nfft, nc, kernel);
    WithOrder(nc, [&](auto order) {
        using O = decltype(order);
        O::ForEachCouple(nfft, nc, C, v, team, [&](int j, int k, double wr, double wi) {
            Pair yj, yk;
            ForwardSplit(Y, j, k, wr, wi, yj, yk);
            InverseSplit<O>(Y, j, k, wr, wi, Mul(Load(H, j), yj), Mul(Load(H, k), yk));
        });
        if (v) v->mulHeld(nfft / 4, H, Y, C, team);
        const int M = O::Middle(nfft);
        StoreOut<O>(Y, M, Mul(Load(H, M), Load(Y, M)));
    });
}

void FftSplitMulIntoHeld(int nfft, double* X, double* H, int nc, const double* C, ThreadTeam* team,
                         FftKernel kernel) {
    const detail::SplitKernelTable* v = VectorLoops(nfft, nc, kernel);
    WithOrder(nc, [&](auto order) {
        using O = decltype(order);
        O::ForEachCouple(nfft, nc, C, v, team, [&](int j, int k, double wr, double wi) {
            Pair xj, xk;
            ForwardSplit(X, j, k, wr, wi, xj, xk);
            Store(X, j, xj);
            Store(X, k, xk);
            InverseSplit<O>(H, j, k, wr, wi, Mul(xj, Load(H, j)), Mul(xk, Load(H, k)));
        });
        if (v) v->mulIntoHeld(nfft / 4, X, H, C, team);
        const int M = O::Middle(nfft);
        StoreOut<O>(H, M, Mul(Load(X, M), Load(H, M)));
    });
}

void FftSplitMulSpectral(int nfft, double* X, double* Y, int nc, const double* C, ThreadTeam* team,
                         FftKernel kernel) {
    const detail::SplitKernelTable* v = VectorLoops(nfft, nc, kernel);
    WithOrder(nc, [&](auto order) {
        using O = decltype(order);
        O::ForEachCouple(nfft, nc, C, v, team, [&](int j, int k, double wr, double wi) {
            Pair xj, xk, yj, yk;
            ForwardSplit(X, j, k, wr, wi, xj, xk);
            ForwardSplit(Y, j, k, wr, wi, yj, yk);
            Store(X, j, xj);
            Store(X, k, xk);
            Store(Y, j, Mul(xj, yj));
            Store(Y, k, Mul(xk, yk));
        });
        if (v) v->mulSpectral(nfft / 4, X, Y, C, team);
        const int M = O::Middle(nfft);
        Store(Y, M, Mul(Load(X, M), Load(Y, M)));
    });
}

void FftSplitMulAccumulate(int nfft, const double* H, const double* Y, double* Z, int nc,
                           const double* C, ThreadTeam* team, FftKernel kernel) {
    const detail::SplitKernelTable* v = VectorLoops(nfft, nc, kernel);
    WithOrder(nc, [&](auto order) {
        using O = decltype(order);
        O::ForEachCouple(nfft, nc, C, v, team, [&](int j, int k, double wr, double wi) {
            Pair yj, yk;
            ForwardSplit(Y, j, k, wr, wi, yj, yk);
            const Pair zj = Add(Load(Z, j), Mul(Load(H, j), yj));
            const Pair zk = Add(Load(Z, k), Mul(Load(H, k), yk));
            InverseSplit<O>(Z, j, k, wr, wi, zj, zk);
        });
        if (v) v->mulAccumulate(nfft / 4, H, Y, Z, C, team);
        const int M = O::Middle(nfft);
        StoreOut<O>(Z, M, Add(Load(Z, M), Mul(Load(H, M), Load(Y, M))));
    });
}

void FftSplitSquare(int nfft, double* X, int nc, const double* C, ThreadTeam* team,
                    FftKernel kernel) {
    const detail::SplitKernelTable* v = VectorLoops(nfft, nc, kernel);
    WithOrder(nc, [&](auto order) {
        using O = decltype(order);
        O::ForEachCouple(nfft, nc, C, v, team, [&](int j, int k, double wr, double wi) {
            Pair xj, xk;
            ForwardSplit(X, j, k, wr, wi, xj, xk);
            InverseSplit<O>(X, j, k, wr, wi, Square(xj), Square(xk));
        });
        if (v) v->square(nfft / 4, X, C, team);
        const int M = O::Middle(nfft);
        StoreOut<O>(X, M, Square(Load(X, M)));
    });
}

void FftSplitSquareHeld(int nfft, double* H, int nc, const double* C, ThreadTeam* team,
                        FftKernel kernel) {
    const detail::SplitKernelTable* v = VectorLoops(nfft, nc, kernel);
    WithOrder(nc, [&](auto order) {
        using O = decltype(order);
        O::ForEachCouple(nfft, nc, C, v, team, [&](int j, int k, double wr, double wi) {
            InverseSplit<O>(H, j, k, wr, wi, Square(Load(H, j)), Square(Load(H, k)));
        });
        if (v) v->squareHeld(nfft / 4, H, C, team);
        const int M = O::Middle(nfft);
        StoreOut<O>(H, M, Square(Load(H, M)));
    });
}

}  // namespace wexal
