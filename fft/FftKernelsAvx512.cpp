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

    // Lanes (complex values) a[i], a[j], b[k], b[l]. The zero-masking form
    // with every lane kept is the plain shuffle; the plain intrinsic draws a
    // false uninitialised-value warning from GCC 12.
    template <int kImm>
    static V Lanes(V a, V b) {
        return _mm512_maskz_shuffle_f64x2(0xFF, a, b, kImm);
    }
    // Transposes r as a 4 x 4 matrix of complex values (128-bit lanes).
    static void Transpose(V r[4]) {
        const V t0 = Lanes<_MM_SHUFFLE(1, 0, 1, 0)>(r[0], r[1]);
        const V t1 = Lanes<_MM_SHUFFLE(3, 2, 3, 2)>(r[0], r[1]);
        const V t2 = Lanes<_MM_SHUFFLE(1, 0, 1, 0)>(r[2], r[3]);
        const V t3 = Lanes<_MM_SHUFFLE(3, 2, 3, 2)>(r[2], r[3]);
        r[0] = Lanes<_MM_SHUFFLE(2, 0, 2, 0)>(t0, t2);
        r[1] = Lanes<_MM_SHUFFLE(3, 1, 3, 1)>(t0, t2);
        r[2] = Lanes<_MM_SHUFFLE(2, 0, 2, 0)>(t1, t3);
        r[3] = Lanes<_MM_SHUFFLE(3, 1, 3, 1)>(t1, t3);
    }
    // u[m] = value m of the sets at p, p + 16, p + 32 and p + 48, one per
    // lane; the same transposition stores them back.
    static void LoadSets(const double* p, V u[8]) {
        for (int s = 0; s < 4; ++s) {
            u[s] = _mm512_loadu_pd(p + 16 * s);
            u[4 + s] = _mm512_loadu_pd(p + 16 * s + 8);
        }
        Transpose(u);
        Transpose(u + 4);
    }
    static void StoreSets(double* p, const V u[8]) {
        V r[8] = {u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7]};
        Transpose(r);
        Transpose(r + 4);
        for (int s = 0; s < 4; ++s) {
            _mm512_storeu_pd(p + 16 * s, r[s]);
            _mm512_storeu_pd(p + 16 * s + 8, r[4 + s]);
        }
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
};

}  // namespace

const FftKernelTable& FftAvx512Kernels() {
    using S = VectorStages<Avx512>;
    static constexpr FftKernelTable table{S::MiddleSets, S::FinalSets, S::MiddleSetsT,
                                          S::FinalSetsT, S::FirstSets, Avx512::kWidth};
    return table;
}

}  // namespace wexal::detail
