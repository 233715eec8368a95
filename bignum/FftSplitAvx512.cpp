// The split-step pair loops with AVX-512: four couples per vector.
// This file alone is compiled with -mavx512f -mavx512dq -mfma.
#include "bignum/FftSplitVector.h"

namespace wexal::detail {
namespace {

struct Avx512 {
    using V = __m512d;
    static constexpr int kWidth = 8;
    static V Load(const double* p) { return _mm512_loadu_pd(p); }
    static void Store(double* p, V v) { _mm512_storeu_pd(p, v); }
    static V Set1(double x) { return _mm512_set1_pd(x); }
    static V Swap(V z) { return _mm512_shuffle_pd(z, z, 0x55); }
    static V DupRe(V z) { return _mm512_maskz_movedup_pd(0xFF, z); }
    static V DupIm(V z) { return _mm512_shuffle_pd(z, z, 0xFF); }
    // The four complex values in the opposite order. Here and above, the
    // zero-masking forms with every element kept are the plain instructions;
    // the plain intrinsics draw false uninitialised-value warnings from GCC 12.
    static V Reverse(V z) { return _mm512_maskz_shuffle_f64x2(0xFF, z, z, 0x1B); }
    static V NegEven() { return _mm512_setr_pd(-1, 1, -1, 1, -1, 1, -1, 1); }
    static V NegOdd() { return _mm512_setr_pd(1, -1, 1, -1, 1, -1, 1, -1); }
    static V HalfReal() { return _mm512_setr_pd(0.5, 0, 0.5, 0, 0.5, 0, 0.5, 0); }
    static V FmAddSub(V a, V b, V c) { return _mm512_fmaddsub_pd(a, b, c); }
    static V FmSubAdd(V a, V b, V c) { return _mm512_fmsubadd_pd(a, b, c); }
};

}  // namespace

const SplitKernelTable& SplitAvx512Kernels() {
    return SplitLoops<Avx512>::kTable;
}

}  // namespace wexal::detail
