// The carries of the gather without a serial chain, for
// kernels/Avx2Carries.cpp and kernels/Avx512Carries.cpp: each includes this file and is compiled for its own
// instruction set, and the loops below are written so that the compiler
// turns them into vector code of that set. Everything here
// is internal to the file that includes it, and it calls no library
// template, so that no copy made for one instruction set can stand in for
// another's at link time.
//
// A block of places is carried in chunks, from its last place up:
//  1. every coefficient is rounded to its integer r (NearestInteger)
//     and split exactly into base-R digits, r = d0 + d1 R + d2 R^2 + d3 R^3,
//     from the quotients q1, q2, q3 of r by R, R^2, R^3, each rounded to an
//     integer next to it: d0, d1 and d2 lie within R/2 + 1 of zero and d3
//     within 2^52 / R^3 + 1 <= R/2 + 1 (for R >= kVectorCarryRadix); the
//     joined products of 2^29 doubles, up to 1.5 2^52, take d3 to 2^53 /
//     R^3 + 1, which only widens the ranges below by a unit or two, still
//     within the reach of step 3's serial pass;
//  2. the place sums s_k = d0_k + d1_{k+1} + d2_{k+2} + d3_{k+3}, of
//     magnitude below 3R, split into s_k = t_k + e_k R with t_k in 0 .. R-1
//     and e_k in -3 .. 2;
//  3. u_k = t_k + e_{k+1} lies in -3 .. R + 1 and is the digit unless it, or
//     the carry from the chunk below, is out of 0 .. R-1: then a short
//     serial pass carries the chunk, with carries of -1, 0 or 1.
// All values are integers below 2^53 held in doubles, and every operation on
// them is exact, so the digits are the unique base-R digits of the block's
// value, the ones a serial chain of carries gives.
#pragma once

#include <cstdint>

#include "bignum/BigCarryKernels.h"
#include "kernels/LevelKernels.h"

