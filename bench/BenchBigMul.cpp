// The run's long operations beside GMP: BigMul of two numbers of n + 2 radix
// digits at transform length n against mpz_mul of two 4n-digit integers, and
// the Newton square root and reciprocal at the run's lengths, the square
// root beside mpfr_sqrt at the same precision. The counter "transforms" is the
// number of full-length transform equivalents of one call: the summed lengths
// of its transforms over the transform length n; "passes" the passes over
// memory of its FftArrays (FftWorkspace::passDoubles over n).
// BM_BigMulApart/<n>/threads:<t> is BM_BigMul with each stage of its
// products a pass of its own (FftWorkspace::fuseProducts off), which gives
// the same bits. Both give the bytes a call moves over memory, by kind, and
// their rate beside the bandwidth measured in the same process
// (ReportTraffic: GB, GB_<kind>, GB_per_s, of_triad, of_copy).
#include <benchmark/benchmark.h>
#include <gmp.h>
#include <mpfr.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/LargeArray.h"
#include "bignum/bignum.h"
#include "fft/fft.h"

namespace {

constexpr int kRadix = 10000;

// A positive number of len random digits with exponent 0.
std::vector<wexal::BigWord> RandomNumber(int len, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int32_t> digit(0, kRadix - 1);
    std::vector<wexal::BigWord> x(static_cast<size_t>(wexal::BigWords(len)));
    wexal::SetBigSign(x.data(), 1);
    wexal::SetBigExponent(x.data(), 0);
    wexal::BigWord* d = x.data() + wexal::kFirstDigitWord;
    for (int k = 0; k < len; ++k)
        d[k] = static_cast<wexal::BigWord>(digit(rng));
    d[0] = static_cast<wexal::BigWord>(
        1 + digit(rng) % 9);  // a small leading digit, as the run's numbers have
    return x;
}

// A buffer of the run's kind: 2 MiB aligned and offered for huge pages, its
// pages first touched on the team (core/LargeArray.h), with the data
// starting lead doubles in, as the run places an FftArray's transform data
// at a cache line.
class LargeDoubles {
  public:
    LargeDoubles(size_t count, int lead, wexal::ThreadTeam* team)
        : p_(static_cast<double*>(wexal::detail::AllocateLarge(sizeof(double) * (count + 8)))),
          data_(p_.get() + lead) {
        wexal::detail::TouchLarge(p_.get(), sizeof(double) * (count + 8), team);
    }
    double* data() { return data_; }
    double& operator[](size_t i) { return data_[i]; }

