// Argument lists shared by the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

namespace wexal::bench {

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
