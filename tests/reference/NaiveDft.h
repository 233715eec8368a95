// Reference discrete Fourier transform: the defining sum, in long double.
#pragma once

#include <complex>
#include <vector>

namespace wexal::test {

// Returns Z_k = sum_j z_j e^{sign 2 pi i jk/N}, k = 0..N-1, unscaled, for the N
// complex values z_j = data[2j] + i data[2j+1]. sign is +1 or -1. Each root of
// unity is taken from its exact angle 2 pi (jk mod N) / N, so the only errors
// are those of long double sums, far below double rounding. O(N^2).
std::vector<std::complex<long double>> NaiveDft(const double* data, int complexCount, int sign);

}  // namespace wexal::test
