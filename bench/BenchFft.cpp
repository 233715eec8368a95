// FftComplex beside FFTW: one forward plus one backward in-place complex
// transform of nfft/2 values, tables, thread teams and plans made outside the
// timed loop.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchSupport.h"
#include "fft/fft.h"

namespace {

void RandomFill(double* data, int count) {
    std::mt19937_64 rng(20240601);
    std::uniform_real_distribution<double> dist(-5000, 5000);
    for (int i = 0; i < count; ++i)
        data[i] = dist(rng);
}

// An unscaled forward and backward pair multiplies the data by N, so repeated
// pairs would overflow; this restores the original data, outside the timing,
// before the magnitudes come near the top of the double range.
class Restorer {
  public:
    Restorer(const double* original, double* data, int nfft)
        : original_(original), data_(data), nfft_(nfft) {
        const double log2n = std::log2(nfft / 2.0);
        limit_ = static_cast<int>((900.0 - std::log2(5000.0 * nfft)) / log2n);
    }
    void AfterPair(benchmark::State& state) {
        if (++pairs_ < limit_) return;
        state.PauseTiming();
        std::memcpy(data_, original_, sizeof(double) * static_cast<size_t>(nfft_));
        pairs_ = 0;
        state.ResumeTiming();
    }

  private:
    const double* original_;
    double* data_;
    int nfft_;
    int limit_ = 1;
    int pairs_ = 0;
};

// One forward and one backward transform: FftComplex's, which permute, or
// the pair that products take at the vector kernel levels, which never do.
void PermutingPair(int nfft, double* data, const wexal::FftWorkspace& ws) {
    wexal::FftComplex(nfft, 1, data, ws);
    wexal::FftComplex(nfft, -1, data, ws);
}
void NeverPermutingPair(int nfft, double* data, const wexal::FftWorkspace& ws) {
    wexal::FftForwardToBitReversed(nfft, data, ws);
    wexal::FftBackwardFromBitReversed(nfft, data, ws);
}

// BM_FftComplex/<nfft>/threads:<t>: the best kernel level of this CPU on a
// team of t threads. BM_FftComplexScalar/<nfft>: the scalar reference kernels
// on one thread. BM_FftNeverPermuting/<nfft>/threads:<t>: the products' pair
// at the best kernel level.
void RunFftComplex(benchmark::State& state, int nfft, int threads, wexal::KernelLevel kernel,
                   void (*pair)(int, double*, const wexal::FftWorkspace&) = PermutingPair) {
    std::vector<int32_t> fftIndex(static_cast<size_t>(wexal::FftTables::ScratchItch(nfft)));
    std::vector<double> fftTable(static_cast<size_t>(wexal::FftTables::TableItch(nfft)));
    wexal::FftTables tables(nfft, fftIndex.data(), fftTable.data());
    tables.Twiddles(nfft);
    std::unique_ptr<wexal::ThreadTeam> team;
    if (threads > 1) team = std::make_unique<wexal::ThreadTeam>(threads);
    const wexal::FftWorkspace ws{&tables, team.get(), kernel};
    std::vector<double> original(static_cast<size_t>(nfft));
    RandomFill(original.data(), nfft);
    std::vector<double> data = original;
    Restorer restorer(original.data(), data.data(), nfft);
    for (auto _ : state) {
        pair(nfft, data.data(), ws);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
        restorer.AfterPair(state);
    }
    state.SetLabel(wexal::KernelLevelName(kernel));
}

void BM_FftComplex(benchmark::State& state) {
    RunFftComplex(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                  wexal::BestKernelLevel());
}

void BM_FftNeverPermuting(benchmark::State& state) {
    RunFftComplex(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                  wexal::BestKernelLevel(), NeverPermutingPair);
}
void BM_FftComplexScalar(benchmark::State& state) {
    RunFftComplex(state, static_cast<int>(state.range(0)), 1, wexal::KernelLevel::kScalar);
}

// FFTW with plans made by FFTW_MEASURE (at most 20 s of planning per plan)
// outside the timed loop, on one thread or with FFTW's threads.
void BM_Fftw(benchmark::State& state) {
    const int nfft = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const int n = nfft / 2;
    static const bool threadsReady = fftw_init_threads() != 0;
    if (!threadsReady) {
        state.SkipWithError("fftw_init_threads failed");
        return;
    }
    fftw_plan_with_nthreads(threads);
    // FFTW_MEASURE at the longest lengths could plan for many minutes; the
    // best plan found within the limit is used.
    fftw_set_timelimit(20.0);
    fftw_complex* data = fftw_alloc_complex(static_cast<size_t>(n));
    fftw_plan forward = fftw_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_MEASURE);
    fftw_plan backward = fftw_plan_dft_1d(n, data, data, FFTW_BACKWARD, FFTW_MEASURE);
    std::vector<double> original(static_cast<size_t>(nfft));
    RandomFill(original.data(), nfft);
    double* values = reinterpret_cast<double*>(data);
    std::memcpy(values, original.data(), sizeof(double) * static_cast<size_t>(nfft));
    Restorer restorer(original.data(), values, nfft);
    for (auto _ : state) {
        fftw_execute(forward);
        fftw_execute(backward);
        benchmark::DoNotOptimize(data);
        benchmark::ClobberMemory();
        restorer.AfterPair(state);
    }
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    fftw_free(data);
}

void LengthsAndThreads(benchmark::internal::Benchmark* b) {
    wexal::bench::LengthsAndThreads(b, 1 << 10, 1 << 24);
}

BENCHMARK(BM_FftComplex)->Apply(LengthsAndThreads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FftNeverPermuting)->Apply(LengthsAndThreads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fftw)->Apply(LengthsAndThreads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FftComplexScalar)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 24)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
