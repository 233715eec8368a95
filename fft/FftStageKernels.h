// The stage kernels of every kernel level, written once over the operations
// of a vector of complex values (real and imaginary parts interleaved, as in
// the data): two doubles for the scalar level (FftScalarOps.h, built by
// kernels/LevelScalar.cpp), AVX2 and AVX-512 vectors for
// kernels/Avx2Transforms.cpp and kernels/Avx512Transforms.cpp. The radix-8
// middle stages and the final stages run W/2 adjacent sets of a block side
// by side, sharing its broadcast twiddles. The first stage's sets are
// adjacent instead: W/2 of them are transposed into vectors, each lane with
// a twiddle of its own; sets 0 and 1 (twiddles 1 and e^{i pi/8}, with forms
// of their own) and the sets left over at the ends of a range run as blocks
// of span 2 at the scalar level.
// The vector levels use fused multiply-adds in the twiddle products; the
// scalar level rounds every product and sum on its own.
//
// Everything here has internal linkage: each file that includes it is
// compiled for its own instruction set, and no copy of a function must be
// shared with code compiled for another.
#pragma once

#include "kernels/LevelKernels.h"

namespace wexal::detail {
namespace {

template <class O>
struct StageKernels {
    using V = typename O::V;

    // i z = (-y, x).
    static V MulI(V z) { return O::Swap(z) * O::NegEven(); }
    static V Conj(V z) { return z * O::NegOdd(); }
    // e^{i pi/4} z = c(x - y) + i c(x + y).
    static V MulZeta(V z, V c) { return c * O::AddSub(z, O::Swap(z)); }
    // w z and conj(w) z for a broadcast twiddle w = wr + i wi.
    static V Mul(V z, V wr, V wi) { return O::FmAddSub(z, wr, O::Swap(z) * wi); }
    static V MulConj(V z, V wr, V wi) { return O::FmSubAdd(z, wr, O::Swap(z) * wi); }

    static void Kernel4(V u[4]) {
        const V p0 = u[0] + u[1];
        const V q0 = u[0] - u[1];
        const V p1 = u[2] + u[3];
        const V iq1 = MulI(u[2] - u[3]);
        u[0] = p0 + p1;
        u[1] = q0 + iq1;
        u[2] = p0 - p1;
        u[3] = q0 - iq1;
    }

    static void Kernel8(V u[8], V c) {
        V e[4] = {u[0], u[1], u[2], u[3]};
        V f[4] = {u[4], u[5], u[6], u[7]};
        Kernel4(e);
        Kernel4(f);
        const V f1 = MulZeta(f[1], c);
        const V f2 = MulI(f[2]);
        const V f3 = MulI(MulZeta(f[3], c));
        u[0] = e[0] + f[0];
        u[4] = e[0] - f[0];
        u[1] = e[1] + f1;
        u[5] = e[1] - f1;
        u[2] = e[2] + f2;
        u[6] = e[2] - f2;
        u[3] = e[3] + f3;
        u[7] = e[3] - f3;
    }

    template <int kRadix>
    static void LoadSet(const double* p, int stride, V u[]) {
        for (int m = 0; m < kRadix; ++m)
            u[m] = O::Load(p + m * stride);
    }
    template <int kRadix>
    static void StoreSet(double* p, int stride, const V v[]) {
        for (int m = 0; m < kRadix; ++m)
            O::Store(p + m * stride, v[m]);
    }

    // Kernel4 and Kernel8 transposed: natural order in, bit-reversed order out.
    static void Kernel4T(V u[4]) {
        const V p0 = u[0] + u[2];
        const V q0 = u[0] - u[2];
        const V p1 = u[1] + u[3];
        const V iq1 = MulI(u[1] - u[3]);
        u[0] = p0 + p1;
        u[1] = p0 - p1;
        u[2] = q0 + iq1;
        u[3] = q0 - iq1;
    }

