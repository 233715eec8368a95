// The bytes the engine's operations move over memory, counted for the
// benchmarks and the report of a run: a tally by kind of work that each
// operation adds to, from the lengths it works at, where the calling thread
// has one set.
//
// The rule, the same for every operation: a pass is one loop of an
// operation over an array (the digits of a number, the doubles of an
// FftArray), and it counts the bytes it reads from it and the bytes it
// writes to it. An in-place pass over an array of b bytes counts b read and
// b written; a pass that only reads it counts b read, one that only writes
// it (a zero fill, the elements of a spread) b written. Work done on data a
// pass holds in cache is no pass of its own: the values a transform's fill
// makes just before the stage that reads them, a chunk couple's rows between
// their forward and backward stages. A digit is 2 bytes, a double 8. The
// counts are of what the operations touch: for an array that fits in the
// cache (transforms of up to a chunk, 2^16 doubles) a pass seldom reaches
// memory; for the long ones every pass does.
//
// Each operation counts at its entry point, on the thread that calls it
// (the one that runs a team's fork-join loops), never inside those loops: a
// counter costs one test of a thread-local pointer per operation, and
// nothing when none is set.
#pragma once

#include <cstdint>

namespace wexal {

// The kinds of work the bytes are counted by.
enum class TrafficKind : uint8_t {
    kTransforms,  // the transforms' passes over FftArrays (bit reversals too)
    kProductMiddle,  // where a product's spectra meet: the split step, or the
                     // fused middle (rows, split step, rows) chunk couple by couple
    kSpreads,        // digits into FftArrays (their digits read, elements written)
    kGathers,        // coefficients into digits (the FftArray read, digits written)
    kAdditions,      // additions and subtractions, with their compares and moves
    kScalars,        // halving, multiplying and dividing by an integer
    kCopies,         // copies of numbers and arrays, zero fills, roundings
    kResiduals,      // a residual's work on its circle besides its gather
    kChecks,         // checked products' own passes: their checks, parts and joins
    kCount
};
inline constexpr int kTrafficKinds = int(TrafficKind::kCount);

// Short names of the kinds, for tables and benchmark counters.
inline const char* TrafficKindName(TrafficKind kind) {
    static constexpr const char* kNames[kTrafficKinds] = {
        "transforms", "middle", "spreads",   "gathers", "additions",
        "scalars",    "copies", "residuals", "checks"};
    return kNames[int(kind)];
}

struct MemoryTraffic {
    int64_t read[kTrafficKinds] = {};
    int64_t written[kTrafficKinds] = {};

    int64_t Bytes(TrafficKind kind) const { return read[int(kind)] + written[int(kind)]; }
    int64_t Total() const {
        int64_t sum = 0;
        for (int k = 0; k < kTrafficKinds; ++k)
            sum += read[k] + written[k];
        return sum;
    }
    // The products' arrays: the transforms and the middles.
    int64_t ProductBytes() const {
        return Bytes(TrafficKind::kTransforms) + Bytes(TrafficKind::kProductMiddle);
    }
    // The tally from `before` on.
    MemoryTraffic Since(const MemoryTraffic& before) const {
        MemoryTraffic d;
        for (int k = 0; k < kTrafficKinds; ++k) {
            d.read[k] = read[k] - before.read[k];
            d.written[k] = written[k] - before.written[k];
        }
        return d;
    }
};

namespace detail {
// The tally of the calling thread's operations (none: not counted).
inline thread_local MemoryTraffic* tCountedTraffic = nullptr;
}  // namespace detail

// Adds a pass's bytes read and written to the calling thread's tally, if
// it has one.
inline void CountTraffic(TrafficKind kind, int64_t read, int64_t written) {
    if (MemoryTraffic* t = detail::tCountedTraffic) {
        t->read[int(kind)] += read;
        t->written[int(kind)] += written;
    }
}

// While it lives, the operations the constructing thread calls add to
// traffic (nullptr: to none); the tally set before is restored after it.
class CountedTraffic {
  public:
    explicit CountedTraffic(MemoryTraffic* traffic) : kept_(detail::tCountedTraffic) {
        detail::tCountedTraffic = traffic;
    }
    ~CountedTraffic() { detail::tCountedTraffic = kept_; }
    CountedTraffic(const CountedTraffic&) = delete;
    CountedTraffic& operator=(const CountedTraffic&) = delete;

  private:
    MemoryTraffic* kept_;
};

}  // namespace wexal
