// The transform stages with AVX-512: four complex values per vector.
// This file alone is compiled with -mavx512f -mavx512dq -mfma.
#include "fft/FftKernels.h"
#include "fft/FftVectorStages.h"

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
};

}  // namespace

const FftKernelTable& FftAvx512Kernels() {
    using S = VectorStages<Avx512>;
    static constexpr FftKernelTable table{S::MiddleSets, S::FinalSets, S::MiddleSetsT,
                                          S::FinalSetsT, Avx512::kWidth};
    return table;
}

}  // namespace wexal::detail