    static void Kernel8T(V u[8], V c) {
        V a[4], b[4];
        for (int m = 0; m < 4; ++m) {
            a[m] = u[m] + u[m + 4];
            b[m] = u[m] - u[m + 4];
        }
        b[1] = MulZeta(b[1], c);
        b[2] = MulI(b[2]);
        b[3] = MulI(MulZeta(b[3], c));
        Kernel4T(a);
        Kernel4T(b);
        for (int m = 0; m < 4; ++m) {
            u[m] = a[m];
            u[m + 4] = b[m];
        }
    }

    // The sets i0 .. i1 of a block: the kernel, then the twiddles; the
    // transposed form (kT) takes the twiddles first.
    template <bool kT, class Twiddle>
    static void RunSets(int l, double* block, V c, int i0, int i1, Twiddle twiddle) {
        for (int i = i0; i < i1; i += O::kWidth) {
            V u[8];
            LoadSet<8>(block + i, l, u);
            if constexpr (kT) {
                twiddle(u);
                Kernel8T(u, c);
            } else {
                Kernel8(u, c);
                twiddle(u);
            }
            StoreSet<8>(block + i, l, u);
        }
    }

    // The twiddle pair (w_g, w_g^2) of block g (FftTables): the low table's
    // pair, times its step beyond the low table, low + low step. Pair 0 of
    // the low table holds the kernel constant in place of w_0^2 = 1.
    static constexpr double kPairZero[4] = {1, 0, 1, 0};
    static void TwiddlePair(const double* twiddles, int g, double pair[4]) {
        const int m = g & (FftTables::kTwiddleLowPairs - 1);
        const int k = g >> FftTables::kTwiddleLowBits;
        const double* low = k != 0 && m == 0 ? kPairZero : twiddles + 4 * m;
        if (k == 0) {
            for (int e = 0; e < 4; ++e)
                pair[e] = low[e];
            return;
        }
        const double* step = twiddles + FftTables::kTwiddleLowDoubles + 4 * k;
        for (int e = 0; e < 4; e += 2) {
            pair[e] = low[e] + (low[e] * step[e] - low[e + 1] * step[e + 1]);
            pair[e + 1] = low[e + 1] + (low[e] * step[e + 1] + low[e + 1] * step[e]);
        }
    }

    template <bool kT>
    static void MiddleSetsOf(int l, double* block, const double* twiddles, int g, int i0, int i1) {
        const V c = O::Set1(twiddles[2]);
        if (g == 0) {
            RunSets<kT>(l, block, c, i0, i1, [](V*) {});
        } else if (g == 1) {
            // w = e^{i pi/8}: every power from w, c and i alone.
            const V wr = O::Set1(twiddles[4]);
            const V wi = O::Set1(twiddles[5]);
            RunSets<kT>(l, block, c, i0, i1, [&](V* u) {
                u[1] = Mul(u[1], wr, wi);
                u[2] = MulZeta(u[2], c);
                u[3] = MulI(MulConj(u[3], wr, wi));
                u[4] = MulI(u[4]);
                u[5] = MulI(Mul(u[5], wr, wi));
                u[6] = MulI(MulZeta(u[6], c));
                u[7] = MulConj(u[7], wr, wi) * O::Set1(-1.0);
            });
        } else {
            // The seven powers of w from w and w^2.
            double pair[4];
            TwiddlePair(twiddles, g, pair);
            double re[8] = {1, pair[0], pair[2]}, im[8] = {0, pair[1], pair[3]};
            DerivePowers(re, im, 1.0);
            V wr[8], wi[8];
            for (int k = 1; k < 8; ++k) {
                wr[k] = O::Set1(re[k]);
                wi[k] = O::Set1(im[k]);
            }
            RunSets<kT>(l, block, c, i0, i1, [&](V* u) {
                for (int k = 1; k < 8; ++k)
                    u[k] = Mul(u[k], wr[k], wi[k]);
            });
        }
    }

    static void MiddleSets(int l, double* block, const double* twiddles, int g, int i0, int i1) {
        MiddleSetsOf<false>(l, block, twiddles, g, i0, i1);
    }

    static void MiddleSetsT(int l, double* block, const double* twiddles, int g, int i0, int i1) {
        MiddleSetsOf<true>(l, block, twiddles, g, i0, i1);
    }

