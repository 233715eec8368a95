// The machine's memory bandwidth beside the transforms that are bound by it.
//
// BM_StreamCopy/threads:<t> and BM_StreamTriad/threads:<t>: STREAM's copy
// (a = b) and triad (a = b + s c) over arrays of 2^25 doubles (256 MiB each,
// far beyond the last-level cache), cut into ranges on a team of t threads,
// counted as STREAM counts them (16 and 24 bytes per element).
//
// BM_FftLong/<nfft>/threads:<t>/stage_passes:<p>: the products' pair of
// transforms (forward to bit-reversed order, backward from it) at the long
// lengths, in memory laid out as the run lays out its buffers, with the
// schedule's own passes over memory (p = 0: two) or with each long stage a
// pass of its own (p = 1, the schedule before the two-pass transform, which
// computes the same bits). Counters: the passes per
// transform, the effective bytes per second (each pass reads and writes the
// whole array once) and that over the triad bandwidth at the same thread
// count, measured in the same process: the fraction of the memory limit the
// transforms reach. The bytes are those the transforms count themselves
// (exec/MemoryTraffic.h: each pass reads and writes the whole array), and
// "GB" is their 10^9 bytes a pair; of_triad and of_copy give the share
// of each bandwidth.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/LargeArray.h"
#include "exec/Exec.h"
#include "exec/ThreadTeam.h"
#include "fft/FftSchedule.h"
#include "fft/fft.h"

namespace wexal::bench {
namespace {

constexpr int64_t kStreamDoubles = int64_t{1} << 25;

// Three arrays of kStreamDoubles, their pages first touched on the team.
struct StreamArrays {
    explicit StreamArrays(ThreadTeam* team) {
        for (auto& p : arrays) {
            p.reset(static_cast<double*>(
                detail::AllocateLarge(sizeof(double) * size_t(kStreamDoubles))));
        }
        Exec{team}.ForEachRange(int(kStreamDoubles), kCoarseGrain, [&](int lo, int hi) {
            for (int i = lo; i < hi; ++i) {
                arrays[0][i] = 0;
                arrays[1][i] = 1;
                arrays[2][i] = 2;
            }
        });
    }
    detail::LargeArray<double> arrays[3];
};

// One copy (triad false) or triad over the arrays on the team.
void StreamOnce(StreamArrays& s, ThreadTeam* team, bool triad) {
    double* a = s.arrays[0].get();
    const double* b = s.arrays[1].get();
    const double* c = s.arrays[2].get();
    Exec{team}.ForEachRange(int(kStreamDoubles), kCoarseGrain, [&](int lo, int hi) {
        if (triad) {
            for (int i = lo; i < hi; ++i)
                a[i] = b[i] + 3.0 * c[i];
        } else {
            for (int i = lo; i < hi; ++i)
                a[i] = b[i];
        }
    });
}

std::unique_ptr<ThreadTeam> TeamOf(int threads) {
    return threads > 1 ? std::make_unique<ThreadTeam>(threads) : nullptr;
}

void RunStream(benchmark::State& state, bool triad) {
    const int threads = int(state.range(0));
    auto team = TeamOf(threads);
    StreamArrays s(team.get());
    for (auto _ : state) {
        StreamOnce(s, team.get(), triad);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kStreamDoubles * (triad ? 24 : 16));
}

void BM_StreamCopy(benchmark::State& state) {
    RunStream(state, false);
}
void BM_StreamTriad(benchmark::State& state) {
    RunStream(state, true);
}

// Thread counts 1, 2 and all the CPUs the process may use.
void Threads(benchmark::internal::Benchmark* b) {
    b->ArgNames({"threads"});
    for (int64_t threads : ThreadCounts())
        b->Args({threads});
}

BENCHMARK(BM_StreamCopy)->Apply(Threads)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamTriad)->Apply(Threads)->UseRealTime()->Unit(benchmark::kMillisecond);

void RandomFill(double* data, int64_t count) {
    std::mt19937_64 rng(20240601);
    std::uniform_real_distribution<double> dist(-5000, 5000);
    for (int64_t i = 0; i < count; ++i)
        data[i] = dist(rng);
}

void BM_FftLong(benchmark::State& state) {
    const int nfft = int(state.range(0));
    const int threads = int(state.range(1));
    const bool stagePasses = state.range(2) != 0;
    auto team = TeamOf(threads);
    std::vector<int32_t> index(size_t(FftTables::ScratchItch(nfft)));
    detail::LargeArray<double> table(
        static_cast<double*>(detail::AllocateLarge(sizeof(double) * size_t(FftTables::TableItch(nfft)))));
    FftTables tables(nfft, index.data(), table.get());
    tables.Twiddles(nfft);
    const FftWorkspace ws{&tables, team.get(), BestKernelLevel()};
    // The transform data of an FftArray as the run places it, at the start
    // of a cache line of a 2 MiB-aligned buffer.
    detail::LargeArray<double> array(
        static_cast<double*>(detail::AllocateLarge(sizeof(double) * size_t(nfft + 8))));
    detail::TouchLarge(array.get(), sizeof(double) * size_t(nfft + 8), team.get());
    double* const data = array.get() + 8;
    RandomFill(data, nfft);
    const detail::Runner run{&ws.exec().kernels().fft, ws.exec().For(nfft), 0,
                             stagePasses ? -1 : 0};
    const double* twiddles = tables.Twiddles(nfft);
    // An unscaled pair multiplies by N: scaled back outside the timing.
    int pairs = 0;
    const int limit = int((900.0 - std::log2(5000.0 * nfft)) / std::log2(nfft / 2.0));
    double seconds = 0;
    MemoryTraffic traffic;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            const CountedTraffic counted(&traffic);
            detail::ForwardStagesT(run, nfft, data, twiddles, false, nullptr);
            detail::BackwardStages(run, nfft, data, twiddles);
        }
        benchmark::ClobberMemory();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        seconds += took.count();
        if (++pairs >= limit) {
            const double scale = std::pow(2.0 / nfft, pairs);
            for (int i = 0; i < nfft; ++i)
                data[i] *= scale;
            pairs = 0;
        }
    }
    state.counters["passes"] = detail::PassesOverMemory(run, nfft);
    ReportTraffic(state, traffic, double(state.iterations()), seconds, threads);
    state.SetLabel(KernelLevelName(ws.kernel));
}

