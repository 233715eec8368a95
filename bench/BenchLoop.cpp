// One Gauss-Legendre loop as whole runs compute it: BM_Loop/<n>/threads:<t>
// runs the setting of transform length n in memory (RunMode::kInMemory) on t
// threads and reports the median loop time as its time; BM_LoopApart the
// same with each stage of every product a pass of its own
// (ComputeHooks::productsApart), and BM_LoopStagePasses with each long
// stage of every transform a pass of its own too (ComputeHooks::
// stagePasses: the schedule of the build before the transforms in two
// passes and the fused middle), which compute the same numbers. Its counters are
// full-length transform equivalents (the summed lengths of the transforms
// over n): of the median and of the last loop, of the initial step, of the
// final combination and of the whole run, and the median loop's passes
// over memory of the products' FftArrays (loop_passes, in arrays of n
// doubles: ComputeReport::stagePassDoubles). The transform counts are the
// same at every thread count and kernel level.
//
// And every byte the loops move over memory (ComputeReport::stageTraffic,
// exec/MemoryTraffic.h): GB and GB_<kind>, the 10^9 bytes of the median
// loop (by its bytes) in all and of each kind (transforms, middle: the
// products' arrays; spreads, gathers, additions, scalars: halving and
// integer multiples, copies, residuals, checks); GB_per_s, the bytes of the
// loops after the first (the last left out, as for loop) over their time;
// of_triad and of_copy, that over STREAM's triad and copy bandwidth on as
// many threads, measured in the same process: the share of the memory
// limit the loops reach.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/core.h"

namespace {

wexal::MemoryStatus PlentyOfMemory() {
    return {uint64_t{64} << 30, uint64_t{32} << 30};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void RunLoop(benchmark::State& state, bool apart, bool stagePasses = false) {
    const int n = static_cast<int>(state.range(0));
    int setting = 0;
    while (wexal::SettingRadixDigits(setting) < n)
        ++setting;
    wexal::ComputeOptions options;
    options.threads = static_cast<int>(state.range(1));
    wexal::SilentSink sink;
    wexal::ComputeReport report;
    for (auto _ : state) {
        wexal::ComputeHooks hooks;
        hooks.productsApart = apart;
        hooks.stagePasses = stagePasses;
        report = wexal::ComputePi({.setting = setting,
                                   .options = options,
                                   .hooks = hooks,
                                   .memory = PlentyOfMemory,
                                   .mode = wexal::RunMode::kInMemory},
                                  sink);
        if (!report.ok || report.iterationMilliseconds.size() < 2) {
            state.SkipWithError("the run failed");
            break;
        }
        std::vector<double> seconds;
        const std::vector<int64_t>& ends = report.iterationMilliseconds;
        for (size_t k = 1; k < ends.size(); ++k)
            seconds.push_back(double(ends[k] - ends[k - 1]) / 1000);
        state.SetIterationTime(Median(seconds));
    }
    const std::vector<int64_t>& work = report.stageTransformDoubles;
    if (work.size() < 3) return;
    std::vector<double> loops;
    for (size_t k = 1; k + 1 < work.size(); ++k)
        loops.push_back(double(work[k] - work[k - 1]) / n);
    state.counters["loop"] = Median(loops);
    state.counters["last_loop"] = loops.back();
    state.counters["initial"] = double(work.front()) / n;
    state.counters["final"] = double(work.back() - work[work.size() - 2]) / n;
    state.counters["run"] = double(work.back()) / n;
    const std::vector<int64_t>& passes = report.stagePassDoubles;
    std::vector<double> loopPasses;
    for (size_t k = 1; k + 1 < passes.size(); ++k)
        loopPasses.push_back(double(passes[k] - passes[k - 1]) / n);
    if (!loopPasses.empty()) state.counters["loop_passes"] = Median(loopPasses);

    // stageTraffic[k] follows loop k (0: the initial step); loop k >= 2
    // took ends[k - 1] - ends[k - 2].
    const std::vector<wexal::MemoryTraffic>& traffic = report.stageTraffic;
    const std::vector<int64_t>& ends = report.iterationMilliseconds;
    if (traffic.size() < 5 || ends.size() + 2 != traffic.size()) return;
    const size_t lastLoop = traffic.size() - 2;
    std::vector<std::pair<int64_t, size_t>> byBytes;
    for (size_t k = 1; k < lastLoop; ++k)
        byBytes.push_back({traffic[k].Since(traffic[k - 1]).Total(), k});
    std::sort(byBytes.begin(), byBytes.end());
    const size_t median = byBytes[byBytes.size() / 2].second;
    const wexal::MemoryTraffic loop = traffic[median].Since(traffic[median - 1]);
    double bytes = 0;
    double seconds = 0;
    for (size_t k = 2; k < lastLoop; ++k) {
        bytes += double(traffic[k].Since(traffic[k - 1]).Total());
        seconds += double(ends[k - 1] - ends[k - 2]) / 1000;
    }
    wexal::bench::ReportTraffic(state, loop, 1, double(loop.Total()) / (bytes / seconds),
                                static_cast<int>(state.range(1)));
}

void BM_Loop(benchmark::State& state) {
    RunLoop(state, false);
}
void BM_LoopApart(benchmark::State& state) {
    RunLoop(state, true);
}
void BM_LoopStagePasses(benchmark::State& state) {
    RunLoop(state, true, true);
}

// The lengths of settings 4, 6, 8, 9 and 12 on every thread count, and of
// setting 16 (2^28 doubles, 10 GiB) on all the CPUs.
void Lengths(benchmark::internal::Benchmark* b) {
    b->ArgNames({"", "threads"});
    const std::vector<int64_t> threads = wexal::bench::ThreadCounts();
    for (int n : {1 << 16, 1 << 18, 1 << 20, 1 << 21, 1 << 24}) {
        for (int64_t t : threads)
            b->Args({n, t});
    }
    b->Args({1 << 28, threads.back()});
}

BENCHMARK(BM_Loop)
    ->Apply(Lengths)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopApart)
    ->Apply(Lengths)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopStagePasses)
    ->Apply(Lengths)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
