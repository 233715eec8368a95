// Argument lists shared by the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

namespace wexal::bench {

// The thread counts of the benchmarks: 1, 2 and all the CPUs the process
// may use (each once).
std::vector<int> ThreadCounts();

// The memory bandwidth in bytes per second of STREAM's triad on a team of
// threads (BenchBandwidth.cpp), the best of a few rounds, measured once per
// count in a process: the yardstick of the benchmarks bound by memory.
double MeasuredBandwidth(int threads);

// Lengths from, 4 from, ... up to to, each on a team of 1 and of 2 threads:
// the benchmarks are named <name>/<length>/threads:<t>.
inline void LengthsAndThreads(benchmark::internal::Benchmark* b, int from, int to) {
    b->ArgNames({"", "threads"});
    for (int length = from; length <= to; length *= 4) {
        for (int threads : {1, 2})
            b->Args({length, threads});
    }
}

}  // namespace wexal::bench