    static void FinalSetsT(int radix, int l, double* data, int i0, int i1) {
        for (int i = i0; i < i1; i += O::kWidth) {
            V u[4];
            if (radix == 4) {
                LoadSet<4>(data + i, l, u);
                Kernel4T(u);
                StoreSet<4>(data + i, l, u);
            } else {
                LoadSet<2>(data + i, l, u);
                const V sum = u[0] + u[1];
                u[1] = u[0] - u[1];
                u[0] = sum;
                StoreSet<2>(data + i, l, u);
            }
        }
    }

    // Kernel8T, Kernel4T and the butterfly with the upper half of the set
    // zero: the same sums without the zero terms.
    static void HalfSetsT(int radix, int l, double* data, double c, int i0, int i1) {
        const V cv = O::Set1(c);
        for (int i = i0; i < i1; i += O::kWidth) {
            V u[8];
            if (radix == 8) {
                LoadSet<4>(data + i, l, u);
                V b[4] = {u[0], MulZeta(u[1], cv), MulI(u[2]), MulI(MulZeta(u[3], cv))};
                Kernel4T(u);
                Kernel4T(b);
                for (int m = 0; m < 4; ++m)
                    u[m + 4] = b[m];
                StoreSet<8>(data + i, l, u);
            } else if (radix == 4) {
                LoadSet<2>(data + i, l, u);
                const V iu1 = MulI(u[1]);
                u[2] = u[0] + iu1;
                u[3] = u[0] - iu1;
                const V sum = u[0] + u[1];
                u[1] = u[0] - u[1];
                u[0] = sum;
                StoreSet<4>(data + i, l, u);
            } else {
                u[1] = u[0] = O::Load(data + i);
                StoreSet<2>(data + i, l, u);
            }
        }
    }

    // The powers w^3 .. w^7 of twiddles w, in real and imaginary parts, from
    // w = (re[1], im[1]) and w^2 = (re[2], im[2]) by
    // cos((m+k)x) = cos((m-k)x) - 2 sin(mx) sin(kx) and
    // sin((m+k)x) = 2 sin(mx) cos(kx) - sin((m-k)x), with m = 2, then m = 4:
    // for one twiddle (T = double) or one per lane (T = V).
    template <class T>
    static void DerivePowers(T re[8], T im[8], T one) {
        const T t = im[2] + im[2];
        re[3] = re[1] - t * im[1];
        im[3] = t * re[1] - im[1];
        re[4] = one - t * im[2];
        im[4] = t * re[2];
        const T t4 = im[4] + im[4];
        re[5] = re[3] - t4 * im[1];
        im[5] = t4 * re[1] - im[3];
        re[6] = re[2] - t4 * im[2];
        im[6] = t4 * re[2] - im[2];
        re[7] = re[1] - t4 * im[3];
        im[7] = t4 * re[3] - im[1];
    }

