// The cosine table of the real-input split step.
#include <cassert>
#include <cmath>
#include <cstdint>

#include "fft/fft.h"

namespace wexal {

// Element 0 is cos(pi/4) itself; element j >= 1 is 0.5 cos(j pi / (2C)), so the
// split reads 0.5 - 0.5 sin and 0.5 cos of the angle pi j / nfft with stride
// 4C / nfft. Only angles up to pi/4 are given to cos and sin.
void FftMakeCosTable(int length, int32_t* fftIndex, double* cosTable) {
    assert(length <= 1 || (length & (length - 1)) == 0);
    cosineLength(fftIndex) = length;
    if (length <= 1) return;

    double* c = cosTable;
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

}  // namespace wexal
