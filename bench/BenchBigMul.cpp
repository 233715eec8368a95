// The run's long operations beside GMP: BigMul of two numbers of n + 2 radix
// digits at transform length n against mpz_mul of two 4n-digit integers, and
// the Newton square root and reciprocal at the run's lengths.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bignum/bignum.h"
#include "fft/fft.h"

namespace {

constexpr int kRadix = 10000;

// A positive number of len random digits with exponent 0.
std::vector<int32_t> RandomNumber(int len, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int32_t> digit(0, kRadix - 1);
    std::vector<int32_t> x(static_cast<size_t>(len + 2));
    x[0] = 1;
    x[1] = 0;
    for (int k = 0; k < len; ++k)
        x[static_cast<size_t>(2 + k)] = digit(rng);
    x[2] = 1 + digit(rng) % 9;  // a small leading digit, as the run's numbers have
    return x;
}

// The arrays of one run at transform length n, tables built once.
struct RunArrays {
    explicit RunArrays(int n)
        : fftIndex(static_cast<size_t>(wexal::FftIndexWords(n))),
          fftTable(static_cast<size_t>(wexal::FftTableDoubles(n))),
          a1(static_cast<size_t>(n + 2)),
          a2(static_cast<size_t>(n + 2)),
          a3(static_cast<size_t>(n + 2)) {
        fftIndex[0] = 0;
    }
    std::vector<int32_t> fftIndex;
    std::vector<double> fftTable;
    std::vector<double> a1, a2, a3;
};

void BM_BigMul(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int len = n + 2;
    RunArrays arrays(n);
    const std::vector<int32_t> a = RandomNumber(len, 1), b = RandomNumber(len, 2);
    std::vector<int32_t> result(a.size()), scratch(a.size());
    for (auto _ : state) {
        wexal::BigMul(len, kRadix, a.data(), b.data(), result.data(), scratch.data(), n,
                      arrays.a1.data(), arrays.a2.data(), arrays.a3.data(), arrays.fftIndex.data(),
                      arrays.fftTable.data());
        benchmark::DoNotOptimize(result.data());
    }
}

void BM_MpzMul(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    gmp_randstate_t random;
    gmp_randinit_default(random);
    mpz_t a, b, p, limit;
    mpz_inits(a, b, p, limit, nullptr);
    mpz_ui_pow_ui(limit, 10, static_cast<unsigned long>(4) * static_cast<unsigned long>(n));
    mpz_urandomm(a, random, limit);
    mpz_urandomm(b, random, limit);
    for (auto _ : state) {
        mpz_mul(p, a, b);
        benchmark::DoNotOptimize(p);
    }
    mpz_clears(a, b, p, limit, nullptr);
    gmp_randclear(random);
}

void BM_BigSqrt(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int len = n + 2;
    RunArrays arrays(n);
    const std::vector<int32_t> x = RandomNumber(len, 3);
    std::vector<int32_t> s(x.size()), v(x.size()), u(x.size());
    for (auto _ : state) {
        wexal::BigSqrt(len, kRadix, x.data(), s.data(), v.data(), u.data(), n, arrays.a1.data(),
                       arrays.a2.data(), arrays.fftIndex.data(), arrays.fftTable.data());
        benchmark::DoNotOptimize(s.data());
    }
}

void BM_BigInv(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int len = n + 2;
    RunArrays arrays(n);
    const std::vector<int32_t> x = RandomNumber(len, 4);
    std::vector<int32_t> y(x.size()), t(x.size()), u(x.size());
    for (auto _ : state) {
        wexal::BigInv(len, kRadix, x.data(), y.data(), t.data(), u.data(), n, arrays.a1.data(),
                      arrays.a2.data(), arrays.fftIndex.data(), arrays.fftTable.data());
        benchmark::DoNotOptimize(y.data());
    }
}

BENCHMARK(BM_BigMul)->RangeMultiplier(4)->Range(1 << 12, 1 << 24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MpzMul)->RangeMultiplier(4)->Range(1 << 12, 1 << 24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigSqrt)->RangeMultiplier(4)->Range(1 << 12, 1 << 22)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigInv)->RangeMultiplier(4)->Range(1 << 12, 1 << 22)->Unit(benchmark::kMillisecond);

}  // namespace