    // The first stage: the sets (16 doubles each) lie side by side, so W/2
    // sets are loaded together and transposed, vector m holding value m of
    // each of them; each set has a twiddle of its own. Sets 0 and 1 (twiddles
    // 1 and e^{i pi/8}, with forms of their own) and sets left over at the
    // ends of the range run one at a time at the scalar level. The
    // transposed form (kT) takes the twiddles first and then the transposed
    // kernel.
    template <bool kT>
    static void FirstSetsOf(double* data, const double* twiddles, int lo, int hi) {
        constexpr int kSets = O::kWidth / 2;
        const int gLo = lo / 16;
        const int gHi = hi / 16;
        int gFrom = (gLo + kSets - 1) / kSets * kSets;
        const int least = kSets < 2 ? 2 : kSets;
        if (gFrom < least) gFrom = least;
        if (gFrom > gHi) gFrom = gHi;
        const int gTo = gFrom + (gHi - gFrom) / kSets * kSets;
        // The sets [g0, g1) one at a time, as blocks of span 2.
        const auto single = [&](int g0, int g1) {
            if constexpr (O::kWidth == 2) {
                for (int g = g0; g < g1; ++g)
                    MiddleSetsOf<kT>(2, data + 16 * g, twiddles, g, 0, 2);
            } else {
                const FftKernelTable& scalar = ScalarLevelKernels().fft;
                (kT ? scalar.firstSetsT : scalar.firstSets)(data, twiddles, 16 * g0, 16 * g1);
            }
        };
        if (gLo < gFrom) single(gLo, gFrom);
        const V c = O::Set1(twiddles[2]);
        for (int g = gFrom; g < gTo; g += kSets) {
            V wr[8], wi[8];
            const int m = g & (FftTables::kTwiddleLowPairs - 1);
            const int high = g >> FftTables::kTwiddleLowBits;
            const double* pairs = twiddles + 4 * m;
            double patched[4 * kSets];
            if (high != 0 && m == 0) {
                // Pair 0 holds the kernel constant in place of w_0^2 = 1.
                for (int e = 0; e < 4 * kSets; ++e)
                    patched[e] = e < 4 ? kPairZero[e] : pairs[e];
                pairs = patched;
            }
            O::LoadTwiddles(pairs, wr, wi);
            // The sets of a vector share their step (kSets divides the low
            // table's pairs).
            if (high != 0) {
                const double* step = twiddles + FftTables::kTwiddleLowDoubles + 4 * high;
                for (int e = 1; e <= 2; ++e) {
                    const V sr = O::Set1(step[2 * e - 2]);
                    const V si = O::Set1(step[2 * e - 1]);
                    const V r = wr[e];
                    const V i = wi[e];
                    wr[e] = r + (r * sr - i * si);
                    wi[e] = i + (r * si + i * sr);
                }
            }
            DerivePowers(wr, wi, O::Set1(1.0));
            V u[8];
            O::LoadSets(data + 16 * g, u);
            if constexpr (!kT) Kernel8(u, c);
            for (int k = 1; k < 8; ++k)
                u[k] = Mul(u[k], wr[k], wi[k]);
            if constexpr (kT) Kernel8T(u, c);
            O::StoreSets(data + 16 * g, u);
        }
        if (gTo < gHi) single(gTo, gHi);
    }

    static void FirstSets(double* data, const double* twiddles, int lo, int hi) {
        FirstSetsOf<false>(data, twiddles, lo, hi);
    }

    static void FirstSetsT(double* data, const double* twiddles, int lo, int hi) {
        FirstSetsOf<true>(data, twiddles, lo, hi);
    }

    template <int kRadix, bool kConj>
    static void Final(int l, double* data, V c, int i0, int i1) {
        for (int i = i0; i < i1; i += O::kWidth) {
            V u[kRadix];
            LoadSet<kRadix>(data + i, l, u);
            if constexpr (kRadix == 8) {
                Kernel8(u, c);
            } else if constexpr (kRadix == 4) {
                Kernel4(u);
            } else {
                const V s = u[0] + u[1];
                u[1] = u[0] - u[1];
                u[0] = s;
            }
            if constexpr (kConj) {
                for (int m = 0; m < kRadix; ++m)
                    u[m] = Conj(u[m]);
            }
            StoreSet<kRadix>(data + i, l, u);
        }
    }

    static void FinalSets(int radix, bool conj, int l, double* data, double c, int i0, int i1) {
        const V cv = O::Set1(c);
        if (radix == 8) {
            conj ? Final<8, true>(l, data, cv, i0, i1) : Final<8, false>(l, data, cv, i0, i1);
        } else if (radix == 4) {
            conj ? Final<4, true>(l, data, cv, i0, i1) : Final<4, false>(l, data, cv, i0, i1);
        } else {
            conj ? Final<2, true>(l, data, cv, i0, i1) : Final<2, false>(l, data, cv, i0, i1);
        }
    }

    // The level's entries of the kernel table (kernels/LevelKernels.h).
    static constexpr FftKernelTable kTable{MiddleSets, FinalSets, MiddleSetsT, FinalSetsT,
                                           HalfSetsT,  FirstSets, FirstSetsT,  O::kWidth};
};

}  // namespace
}  // namespace wexal::detail
