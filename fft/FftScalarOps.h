// The operations the stage kernels (fft/FftStageKernels.h) are written over,
// on one complex value as two doubles: the scalar kernel level. Every
// operation is the plain IEEE sum or product of its parts, without fused
// multiply-adds (this file's users build with -ffp-contract=off), so the
// scalar transforms round the same on every x86-64 machine.
#pragma once

namespace wexal::detail {
namespace {

struct Scalar {
    struct V {
        double re;
        double im;
        friend V operator+(V a, V b) { return {a.re + b.re, a.im + b.im}; }
        friend V operator-(V a, V b) { return {a.re - b.re, a.im - b.im}; }
        friend V operator*(V a, V b) { return {a.re * b.re, a.im * b.im}; }
    };
    static constexpr int kWidth = 2;
    static V Load(const double* p) { return {p[0], p[1]}; }
    static void Store(double* p, V v) {
        p[0] = v.re;
        p[1] = v.im;
    }
    static V Set1(double x) { return {x, x}; }
    static V Swap(V z) { return {z.im, z.re}; }
    static V NegEven() { return {-1, 1}; }
    static V NegOdd() { return {1, -1}; }
    // a - b in the real part, a + b in the imaginary part.
    static V AddSub(V a, V b) { return {a.re - b.re, a.im + b.im}; }
    // a b - c and a b + c, and the other way round, each rounded twice.
    static V FmAddSub(V a, V b, V c) { return {a.re * b.re - c.re, a.im * b.im + c.im}; }
    static V FmSubAdd(V a, V b, V c) { return {a.re * b.re + c.re, a.im * b.im - c.im}; }
    // One set per vector: u[m] is value m of the set at p.
    static void LoadSets(const double* p, V u[8]) {
        for (int m = 0; m < 8; ++m)
            u[m] = Load(p + 2 * m);
    }
    static void StoreSets(double* p, const V u[8]) {
        for (int m = 0; m < 8; ++m)
            Store(p + 2 * m, u[m]);
    }
    // w and w^2 of one set from its pair (w, w^2), each part in both places.
    static void LoadTwiddles(const double* pairs, V wr[], V wi[]) {
        wr[1] = Set1(pairs[0]);
        wi[1] = Set1(pairs[1]);
        wr[2] = Set1(pairs[2]);
        wi[2] = Set1(pairs[3]);
    }
};

}  // namespace
}  // namespace wexal::detail