namespace wexal::detail {

namespace {

// Places carried at once; the chunk's arrays stay in the first-level cache.
constexpr int kCarryChunk = 128;
// How many places ahead the coefficients are fetched.
constexpr int kCarryPrefetch = 2 * kCarryChunk;

// x - q m for integers whose product q m and difference are below 2^53:
// exact both ways, so a fused multiply-add, where the instruction set has
// one, gives the same value in one step.
[[gnu::always_inline]] inline double ExactRest(double x, double q, double m) {
#ifdef __FMA__
    return __builtin_fma(-q, m, x);
#else
    return x - q * m;
#endif
}

// x / m rounded to an integer next to it (the floor or one above), for an
// integer x of magnitude below 2^52 held in a double, m >= 2 an integer below
// 2^52 and minv its rounded inverse: x minv rounded to the nearest integer,
// whether the product is rounded first or, with a fused multiply-add, not.
[[gnu::always_inline]] inline double NearDiv(double x, double minv) {
#ifdef __FMA__
    return __builtin_fma(x, minv, kRoundingShift) - kRoundingShift;
#else
    return (x * minv + kRoundingShift) - kRoundingShift;
#endif
}

// floor(x / m), as NearDiv; its rest tells whether it is one too high.
[[gnu::always_inline]] inline double FloorDiv(double x, double m, double minv) {
    const double q = NearDiv(x, minv);
    // The subtraction is made either way, so that the loops need no branch.
    return q - (ExactRest(x, q, m) < 0.0 ? 1.0 : 0.0);
}

// Carries places top .. bottom of coefficient (place k reads coefficient[k],
// scaled by scale) from no carry into the last place: writes digit[top ..
// bottom] and returns the carry out of place top into place top - 1. worst
// keeps the largest distance of a coefficient from its integer (infinite
// where one is not a number, which is carried as zero). Needs R >=
// kVectorCarryRadix and rounded coefficients of magnitude below 2^52.
inline int64_t CarryBlockVector(const double* coefficient, double scale, int top, int bottom,
                                double R, BigWord* digit, double& worst) {
    const double rinv = 1.0 / R;
    const double r2inv = 1.0 / (R * R);
    const double r3inv = 1.0 / (R * R * R);
    // Entries i of the chunk at place a hold place a + i; the three (one for
    // e) past the chunk's length hold the first places of the chunk below,
    // zero below the block's last place.
    alignas(64) double d1[kCarryChunk + 3];
    alignas(64) double d2[kCarryChunk + 3];
    alignas(64) double d3[kCarryChunk + 3];
    alignas(64) double s[kCarryChunk];
    alignas(64) double e[kCarryChunk + 1];
    alignas(64) double far[kCarryChunk];
    for (int i = 0; i < kCarryChunk; ++i)
        far[i] = 0.0;
    double below1 = 0.0, below2[2] = {0.0, 0.0}, below3[3] = {0.0, 0.0, 0.0}, belowE = 0.0;
    int carry = 0;
    for (int b = bottom; b >= top; b -= kCarryChunk) {
        const int a = b - kCarryChunk + 1 > top ? b - kCarryChunk + 1 : top;
        const int len = b - a + 1;
        const double* x = coefficient + a;
        BigWord* out = digit + a;
        // The chunks run down through memory, which the hardware's
        // prefetchers follow poorly: ask for the one after next.
        for (int j = a - kCarryPrefetch; j < a - kCarryPrefetch + kCarryChunk; j += 8) {
            if (j >= top) __builtin_prefetch(coefficient + j);
        }
        for (int i = 0; i < len; ++i) {
            const double c = scale * x[i];
            // A coefficient that is not a number (or is infinite) is carried
            // as zero, at an infinite distance.
            const double gap = DistanceFromInteger(c, NearestInteger(c));
            const double r = CarriedInteger(NearestInteger(c), gap);
            far[i] = gap > far[i] ? gap : far[i];
            // Three independent divisions, shorter than a chain of them.
            const double q1 = NearDiv(r, rinv);
            const double q2 = NearDiv(r, r2inv);
            const double q3 = NearDiv(r, r3inv);
            s[i] = ExactRest(r, q1, R);
            d1[i] = ExactRest(q1, q2, R);
            d2[i] = ExactRest(q2, q3, R);
            d3[i] = q3;
        }
        d1[len] = below1;
        d2[len] = below2[0];
        d2[len + 1] = below2[1];
        d3[len] = below3[0];
        d3[len + 1] = below3[1];
        d3[len + 2] = below3[2];
        e[len] = belowE;
        for (int i = 0; i < len; ++i) {
            const double sum = s[i] + d1[i + 1] + d2[i + 2] + d3[i + 3];
            const double q = FloorDiv(sum, R, rinv);
            e[i] = q;
            s[i] = ExactRest(sum, q, R);
        }
        for (int i = 0; i < len; ++i) {
            out[i] = BigWord(s[i] + e[i + 1]);
        }
        // A digit out of 0 .. R-1 reads as an unsigned number R or more.
        uint16_t highest = 0;
        for (int i = 0; i < len; ++i) {
            const auto u = static_cast<uint16_t>(out[i]);
            highest = u > highest ? u : highest;
        }
        const auto radix = static_cast<uint16_t>(R);
        if (highest >= radix || carry != 0) {
            const int r32 = int(radix);
            for (int i = len - 1; i >= 0; --i) {
                const int v = out[i] + carry;
                carry = (v >= r32 ? 1 : 0) - (v < 0 ? 1 : 0);
                out[i] = BigWord(v - carry * r32);
            }
        }
        below1 = d1[0];
        below2[0] = d2[0];
        below2[1] = d2[1];
        below3[0] = d3[0];
        below3[1] = d3[1];
        below3[2] = d3[2];
        belowE = e[0];
    }
    double gap = 0.0;
    for (int i = 0; i < kCarryChunk; ++i)
        gap = far[i] > gap ? far[i] : gap;
    worst = gap > worst ? gap : worst;
    // The parts of the block's first three places that lie above the block,
    // in units of place top - 1 (zero for places past the block's end).
    const auto radix = static_cast<int64_t>(R);
    const int64_t beyond = int64_t(below1) + int64_t(below2[1]) + int64_t(below3[2]) +
                           radix * (int64_t(below2[0]) + int64_t(below3[1])) +
                           radix * radix * int64_t(below3[0]);
    return beyond + int64_t(belowE) + carry;
}

// One block, kept out of line: whole runs of setting 12 on one thread took
// 15.2-15.5 s with it against 15.1-17.2 s with the block inlined into the
// loop below (alternating, one series; the inlined block had measured
// about 5 % slower in BM_Gather at 2^24 doubles before).
[[gnu::noinline]] int64_t CarryBlockOutOfLine(const double* coefficient, double scale, int top,
                                              int bottom, double R, BigWord* digit,
                                              double& worst) {
    return CarryBlockVector(coefficient, scale, top, bottom, R, digit, worst);
}

// The gather entry of a vector level's kernel table: the vector carries
// from kVectorCarryRadix on, the serial chains below it.
void CarryGroupVector(const double* coefficient, double scale, const int top[], const int bottom[],
                      int64_t carry[], int radix, BigWord* digit, double worst[]) {
    if (radix < kVectorCarryRadix) {
        CarryBlocksSerial(coefficient, scale, top, bottom, carry, radix, digit, worst);
        return;
    }
    const double R = radix;
    for (int c = 0; c < kCarryChains; ++c) {
        worst[c] = 0;
        carry[c] = CarryBlockOutOfLine(coefficient, scale, top[c], bottom[c], R, digit, worst[c]);
    }
}

constexpr GatherKernelTable kVectorGatherKernels{CarryGroupVector};

}  // namespace
}  // namespace wexal::detail
