// Argument lists shared by the benchmarks.
#pragma once

#include <benchmark/benchmark.h>
#include <sched.h>

#include <cstdint>
#include <vector>

#include "exec/MemoryTraffic.h"

namespace wexal::bench {

// The memory bandwidth in bytes per second of STREAM's triad on a team of
// threads (BenchBandwidth.cpp), the best of a few rounds, measured once per
// count in a process: the yardstick of the benchmarks bound by memory.
double MeasuredBandwidth(int threads);
// The same of STREAM's copy (16 bytes an element).
double MeasuredCopyBandwidth(int threads);

// Counters of the bytes calls moved over memory (traffic, counted by the
// operations, exec/MemoryTraffic.h) in seconds of their time, on threads
// threads, per call of calls: "GB" and "GB_<kind>" (10^9 bytes a call, in
// all and of each kind), "GB_per_s" (the effective bandwidth), "of_triad"
// and "of_copy" (that over the bandwidth of STREAM's triad and copy on as
// many threads, measured in the same process): the share of the memory
// limit the calls reach.
void ReportTraffic(benchmark::State& state, const MemoryTraffic& traffic, double calls,
                   double seconds, int threads);

// The thread counts to measure: 1, 2 and all the CPUs the process may use
// (its affinity mask), each once; on one CPU, 1 alone.
inline std::vector<int64_t> ThreadCounts() {
    cpu_set_t set;
    int cpus = 1;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        cpus = CPU_COUNT(&set);
    std::vector<int64_t> counts = {1};
    if (cpus >= 2) counts.push_back(2);
    if (cpus > 2) counts.push_back(cpus);
    return counts;
}

// Lengths from, 4 from, ... up to to, each on a team of every count of
// ThreadCounts: the benchmarks are named <name>/<length>/threads:<t>.
inline void LengthsAndThreads(benchmark::internal::Benchmark* b, int from, int to) {
    b->ArgNames({"", "threads"});
    for (int length = from; length <= to; length *= 4) {
        for (int64_t threads : ThreadCounts())
            b->Args({length, threads});
    }
}

}  // namespace wexal::bench
