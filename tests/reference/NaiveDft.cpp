/*
 * Evaluates the transform straight from its defining sum: a table of the N roots of unity is
 * filled first, then each output accumulates every input times a root looked up by its exponent.
 */
#include "tests/reference/NaiveDft.h"

#include <cmath>
#include <cstdint>

namespace wexal::test {

std::vector<std::complex<long double>> NaiveDft(const double* data, int complexCount, int sign) {
    const int64_t N = complexCount;
    const long double pi = std::acos(-1.0L);
    std::vector<std::complex<long double>> roots(static_cast<size_t>(N));
    for (int64_t r = 0; r < N; ++r) {
        const long double angle =
            2 * pi * static_cast<long double>(r) / static_cast<long double>(N);
        roots[static_cast<size_t>(r)] = {std::cos(angle), sign * std::sin(angle)};
    }
    std::vector<std::complex<long double>> out(static_cast<size_t>(N));
    for (int64_t k = 0; k < N; ++k) {
        long double re = 0;
        long double im = 0;
        for (int64_t j = 0; j < N; ++j) {
            // Reducing the exponent in 64-bit integers keeps j * k from overflowing for any int
            // count; with N = 8, j = 3, k = 5 it picks root 15 % 8 = 7.
            const std::complex<long double>& w = roots[static_cast<size_t>((j * k) % N)];
            const long double x = data[2 * j];
            const long double y = data[2 * j + 1];
            re += x * w.real() - y * w.imag();
            im += x * w.imag() + y * w.real();
        }
        out[static_cast<size_t>(k)] = {re, im};
    }
    return out;
}

}  // namespace wexal::test
