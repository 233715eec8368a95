// The instructions of AVX2 and FMA: two complex values per vector, as the
// operations that the stage kernels (fft/FftStageKernels.h) and the split
// loops (bignum/ProductSplitVector.h) are written over. Only files compiled with
// -mavx2 -mfma include it; internal linkage keeps each copy to its file.
#pragma once

#include <immintrin.h>

namespace wexal::detail {
namespace {

struct Avx2 {
    using V = __m256d;
    static constexpr int kWidth = 4;
    static V Load(const double* p) { return _mm256_loadu_pd(p); }
    static void Store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V Set1(double x) { return _mm256_set1_pd(x); }
    static V Swap(V z) { return _mm256_permute_pd(z, 0x5); }
    static V NegEven() { return _mm256_setr_pd(-1, 1, -1, 1); }
    static V NegOdd() { return _mm256_setr_pd(1, -1, 1, -1); }
    static V AddSub(V a, V b) { return _mm256_addsub_pd(a, b); }
    static V FmAddSub(V a, V b, V c) { return _mm256_fmaddsub_pd(a, b, c); }
    static V FmSubAdd(V a, V b, V c) { return _mm256_fmsubadd_pd(a, b, c); }

    // u[m] = value m of the sets at p and p + 16, in the low and high halves,
    // each half loaded on its own; stored back half by half.
    static void LoadSets(const double* p, V u[8]) {
        for (int m = 0; m < 8; ++m) {
            u[m] = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p + 2 * m)),
                                        _mm_loadu_pd(p + 16 + 2 * m), 1);
        }
    }
    static void StoreSets(double* p, const V u[8]) {
        for (int m = 0; m < 8; ++m) {
            _mm_storeu_pd(p + 2 * m, _mm256_castpd256_pd128(u[m]));
            _mm_storeu_pd(p + 16 + 2 * m, _mm256_extractf128_pd(u[m], 1));
        }
    }
    // w and w^2 of two sets from their pairs (w, w^2) at pairs and pairs + 4:
    // wr[k] = (re w_0^k, re w_0^k, re w_1^k, re w_1^k), wi[k] likewise.
    static void LoadTwiddles(const double* pairs, V wr[], V wi[]) {
        const auto twice = [&](int j) {
            return _mm256_set_m128d(_mm_loaddup_pd(pairs + 4 + j), _mm_loaddup_pd(pairs + j));
        };
        wr[1] = twice(0);
        wi[1] = twice(1);
        wr[2] = twice(2);
        wi[2] = twice(3);
    }
    // For the split loops: the real or imaginary parts in both places of each
    // value, the two values in the opposite order, and 0.5 in the real parts.
    static V DupRe(V z) { return _mm256_movedup_pd(z); }
    static V DupIm(V z) { return _mm256_permute_pd(z, 0xF); }
    static V Reverse(V z) { return _mm256_permute2f128_pd(z, z, 0x01); }
    static V HalfReal() { return _mm256_setr_pd(0.5, 0, 0.5, 0); }
};

}  // namespace
}  // namespace wexal::detail