void LongLengths(benchmark::internal::Benchmark* b) {
    b->ArgNames({"", "threads", "stage_passes"});
    for (int nfft : {1 << 24, 1 << 26, 1 << 28, 1 << 29}) {
        for (int64_t threads : ThreadCounts()) {
            for (int stagePasses : {0, 1})
                b->Args({nfft, threads, stagePasses});
        }
    }
}

BENCHMARK(BM_FftLong)->Apply(LongLengths)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The best of a few rounds of the triad or the copy on threads threads,
// once per process.
double Measured(int threads, bool triad) {
    static std::map<std::pair<int, bool>, double> measured;
    auto found = measured.find({threads, triad});
    if (found != measured.end()) return found->second;
    auto team = TeamOf(threads);
    StreamArrays s(team.get());
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        StreamOnce(s, team.get(), triad);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::max(best, double(kStreamDoubles) * (triad ? 24 : 16) / took.count());
    }
    measured[{threads, triad}] = best;
    return best;
}

}  // namespace

double MeasuredBandwidth(int threads) {
    return Measured(threads, true);
}

double MeasuredCopyBandwidth(int threads) {
    return Measured(threads, false);
}

void ReportTraffic(benchmark::State& state, const MemoryTraffic& traffic, double calls,
                   double seconds, int threads) {
    if (calls <= 0 || seconds <= 0) return;
    const double bytes = double(traffic.Total());
    state.counters["GB"] = bytes / calls / 1e9;
    for (int k = 0; k < kTrafficKinds; ++k) {
        const auto kind = TrafficKind(k);
        if (traffic.Bytes(kind) == 0) continue;
        state.counters[std::string("GB_") + TrafficKindName(kind)] =
            double(traffic.Bytes(kind)) / calls / 1e9;
    }
    const double rate = bytes / seconds;
    state.counters["GB_per_s"] = rate / 1e9;
    state.counters["of_triad"] = rate / MeasuredBandwidth(threads);
    state.counters["of_copy"] = rate / MeasuredCopyBandwidth(threads);
}

}  // namespace wexal::bench
