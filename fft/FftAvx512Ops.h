// The instructions of AVX-512: four complex values per vector, as the
// operations that the stage kernels (fft/FftStageKernels.h) and the split
// loops (bignum/ProductSplitVector.h) are written over. Only files compiled with
// -mavx512f -mavx512dq -mfma include it; internal linkage keeps each copy to its file.
#pragma once

#include <immintrin.h>

namespace wexal::detail {
namespace {

struct Avx512 {
    using V = __m512d;
    static constexpr int kWidth = 8;
    static V Load(const double* p) { return _mm512_loadu_pd(p); }
    static void Store(double* p, V v) { _mm512_storeu_pd(p, v); }
    static V Set1(double x) { return _mm512_set1_pd(x); }
    static V Swap(V z) { return _mm512_shuffle_pd(z, z, 0x55); }
    static V NegEven() { return _mm512_setr_pd(-1, 1, -1, 1, -1, 1, -1, 1); }
    static V NegOdd() { return _mm512_setr_pd(1, -1, 1, -1, 1, -1, 1, -1); }
    // a - b in the real parts, a + b in the imaginary parts.
    static V AddSub(V a, V b) { return _mm512_fmaddsub_pd(a, _mm512_set1_pd(1.0), b); }
    static V FmAddSub(V a, V b, V c) { return _mm512_fmaddsub_pd(a, b, c); }
    static V FmSubAdd(V a, V b, V c) { return _mm512_fmsubadd_pd(a, b, c); }

    // Lanes (complex values) a[i], a[j], b[k], b[l]. Here and below, the
    // zero-masking forms with every element kept are the plain instructions;
    // the plain intrinsics draw false uninitialised-value warnings from GCC 12.
    template <int kImm>
    static V Lanes(V a, V b) {
        return _mm512_maskz_shuffle_f64x2(0xFF, a, b, kImm);
    }
    // The 4 x 4 matrix of complex values with row s the four values at
    // p + 16 s (four sets side by side), transposed: u[m] holds value m of
    // each set, lane s from set s. Two halves of rows are loaded into each
    // vector, so that one step of shuffles does the rest.
    static void LoadQuarter(const double* p, V u[4]) {
        const auto halves = [&](int a, int b) {
            return _mm512_maskz_insertf64x4(0xFF, _mm512_castpd256_pd512(_mm256_loadu_pd(p + a)),
                                            _mm256_loadu_pd(p + b), 1);
        };
        const V t0 = halves(0, 16);   // r0[0], r0[1], r1[0], r1[1]
        const V t1 = halves(4, 20);   // r0[2], r0[3], r1[2], r1[3]
        const V t2 = halves(32, 48);  // r2[0], r2[1], r3[0], r3[1]
        const V t3 = halves(36, 52);  // r2[2], r2[3], r3[2], r3[3]
        u[0] = Lanes<_MM_SHUFFLE(2, 0, 2, 0)>(t0, t2);
        u[1] = Lanes<_MM_SHUFFLE(3, 1, 3, 1)>(t0, t2);
        u[2] = Lanes<_MM_SHUFFLE(2, 0, 2, 0)>(t1, t3);
        u[3] = Lanes<_MM_SHUFFLE(3, 1, 3, 1)>(t1, t3);
    }
    // The inverse of LoadQuarter: interleaves lanes back into halves of rows.
    static void StoreQuarter(double* p, const V u[4]) {
        const __m512i low = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
        const __m512i high = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
        const auto halves = [&](int a, int b, V t) {
            _mm256_storeu_pd(p + a, _mm512_maskz_extractf64x4_pd(0xF, t, 0));
            _mm256_storeu_pd(p + b, _mm512_maskz_extractf64x4_pd(0xF, t, 1));
        };
        halves(0, 16, _mm512_permutex2var_pd(u[0], low, u[1]));
        halves(32, 48, _mm512_permutex2var_pd(u[0], high, u[1]));
        halves(4, 20, _mm512_permutex2var_pd(u[2], low, u[3]));
        halves(36, 52, _mm512_permutex2var_pd(u[2], high, u[3]));
    }
    // u[m] = value m of the sets at p, p + 16, p + 32 and p + 48, one per lane.
    static void LoadSets(const double* p, V u[8]) {
        LoadQuarter(p, u);
        LoadQuarter(p + 8, u + 4);
    }
    static void StoreSets(double* p, const V u[8]) {
        StoreQuarter(p, u);
        StoreQuarter(p + 8, u + 4);
    }
    // w and w^2 of four sets from their pairs (w, w^2) at pairs + 4s:
    // wr[k] holds re w_s^k twice in lane s, wi[k] likewise.
    static void LoadTwiddles(const double* pairs, V wr[], V wi[]) {
        const V a = _mm512_loadu_pd(pairs);
        const V b = _mm512_loadu_pd(pairs + 8);
        const auto pick = [&](long long j) {
            const __m512i index =
                _mm512_setr_epi64(j, j, j + 4, j + 4, j + 8, j + 8, j + 12, j + 12);
            return _mm512_permutex2var_pd(a, index, b);
        };
        wr[1] = pick(0);
        wi[1] = pick(1);
        wr[2] = pick(2);
        wi[2] = pick(3);
    }
    // For the split loops: the real or imaginary parts in both places of each
    // value, the four values in the opposite order, and 0.5 in the real parts
    // (zero-masking forms with every element kept, as above).
    static V DupRe(V z) { return _mm512_maskz_movedup_pd(0xFF, z); }
    static V DupIm(V z) { return _mm512_shuffle_pd(z, z, 0xFF); }
    static V Reverse(V z) { return _mm512_maskz_shuffle_f64x2(0xFF, z, z, 0x1B); }
    static V HalfReal() { return _mm512_setr_pd(0.5, 0, 0.5, 0, 0.5, 0, 0.5, 0); }
};

}  // namespace
}  // namespace wexal::detail
