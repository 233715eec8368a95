// The twiddle table of the radix-8 stages: pairs (w_g, w_g^2) in bit-reversed block order.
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
    FftBitReverse(length, scratch, t);
}

}  // namespace wexal
