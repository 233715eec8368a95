// The long additions, subtractions and halvings of a run, on a team of t
// threads (none for t = 1), the additions and subtractions with the loops of
// each kernel level the CPU runs (0 scalar, 1 AVX2, 2 AVX-512): BM_BigAdd adds two numbers of len
// digits into a third, BM_BigAddShifted adds into the smaller of two numbers, len/2 places lower,
// in place (the last step of BigMul), BM_BigSub subtracts two that agree in their first half (the
// difference moves len/2 places to the front, as in the Newton steps), BM_BigHalve halves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bignum/bignum.h"
#include "bench/BenchSupport.h"
#include "exec/ThreadTeam.h"

namespace {

constexpr int kRadix = 10000;

struct Operands {
    Operands(int len, int threads)
        : a(static_cast<size_t>(wexal::BigWords(len))), b(a.size()), out(a.size()) {
        std::mt19937_64 rng(static_cast<uint64_t>(len));
        std::uniform_int_distribution<int32_t> digit(0, kRadix - 1);
        for (size_t k = wexal::kFirstDigitWord; k < a.size(); ++k) {
            a[k] = static_cast<wexal::BigWord>(digit(rng));
            b[k] = static_cast<wexal::BigWord>(digit(rng));
        }
        for (wexal::BigWord* x : {a.data(), b.data()}) {
            wexal::SetBigSign(x, 1);
            wexal::SetBigExponent(x, 0);
            x[wexal::kFirstDigitWord] = 3;
        }
        if (threads > 1) team = std::make_unique<wexal::ThreadTeam>(threads);
    }
    std::vector<wexal::BigWord> a, b, out;
    std::unique_ptr<wexal::ThreadTeam> team;
};

wexal::KernelLevel Kernel(const benchmark::State& state) {
    return static_cast<wexal::KernelLevel>(state.range(2));
}

void BM_BigAdd(benchmark::State& state) {
    const int len = static_cast<int>(state.range(0));
    Operands x(len, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        wexal::BigAdd(len, kRadix, x.a.data(), x.b.data(), x.out.data(), x.team.get(),
                      Kernel(state));
        benchmark::DoNotOptimize(x.out.data());
    }
}

void BM_BigAddShifted(benchmark::State& state) {
    const int len = static_cast<int>(state.range(0));
    Operands x(len, static_cast<int>(state.range(1)));
    wexal::SetBigExponent(x.b.data(), -len / 2);
    for (auto _ : state) {
        // The smaller operand is the result, as in BigMul's last addition;
        // the time includes copying it back first.
        std::copy(x.b.begin(), x.b.end(), x.out.begin());
        wexal::BigAdd(len, kRadix, x.out.data(), x.a.data(), x.out.data(), x.team.get(),
                      Kernel(state));
        benchmark::DoNotOptimize(x.out.data());
    }
}

void BM_BigSub(benchmark::State& state) {
    const int len = static_cast<int>(state.range(0));
    Operands x(len, static_cast<int>(state.range(1)));
    std::copy(x.a.begin(), x.a.begin() + wexal::kFirstDigitWord + len / 2, x.b.begin());
    for (auto _ : state) {
        wexal::BigSub(len, kRadix, x.a.data(), x.b.data(), x.out.data(), x.team.get(),
                      Kernel(state));
        benchmark::DoNotOptimize(x.out.data());
    }
}

void BM_BigHalve(benchmark::State& state) {
    const int len = static_cast<int>(state.range(0));
    Operands x(len, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        wexal::BigHalve(len, kRadix, x.a.data(), x.out.data(), x.team.get());
        benchmark::DoNotOptimize(x.out.data());
    }
}

// Lengths around the size at which the team starts to pay, then up to a
// run of setting 12, each on 1, 2 and all the threads (ThreadCounts).
void Lengths(benchmark::internal::Benchmark* b) {
    b->ArgNames({"", "threads"});
    for (int length : {1 << 12, 1 << 13, 1 << 14, 1 << 15, 1 << 16, 1 << 18, 1 << 20, 1 << 24}) {
        for (int64_t threads : wexal::bench::ThreadCounts())
            b->Args({length, threads});
    }
}

// The lengths and threads of Lengths at every kernel level the CPU runs.
void LengthsAndKernels(benchmark::internal::Benchmark* b) {
    b->ArgNames({"", "threads", "kernel"});
    for (int length : {1 << 12, 1 << 13, 1 << 14, 1 << 15, 1 << 16, 1 << 18, 1 << 20, 1 << 24}) {
        for (int64_t threads : wexal::bench::ThreadCounts()) {
            for (auto kernel : wexal::kKernelLevels) {
                if (wexal::KernelLevelSupported(kernel))
                    b->Args({length, threads, static_cast<int>(kernel)});
            }
        }
    }
}

BENCHMARK(BM_BigAdd)->Apply(LengthsAndKernels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BigAddShifted)->Apply(LengthsAndKernels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BigSub)->Apply(LengthsAndKernels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BigHalve)->Apply(Lengths)->Unit(benchmark::kMicrosecond);

}  // namespace
