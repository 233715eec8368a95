// The twiddle table of the radix-8 stages: pairs (w_g, w_g^2) in bit-reversed
// block order, and the steps that give the pairs beyond it.
#include <cassert>
#include <cmath>
#include <cstdint>

#include "fft/fft.h"

namespace wexal {

// For a transform of nfft = 4L doubles (N = 2L complex points) the table of L
// doubles holds L/4 pairs; pair g >= 1 is (w_g, w_g^2) with w_g = e^{i pi r / L},
// r = g reversed over log2(L/4) bits, the twiddle of block g of every radix-8
// stage. Pair 0 is (1, e^{i pi/4}); its double 2, cos(pi/4), is the constant of
// the 8-point kernel. Reversal over more bits only scales r, so the first L'
// doubles of a table of length L are the table of length L'.
void FftMakeTwiddles(int length, double* table, int32_t* scratch) {
    assert(length == 0 || IsPowerOfTwo(length));
    if (length <= 2) return;

    double* t = table;
    const int h = length / 2;
    const double delta = std::atan(1.0) / h;  // pi / (2L), exact scaling of atan(1)
    t[0] = 1;
    t[1] = 0;
    t[h] = std::cos(h * delta);
    t[h + 1] = t[h];
    // Complex entry m becomes e^{i pi m / L}; only angles up to pi/4 are given
    // to cos and sin, the upper half comes from cos(pi/2 - x) = sin x.
    for (int j = 2; j <= h - 2; j += 2) {
        const double x = j * delta;
        const double cx = std::cos(x);
        const double sx = std::sin(x);
        t[j] = cx;
        t[j + 1] = sx;
        t[length - j] = sx;
        t[length - j + 1] = cx;
    }
    // Entry L/4 + k takes the doubled angle of entry k, e^{2 pi i k / L}. The
    // source 2i lies above the destination h + i' of every i' < i, so a
    // descending loop reads each source before it is overwritten.
    for (int i = h - 2; i >= 2; i -= 2) {
        t[h + i] = t[2 * i];
        t[h + i + 1] = t[2 * i + 1];
    }
    // Entry k < L/4 lands at an even position, its doubled angle right after it.
    {
        // Building a table moves no product's data: not counted.
        const CountedTraffic uncounted(nullptr);
        FftBitReverse(length, scratch, t);
    }
}

namespace detail {

// The sum over the set bits b of k of 2^-(b+1): k reversed over any number of
// bits that holds it, as a fraction of one. Exact in long double.
long double ReversedFraction(int k) {
    long double f = 0;
    long double bit = 0.5L;
    for (; k > 0; k >>= 1, bit /= 2) {
        if (k & 1) f += bit;
    }
    return f;
}

// e^{i x} - 1 for a small angle x, as cos x - 1 = -2 sin^2(x/2) and sin x in
// long double, each rounded once to double.
void StepOf(long double x, double* step) {
    const long double half = std::sin(x / 2);
    step[0] = static_cast<double>(-2 * half * half);
    step[1] = static_cast<double>(std::sin(x));
}

}  // namespace detail

// Step k >= 1 of count: pair g = k kTwiddleLowPairs of the full table, whose
// angle pi rev(g) / L (L = nfft/4) is pi ReversedFraction(k) 2^-(kTwiddleLowBits+2),
// below pi 2^-(kTwiddleLowBits+2); the angle of pair g + m is that plus the
// one of pair m.
// Step 0 is zero.
void FftMakeTwiddleSteps(int count, double* steps) {
    assert(count >= 1);
    const long double pi = std::acos(-1.0L);
    steps[0] = steps[1] = steps[2] = steps[3] = 0;
    for (int k = 1; k < count; ++k) {
        const long double x = std::ldexp(pi * detail::ReversedFraction(k),
                                         -(FftTables::kTwiddleLowBits + 2));
        detail::StepOf(x, steps + 4 * k);
        detail::StepOf(2 * x, steps + 4 * k + 2);
    }
}

}  // namespace wexal
