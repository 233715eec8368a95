// The negacyclic product: two real sequences of nfft samples multiplied
// modulo x^nfft + 1, by the right-angle weighted complex transform of
// nfft/2 points.
//
// Modulo x^nfft + 1 = (x^N - i)(x^N + i), N = nfft/2, a real sequence x
// is determined by its residue modulo x^N - i, the complex sequence x_j +
// i x_{j+N} of N values; with the weights theta^j, theta = e^{i pi/nfft}
// (theta^N = i), a product modulo x^N - i becomes a cyclic one, which the
// complex transform of N points takes. The weights are formed from a short
// table and a step, as the long twiddles are (FftTables.h): theta^j = low +
// low step, low = theta^(j mod B) from a table of B values made for each
// transform, step = theta^(j - j mod B) - 1 in long double for each block.
// Each weight depends on j alone, never on how the work is cut, so every
// thread count gives the same bits.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "fft/fft.h"

namespace wexal {
namespace {

// The values of the short weight table (at most; fewer for short transforms).
constexpr int kWeightLow = 1024;

// theta^j - 1 as (real, imaginary), theta = e^{i pi / nfft}, from long double.
void WeightStep(int nfft, long double j, double& re, double& im) {
    const long double pi = 3.141592653589793238462643383279502884L;
    const long double angle = pi * j / nfft;
    const long double half = std::sin(angle / 2);
    re = double(-2 * half * half);
    im = double(std::sin(angle));
}

// Multiplies complex value j of data (j < nfft/2) by theta^j, or by
// theta^-j when inverse.
void Weigh(int nfft, double* data, bool inverse, const FftWorkspace& ws) {
    const int N = nfft / 2;
    const int low = std::min(N, kWeightLow);
    double table[2 * kWeightLow];
    for (int t = 0; t < low; ++t) {
        double re, im;
        WeightStep(nfft, t, re, im);
        table[2 * t] = 1 + re;
        table[2 * t + 1] = im;
    }
    const double sign = inverse ? -1.0 : 1.0;
    const int blocks = N / low;
    ws.exec().For(nfft).ForEachRange(blocks, kCoarseGrain, [&](int first, int last) {
        for (int block = first; block < last; ++block) {
            double sr, si;
            WeightStep(nfft, static_cast<long double>(block) * low, sr, si);
            double* z = data + 2 * static_cast<int64_t>(block) * low;
            for (int t = 0; t < low; ++t) {
                const double lr = table[2 * t];
                const double li = table[2 * t + 1];
                const double wr = lr + (lr * sr - li * si);
                const double wi = sign * (li + (lr * si + li * sr));
                const double xr = z[2 * t];
                const double xi = z[2 * t + 1];
                z[2 * t] = xr * wr - xi * wi;
                z[2 * t + 1] = xr * wi + xi * wr;
            }
        }
    });
}

}  // namespace

void FftNegacyclicForward(int nfft, double* data, const FftWorkspace& ws) {
    assert(nfft >= 2 && IsPowerOfTwo(nfft));
    Weigh(nfft, data, false, ws);
    if (FftProductsBitReversed(nfft, ws)) {
        FftForwardToBitReversed(nfft, data, ws);
    } else {
        FftComplex(nfft, 1, data, ws);
    }
}

void FftNegacyclicMul(int nfft, const double* a, const double* b, double* out, bool accumulate,
                      bool last, const FftWorkspace& ws) {
    // The backward transform that never permutes takes the conjugate spectrum.
    const double conj = last && FftProductsBitReversed(nfft, ws) ? -1.0 : 1.0;
    const int N = nfft / 2;
    ws.exec().For(nfft).ForEachRange(N, kCoarseGrain, [&](int lo, int hi) {
        for (int j = lo; j < hi; ++j) {
            const double ar = a[2 * j], ai = a[2 * j + 1];
            const double br = b[2 * j], bi = b[2 * j + 1];
            double pr = ar * br - ai * bi;
            double pi = ar * bi + ai * br;
            if (accumulate) {
                pr += out[2 * j];
                pi += out[2 * j + 1];
            }
            out[2 * j] = pr;
            out[2 * j + 1] = conj * pi;
        }
    });
}

void FftNegacyclicBackward(int nfft, double* data, const FftWorkspace& ws) {
    assert(nfft >= 2 && IsPowerOfTwo(nfft));
    if (FftProductsBitReversed(nfft, ws)) {
        FftBackwardFromBitReversed(nfft, data, ws);
    } else {
        FftComplex(nfft, -1, data, ws);
    }
    Weigh(nfft, data, true, ws);
}

}  // namespace wexal
