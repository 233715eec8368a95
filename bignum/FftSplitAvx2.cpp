// The split-step pair loops with AVX2 and FMA: two couples per vector.
// This file alone is compiled with -mavx2 -mfma.
#include "bignum/FftSplitVector.h"

namespace wexal::detail {
namespace {

struct Avx2 {
    using V = __m256d;
    static constexpr int kWidth = 4;
    static V Load(const double* p) { return _mm256_loadu_pd(p); }
    static void Store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V Set1(double x) { return _mm256_set1_pd(x); }
    static V Swap(V z) { return _mm256_permute_pd(z, 0x5); }
    static V DupRe(V z) { return _mm256_movedup_pd(z); }
    static V DupIm(V z) { return _mm256_permute_pd(z, 0xF); }
    // The two complex values in the opposite order.
    static V Reverse(V z) { return _mm256_permute2f128_pd(z, z, 0x01); }
    static V NegEven() { return _mm256_setr_pd(-1, 1, -1, 1); }
    static V NegOdd() { return _mm256_setr_pd(1, -1, 1, -1); }
    static V HalfReal() { return _mm256_setr_pd(0.5, 0, 0.5, 0); }
    static V FmAddSub(V a, V b, V c) { return _mm256_fmaddsub_pd(a, b, c); }
    static V FmSubAdd(V a, V b, V c) { return _mm256_fmsubadd_pd(a, b, c); }
};

}  // namespace

const SplitKernelTable& SplitAvx2Kernels() {
    return SplitLoops<Avx2>::kTable;
}

}  // namespace wexal::detail
