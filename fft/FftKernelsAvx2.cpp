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
};

}  // namespace

const FftKernelTable& FftAvx2Kernels() {
    using S = VectorStages<Avx2>;
    static constexpr FftKernelTable table{S::MiddleSets, S::FinalSets, S::MiddleSetsT,
                                          S::FinalSetsT, Avx2::kWidth};
    return table;
}

}  // namespace wexal::detail