  private:
    wexal::detail::LargeArray<double> p_;
    double* data_;
};

// The arrays of one run at transform length n, tables built on first use,
// with a team of threads threads and the best kernel level of this CPU.
struct RunArrays {
    explicit RunArrays(int n, int threads = 1)
        : team(threads > 1 ? std::make_unique<wexal::ThreadTeam>(threads) : nullptr),
          fftIndex(static_cast<size_t>(wexal::ProductContext::IndexWords(n))),
          fftTable(size_t(wexal::ProductContext::TableDoubles(n)), 0, team.get()),
          a1(size_t(wexal::ProductContext::ArrayDoubles(n)), kArrayLead, team.get()),
          a2(size_t(wexal::ProductContext::ArrayDoubles(n)), kArrayLead, team.get()),
          a3(size_t(wexal::ProductContext::ArrayDoubles(n)), kArrayLead, team.get()),
          tables(n, fftIndex.data(), fftTable.data()) {
        ctx.fft = {&tables, team.get(), wexal::BestKernelLevel()};
        ctx.fft.passDoubles = &passDoubles;
        ctx.fftArray1 = a1.data();
        ctx.fftArray2 = a2.data();
        ctx.fftArray3 = a3.data();
    }
    // As the run's buffers place an FftArray (core/RunBuffers.h).
    static constexpr int kArrayLead = 7;
    std::unique_ptr<wexal::ThreadTeam> team;
    std::vector<int32_t> fftIndex;
    LargeDoubles fftTable;
    LargeDoubles a1, a2, a3;
    wexal::FftTables tables;
    wexal::ProductContext ctx;
    int64_t passDoubles = 0;
    wexal::MemoryTraffic traffic;
};

// The full-length transform equivalents of one call of the benchmark, and
// the passes over memory of its FftArrays.
void CountTransforms(benchmark::State& state, int n, const RunArrays& arrays) {
    if (state.iterations() > 0) {
        state.counters["transforms"] =
            double(arrays.ctx.transformDoubles) / double(n) / double(state.iterations());
        state.counters["passes"] =
            double(arrays.passDoubles) / double(n) / double(state.iterations());
    }
}

void RunBigMul(benchmark::State& state, bool fused) {
    const int n = static_cast<int>(state.range(0));
    const int len = n + 2;
    RunArrays arrays(n, static_cast<int>(state.range(1)));
    arrays.ctx.fft.fuseProducts = fused;
    const std::vector<wexal::BigWord> a = RandomNumber(len, 1), b = RandomNumber(len, 2);
    std::vector<wexal::BigWord> result(a.size()), scratch(a.size());
    // From 2^25 doubles on the products are checked, and one that fails its
    // check is taken in parts, whose cross product BigMul gathers here.
    std::vector<wexal::BigWord> cross(a.size());
    arrays.ctx.crossProduct = cross.data();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            const wexal::CountedTraffic counted(&arrays.traffic);
            wexal::BigMul(len, kRadix, a.data(), b.data(), result.data(), scratch.data(), n,
                          arrays.ctx);
        }
        benchmark::DoNotOptimize(result.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    CountTransforms(state, n, arrays);
    wexal::bench::ReportTraffic(state, arrays.traffic, double(state.iterations()), seconds,
                                static_cast<int>(state.range(1)));
}

void BM_BigMul(benchmark::State& state) {
    RunBigMul(state, true);
}
// BigMul with arrays of half its length (ProductContext::arrayDoubles): its
// products from the cyclic and negacyclic products of half the length, the
// same digits; up to 2^24 doubles, where its products are not checked.
void BM_BigMulHalves(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int len = n + 2;
    RunArrays arrays(n, static_cast<int>(state.range(1)));
    arrays.ctx.arrayDoubles = wexal::ProductContext::ArrayDoubles(n / 2);
    const std::vector<wexal::BigWord> a = RandomNumber(len, 1), b = RandomNumber(len, 2);
    std::vector<wexal::BigWord> result(a.size()), scratch(a.size());
    for (auto _ : state) {
        wexal::BigMul(len, kRadix, a.data(), b.data(), result.data(), scratch.data(), n,
                      arrays.ctx);
        benchmark::DoNotOptimize(result.data());
    }
    CountTransforms(state, n, arrays);
}
void BM_BigMulApart(benchmark::State& state) {
    RunBigMul(state, false);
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
    const std::vector<wexal::BigWord> x = RandomNumber(len, 3);
    std::vector<wexal::BigWord> s(x.size()), v(x.size()), u(x.size());
    for (auto _ : state) {
        wexal::BigSqrt(len, kRadix, x.data(), s.data(), v.data(), u.data(), n, arrays.ctx);
        benchmark::DoNotOptimize(s.data());
    }
    CountTransforms(state, n, arrays);
}

// mpfr_sqrt at the precision of BM_BigSqrt/<n>: n + 2 radix digits, 4 (n + 2)
// decimal digits, of a random number.
void BM_MpfrSqrt(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto bits = static_cast<mpfr_prec_t>(4.0 * (n + 2) * 3.3219280948873623) + 1;
    gmp_randstate_t random;
    gmp_randinit_default(random);
    mpfr_t x, s;
    mpfr_inits2(bits, x, s, static_cast<mpfr_ptr>(nullptr));
    mpfr_urandomb(x, random);
    mpfr_add_ui(x, x, 1, MPFR_RNDN);
    for (auto _ : state) {
        mpfr_sqrt(s, x, MPFR_RNDN);
        benchmark::DoNotOptimize(s);
    }
    mpfr_clears(x, s, static_cast<mpfr_ptr>(nullptr));
    gmp_randclear(random);
}

void BM_BigInv(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int len = n + 2;
    RunArrays arrays(n);
    const std::vector<wexal::BigWord> x = RandomNumber(len, 4);
    std::vector<wexal::BigWord> y(x.size()), t(x.size()), u(x.size());
    for (auto _ : state) {
        wexal::BigInv(len, kRadix, x.data(), y.data(), t.data(), u.data(), n, arrays.ctx);
        benchmark::DoNotOptimize(y.data());
    }
    CountTransforms(state, n, arrays);
}

// The gather of a product of two random numbers of n/2 + 1 digits at
// transform length n, to n + 2 digits, on a team of t threads.
void BM_Gather(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    RunArrays arrays(n, static_cast<int>(state.range(1)));
    const std::vector<wexal::BigWord> a = RandomNumber(n / 2 + 1, 5),
                                      b = RandomNumber(n / 2 + 1, 6);
    wexal::BigToFftArray(n / 2 + 1, kRadix, n, 0, a.data(), arrays.a1.data());
    wexal::BigToFftArray(n / 2 + 1, kRadix, n, 0, b.data(), arrays.a2.data());
    wexal::FftMulPair(n, arrays.a1.data(), arrays.a2.data(), arrays.ctx.fft);
    // The gather rewrites only elements 1 and n + 1; they are put back each time.
    const double first = arrays.a2[1], wrap = arrays.a2[static_cast<size_t>(n + 1)];
    std::vector<wexal::BigWord> result(static_cast<size_t>(wexal::BigWords(n + 2)));
    for (auto _ : state) {
        arrays.a2[1] = first;
        arrays.a2[static_cast<size_t>(n + 1)] = wrap;
        wexal::BigFromFftArray(n + 2, kRadix, n, arrays.a2.data(), result.data(), arrays.team.get(),
                               arrays.ctx.fft.kernel);
        benchmark::DoNotOptimize(result.data());
    }
}

// The spread of a random number of n/2 + 1 digits and the forward transform
// a product gives it, at transform length n on a team of t threads:
// BM_SpreadForward as the products run them, the transform filling in the
// lower half of the spread (all it reads) as it goes; BM_SpreadForwardWhole
// with the whole array spread first and transformed, for comparison.
void RunSpreadForward(benchmark::State& state, bool asProductsRun) {
    const int n = static_cast<int>(state.range(0));
    RunArrays arrays(n, static_cast<int>(state.range(1)));
    const std::vector<wexal::BigWord> a = RandomNumber(n / 2 + 1, 7);
    double* D = arrays.a1.data();
    for (auto _ : state) {
        if (asProductsRun) {
            const wexal::SpreadSource s = wexal::SpreadOf(n / 2 + 1, kRadix, n, 0, a.data(), D);
            const wexal::FftFill fill = wexal::TransformDataFill(s);
            wexal::FftForwardToBitReversed(n, D + 1, arrays.ctx.fft, true, &fill);
        } else {
            wexal::BigToFftArray(n / 2 + 1, kRadix, n, 0, a.data(), D, arrays.team.get());
            wexal::FftForwardToBitReversed(n, D + 1, arrays.ctx.fft);
        }
        benchmark::DoNotOptimize(D);
        benchmark::ClobberMemory();
    }
}

void BM_SpreadForward(benchmark::State& state) {
    RunSpreadForward(state, true);
}
void BM_SpreadForwardWhole(benchmark::State& state) {
    RunSpreadForward(state, false);
}

void LengthsAndThreads(benchmark::internal::Benchmark* b) {
    wexal::bench::LengthsAndThreads(b, 1 << 12, 1 << 24);
}

// And the long products, 2^26 and 2^28 doubles (three arrays of 2 GiB at
// 2^28, 9 GiB in all).
void LengthsAndThreadsLong(benchmark::internal::Benchmark* b) {
    LengthsAndThreads(b);
    for (int length : {1 << 26, 1 << 28}) {
        for (int64_t threads : wexal::bench::ThreadCounts())
            b->Args({length, threads});
    }
}

BENCHMARK(BM_BigMul)->Apply(LengthsAndThreadsLong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigMulApart)->Apply(LengthsAndThreadsLong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigMulHalves)->Apply(LengthsAndThreads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gather)->Apply(LengthsAndThreads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpreadForward)->Apply(LengthsAndThreads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpreadForwardWhole)->Apply(LengthsAndThreads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MpzMul)->RangeMultiplier(4)->Range(1 << 12, 1 << 24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigSqrt)->RangeMultiplier(4)->Range(1 << 12, 1 << 22)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MpfrSqrt)->RangeMultiplier(4)->Range(1 << 12, 1 << 22)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigInv)->RangeMultiplier(4)->Range(1 << 12, 1 << 22)->Unit(benchmark::kMillisecond);

}  // namespace
