// Exec: how the engine's loops run, the thread team of the run (none: one
// thread) and the kernel level with its table of kernels, and the one way a
// loop's work is cut into ranges for the team. The grains, the rules for
// how finely work is cut, are named here and nowhere else.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "exec/KernelLevel.h"
#include "exec/MemoryTraffic.h"
#include "exec/ThreadTeam.h"

namespace wexal {

// Loops over fewer items than this (doubles of a transform or product,
// digits of an addition, halving, spread or gather) run on one thread:
// below it the fork and join cost more than the second core gains.
inline constexpr int kParallelMin = 1 << 15;

// The most blocks a loop with a serial pass between its blocks (the carries
// of additions, halving and the gather) cuts its work into: the size of
// the arrays those passes keep on the stack.
inline constexpr int kMaxBlocks = 64;

// How finely a loop's work is cut: partsPerThread ranges for each thread of
// the team, at most maxParts of them.
struct Grain {
    int partsPerThread;
    int maxParts;
};
// Work whose items cost unevenly or that threads the system does not run
// for a while would hold up: many small ranges, taken by whichever thread
// is free (split-step couples, rows of the bit reversal).
inline constexpr Grain kFineGrain{8, 1 << 30};
// Even work in a few ranges per thread (spreading digits, the blocks of a
// transform stage).
inline constexpr Grain kCoarseGrain{4, 1 << 30};
// The blocks of a loop with a carry pass between them.
inline constexpr Grain kCarryGrain{4, kMaxBlocks};

struct Exec {
    ThreadTeam* team = nullptr;
    KernelLevel level = KernelLevel::kScalar;

    // The threads of the team, 1 for none.
    int threads() const { return team ? team->size() : 1; }

    // The kernel table of the level (kernels/LevelKernels.h).
    const detail::LevelKernels& kernels() const { return KernelsOf(level); }

    // This Exec for a loop over size items: on one thread below kParallelMin.
    Exec For(int size) const { return size >= kParallelMin ? *this : Exec{nullptr, level}; }

    // Into how many ranges grain cuts a loop: 1 on one thread.
    int Parts(Grain grain) const {
        return team ? std::min(grain.partsPerThread * team->size(), grain.maxParts) : 1;
    }

    // body(i) for i in [0, count): on the team when there is one, else in
    // order. body must not start another loop of the team.
    template <class Body>
    void ForEach(int count, const Body& body) const {
        if (team) {
            team->ForEach(count, body);
        } else {
            for (int i = 0; i < count; ++i)
                body(i);
        }
    }

    // value into the count elements from p, in ranges on the team's threads
    // when there are enough of them.
    template <class T>
    void Fill(T* p, int count, T value) const {
        For(count).ForEachRange(count, kCoarseGrain,
                                [&](int lo, int hi) { std::fill(p + lo, p + hi, value); });
    }

    // The count elements from `from` to `to`, which must not overlap, in
    // ranges on the team's threads when there are enough of them.
    template <class T>
    void Copy(const T* from, int count, T* to) const {
        assert(to + count <= from || from + count <= to);
        For(count).ForEachRange(count, kCoarseGrain,
                                [&](int lo, int hi) { std::copy(from + lo, from + hi, to + lo); });
    }

    // Cuts [0, count) into Parts(grain) ranges [lo, hi) of nearly equal
    // length, in order, and calls body(lo, hi) for each (some may be empty
    // when count is small), shared among the team's threads.
    template <class Body>
    void ForEachRange(int count, Grain grain, const Body& body) const {
        assert(count >= 0);
        const int parts = Parts(grain);
        ForEach(parts, [&](int part) {
            body(static_cast<int>(int64_t{count} * part / parts),
                 static_cast<int>(int64_t{count} * (part + 1) / parts));
        });
    }
};

}  // namespace wexal
