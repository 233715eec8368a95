// The tables of the real-input split step: the cosine table of spectra in
// natural order and the split table of spectra in bit-reversed order.
#include <cassert>
#include <cmath>
#include <cstdint>

#include "fft/fft.h"

namespace wexal {

// Element 0 is cos(pi/4) itself; element j >= 1 is 0.5 cos(j pi / (2C)), so the
// split reads 0.5 - 0.5 sin and 0.5 cos of the angle pi j / nfft with stride
// 4C / nfft. Only angles up to pi/4 are given to cos and sin.
void FftMakeCosineTable(int length, double* table) {
    assert(length <= 1 || IsPowerOfTwo(length));
    if (length <= 1) return;

    double* c = table;
    const int h = length / 2;
    const double delta = std::atan(1.0) / h;  // pi / (2C)
    c[0] = std::cos(h * delta);
    c[h] = 0.5 * c[0];
    for (int j = 1; j < h; ++j) {
        const double x = j * delta;
        c[j] = 0.5 * std::cos(x);
        c[length - j] = 0.5 * std::sin(x);
    }
}

// Entry i of h = length/2 complex values is e^{i pi rev(i) / h}, rev over
// log2(h) bits: the angles pi k / h for k < h are laid out in natural order,
// only those up to pi/4 given to cos and sin, then reversed in place. Since
// reversal over more bits only scales rev(i), the first entries of a longer
// table are the table of a shorter one.
void FftMakeSplitTable(int length, double* table, int32_t* scratch) {
    assert(length >= 8 && IsPowerOfTwo(length));
    const int h = length / 2;
    const double delta = 4 * std::atan(1.0) / h;  // pi / h
    double* e = table;
    for (int k = 0; k <= h / 4; ++k) {
        const double x = k * delta;
        const double c = std::cos(x);
        const double s = std::sin(x);
        e[2 * k] = c;  // x
        e[2 * k + 1] = s;
        e[h - 2 * k] = s;  // pi/2 - x
        e[h - 2 * k + 1] = c;
        e[h + 2 * k] = -s;  // pi/2 + x
        e[h + 2 * k + 1] = c;
        if (k > 0) {
            e[2 * (h - k)] = -c;  // pi - x
            e[2 * (h - k) + 1] = s;
        }
    }
    {
        // Building a table moves no product's data: not counted.
        const CountedTraffic uncounted(nullptr);
        FftBitReverse(length, scratch, table);
    }
}

}  // namespace wexal

namespace wexal {

namespace detail {
long double ReversedFraction(int k);
void StepOf(long double x, double* step);
}  // namespace detail

// Step k >= 1 of count: root i = k kSplitLowRoots, of angle pi rev(i) / h =
// pi ReversedFraction(k) 2^-kSplitLowBits (below pi 2^-14); the angle of
// root i + m is that plus the one of root m. Step 0 is zero.
void FftMakeSplitSteps(int count, double* steps) {
    assert(count >= 1);
    const long double pi = std::acos(-1.0L);
    steps[0] = steps[1] = 0;
    for (int k = 1; k < count; ++k) {
        detail::StepOf(std::ldexp(pi * detail::ReversedFraction(k), -FftTables::kSplitLowBits),
                       steps + 2 * k);
    }
}

// Step r >= 1 of the length / kCosineLowLength: the angle pi r / (2 length),
// which element kk of the cosine table adds to that of its low element
// kk / (length / kCosineLowLength). Step 0 is zero.
void FftMakeCosineSteps(int length, double* steps) {
    const int count = length / FftTables::kCosineLowLength;
    assert(count >= 1);
    const long double pi = std::acos(-1.0L);
    steps[0] = steps[1] = 0;
    for (int r = 1; r < count; ++r) {
        detail::StepOf(pi * r / (2.0L * length), steps + 2 * r);
    }
}

}  // namespace wexal
