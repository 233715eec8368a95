// The transform stages with AVX2 and FMA: two complex values per vector.
// This file alone is compiled with -mavx2 -mfma.
#include "fft/FftKernels.h"
#include "fft/FftVectorStages.h"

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

    // u[m] = value m of the sets at p and p + 16, in the low and high halves;
    // the same exchange of halves stores them back.
    static void LoadSets(const double* p, V u[8]) {
        for (int m = 0; m < 8; m += 2) {
            const V a = _mm256_loadu_pd(p + 2 * m);
            const V b = _mm256_loadu_pd(p + 16 + 2 * m);
            u[m] = _mm256_permute2f128_pd(a, b, 0x20);
            u[m + 1] = _mm256_permute2f128_pd(a, b, 0x31);
        }
    }
    static void StoreSets(double* p, const V u[8]) {
        for (int m = 0; m < 8; m += 2) {
            _mm256_storeu_pd(p + 2 * m, _mm256_permute2f128_pd(u[m], u[m + 1], 0x20));
            _mm256_storeu_pd(p + 16 + 2 * m, _mm256_permute2f128_pd(u[m], u[m + 1], 0x31));
        }
    }
    // w and w^2 of two sets from their pairs (w, w^2) at pairs and pairs + 4:
    // wr[k] = (re w_0^k, re w_0^k, re w_1^k, re w_1^k), wi[k] likewise.
    static void LoadTwiddles(const double* pairs, V wr[], V wi[]) {
        const V a = _mm256_loadu_pd(pairs);
        const V b = _mm256_loadu_pd(pairs + 4);
        const V re = _mm256_unpacklo_pd(a, b);  // re w_0, re w_1, re w_0^2, re w_1^2
        const V im = _mm256_unpackhi_pd(a, b);
        wr[1] = _mm256_permute4x64_pd(re, 0x50);
        wi[1] = _mm256_permute4x64_pd(im, 0x50);
        wr[2] = _mm256_permute4x64_pd(re, 0xFA);
        wi[2] = _mm256_permute4x64_pd(im, 0xFA);
    }
};

}  // namespace

const FftKernelTable& FftAvx2Kernels() {
    using S = VectorStages<Avx2>;
    static constexpr FftKernelTable table{S::MiddleSets, S::FinalSets, S::MiddleSetsT,
                                          S::FinalSetsT, S::FirstSets, Avx2::kWidth};
    return table;
}

}  // namespace wexal::detail
