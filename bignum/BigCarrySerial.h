// The gather's serial carries: the scalar level's entry of the kernel
// table (kernels/LevelScalar.cpp), which the vector levels also take for
// radices below kVectorCarryRadix. Internal to each file that includes it.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "bignum/BigCarryKernels.h"
#include "kernels/LevelKernels.h"

namespace wexal::detail {
namespace {

// SplitPlace for a radix known at compile time, without a branch: the bias,
// a multiple of the radix above any coefficient plus carry (|s| < 2^52 +
// 2^52 / R), makes the dividend non-negative, so that the division truncates
// as a floor and becomes a multiplication.
template <int64_t kR>
inline int64_t SplitPlaceFixed(int64_t s, BigWord& digit) {
    constexpr int64_t kBiasQuotient = (int64_t{1} << 53) / kR + 1;
    constexpr int64_t kBias = kBiasQuotient * kR;
    assert(s > -kBias);
    const auto u = static_cast<uint64_t>(s + kBias);
    const uint64_t q = u / uint64_t{kR};
    digit = BigWord(u - q * uint64_t{kR});
    return int64_t(q) - kBiasQuotient;
}

// Rounds the coefficient of place k (coefficient[k]) and carries it, with
// the carry from the place below, into digit[k]; returns the carry out and
// keeps the largest distance from an integer in worst. With the radix known
// at compile time the division becomes a multiplication.
template <int64_t kR>
[[gnu::always_inline]] inline int64_t CarryPlace(const double* coefficient, double scale, int k,
                                                 int64_t carry, int64_t R, BigWord* digit,
                                                 double& worst) {
    const double c = scale * coefficient[k];
    const double gap = DistanceFromInteger(c, NearestInteger(c));
    const double r = CarriedInteger(NearestInteger(c), gap);
    worst = std::max(worst, gap);
    if constexpr (kR != 0) {
        return SplitPlaceFixed<kR>(int64_t(r) + carry, digit[k]);
    } else {
        return SplitPlace(int64_t(r) + carry, R, digit[k]);
    }
}

// Every chain of carries is serial, one place after another, and each step
// waits for the division of the step before. kCarryChains blocks run side
// by side, their places taken in turn, so that the chains' waits overlap.

// Carries the blocks c = 0 .. kCarryChains - 1 over places bottom[c] down to
// top[c], each from no carry in; carry[c] gets each block's carry out and
// worst[c] its largest distance from an integer.
template <int64_t kR>
void CarryBlocks(const double* coefficient, double scale, const int top[], const int bottom[],
                 int64_t carry[], int64_t R, BigWord* digit, double worst[]) {
    int shortest = bottom[0] - top[0] + 1;
    for (int c = 1; c < kCarryChains; ++c) {
        shortest = std::min(shortest, bottom[c] - top[c] + 1);
    }
    int64_t chain[kCarryChains];
    double distance[kCarryChains];
    for (int c = 0; c < kCarryChains; ++c) {
        chain[c] = 0;
        distance[c] = 0;
    }
    for (int s = 0; s < shortest; ++s) {
        for (int c = 0; c < kCarryChains; ++c) {
            chain[c] =
                CarryPlace<kR>(coefficient, scale, bottom[c] - s, chain[c], R, digit, distance[c]);
        }
    }
    for (int c = 0; c < kCarryChains; ++c) {
        for (int k = bottom[c] - shortest; k >= top[c]; --k) {
            chain[c] = CarryPlace<kR>(coefficient, scale, k, chain[c], R, digit, distance[c]);
        }
        carry[c] = chain[c];
        worst[c] = distance[c];
    }
}

// The scalar level's entry of the kernel table.
inline void CarryGroupSerial(const double* coefficient, double scale, const int top[],
                             const int bottom[], int64_t carry[], int radix, BigWord* digit,
                             double worst[]) {
    if (radix == 10000) {
        CarryBlocks<10000>(coefficient, scale, top, bottom, carry, radix, digit, worst);
    } else {
        CarryBlocks<0>(coefficient, scale, top, bottom, carry, radix, digit, worst);
    }
}

}  // namespace
}  // namespace wexal::detail
