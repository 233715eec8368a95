// The schedule of a transform: which stages run, in which order, over which
// ranges, cut into chunks that stay in cache and shared among the threads.
#include "fft/FftSchedule.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace wexal::detail {
namespace {

// A pass of a transform over its nfft doubles, in place: each read and
// written once (MemoryTraffic.h), or with only the lower half read.
inline void CountPass(int nfft, int64_t readDoubles = -1) {
    const int64_t bytes = int64_t{8} * nfft;
    CountTraffic(TrafficKind::kTransforms, readDoubles < 0 ? bytes : 8 * readDoubles, bytes);
}

// A set of a middle or final stage spans doubles i + m l; spans shorter than
// a vector run with the scalar kernels.
inline const FftKernelTable& KernelsFor(const Runner& run, int l) {
    return l % run.kernels->width == 0 ? *run.kernels : ScalarLevelKernels().fft;
}

// The plain or the transposed middle-stage kernel of a kernel table.
template <bool kT>
inline auto MiddleSetsOf(const FftKernelTable& k) {
    return kT ? k.middleSetsT : k.middleSets;
}

// A middle stage of span l over the blocks (8l doubles each) in [lo, hi).
template <bool kT = false>
void MiddleStageRange(const Runner& run, int l, double* data, const double* twiddles, int lo,
                      int hi) {
    const auto sets = MiddleSetsOf<kT>(KernelsFor(run, l));
    for (int base = lo; base < hi; base += 8 * l) {
        sets(l, data + base, twiddles, base / (8 * l), 0, l);
    }
}

// Into how many parts of sets to cut each of blocks blocks of span l, so that
// every thread gets a few parts while each part stays a whole number of vectors.
int PartsPerBlock(const Runner& run, int blocks, int l) {
    int parts = 1;
    while (blocks * parts < run.exec.Parts(kCoarseGrain) && l / parts >= 256) {
        parts *= 2;
    }
    return parts;
}

// A middle stage of span l over the whole array, its blocks or parts of them
// shared out among the threads.
template <bool kT = false>
void MiddleStageParallel(const Runner& run, int nfft, int l, double* data, const double* twiddles) {
    CountPass(nfft);
    const auto sets = MiddleSetsOf<kT>(KernelsFor(run, l));
    const int blocks = nfft / (8 * l);
    const int parts = PartsPerBlock(run, blocks, l);
    const int partLength = l / parts;
    const int units = blocks * parts;
    run.exec.ForEach(units, [&](int unit) {
        const int g = unit / parts;
        const int i0 = (unit % parts) * partLength;
        sets(l, data + 8 * l * g, twiddles, g, i0, i0 + partLength);
    });
}

void FinalStage(const Runner& run, int radix, bool conj, int l, double* data, double c) {
    CountPass(radix * l);
    const FftKernelTable& k = KernelsFor(run, l);
    const int parts = PartsPerBlock(run, 1, l);
    const int partLength = l / parts;
    run.exec.ForEach(parts, [&](int part) {
        k.finalSets(radix, conj, l, data, c, part * partLength, (part + 1) * partLength);
    });
}

void FinalStageT(const Runner& run, int radix, int l, double* data) {
    CountPass(radix * l);
    const FftKernelTable& k = KernelsFor(run, l);
    const int parts = PartsPerBlock(run, 1, l);
    const int partLength = l / parts;
    run.exec.ForEach(parts, [&](int part) {
        k.finalSetsT(radix, l, data, part * partLength, (part + 1) * partLength);
    });
}

// Every block of a stage depends only on the block of 8 sub-blocks of the
// stage before it that it covers, so the stages whose blocks fit in a chunk
// of kChunk doubles can run chunk by chunk while the chunk stays in cache,
// instead of one pass over the whole array per stage. The arithmetic of
// every set is unchanged, and so is the result, bit for bit. Chunks are
// independent of each other, so the threads share them out. A chunk of
// 2^16 doubles (512 KiB, within a core's second-level cache) takes the
// stages up to span 8192, one pass over memory fewer than 2^15 would.
constexpr int kChunk = 1 << 16;

// The chunk of a transform of nfft doubles: kChunk, or on a team a shorter one
// when the transform would otherwise have fewer than two chunks for each
// thread, at 2^17 doubles and below with two threads, where one chunk held
// most of the work. The stages that a shorter chunk no longer holds run
// over the whole array, which at those lengths is in cache anyway.
constexpr int kLeastChunk = 1 << 12;

int ChunkFor(const Runner& run, int nfft) {
    if (run.chunk > 0) return run.chunk < nfft ? run.chunk : nfft;
    int chunk = nfft < kChunk ? nfft : kChunk;
    if (run.exec.team) {
        while (nfft / chunk < 2 * run.exec.threads() && chunk > kLeastChunk) {
            chunk /= 2;
        }
    }
    return chunk;
}

// The first span (lEnd at most) whose blocks are larger than a chunk: the
// stages of shorter span run chunk by chunk.
int FirstSpanBeyond(int chunk, int lEnd) {
    int l = 16;
    while (l < lEnd && 8 * l <= chunk) {
        l *= 8;
    }
    return l;
}

}  // namespace

// The first stage and the middle stages of span below lLocal of one chunk.
void RowChunk(const Runner& run, const RowShape& rows, double* data, const double* twiddles,
              int index) {
    const int lo = index * rows.chunk;
    run.kernels->firstSets(data, twiddles, lo, lo + rows.chunk);
    for (int l = 16; l < rows.lLocal; l *= 8) {
        MiddleStageRange(run, l, data, twiddles, lo, lo + rows.chunk);
    }
}

// The transpose of RowChunk: the middle stages of span below lLocal from
// the longest down, then the transposed first stage.
void RowChunkT(const Runner& run, const RowShape& rows, double* data, const double* twiddles,
               int index) {
    const int lo = index * rows.chunk;
    for (int l = rows.lLocal / 8; l >= 16; l /= 8) {
        MiddleStageRange<true>(run, l, data, twiddles, lo, lo + rows.chunk);
    }
    run.kernels->firstSetsT(data, twiddles, lo, lo + rows.chunk);
}

namespace {

// The rows of the transform chunk by chunk, each in cache (RowChunk).
void RowPass(const Runner& run, int nfft, int chunk, int lLocal, double* data,
             const double* twiddles) {
    CountPass(nfft);
    const RowShape rows{chunk, lLocal};
    run.exec.ForEach(nfft / chunk,
                     [&](int index) { RowChunk(run, rows, data, twiddles, index); });
}

// The transpose of RowPass (RowChunkT).
void RowPassT(const Runner& run, int nfft, int chunk, int lLocal, double* data,
              const double* twiddles) {
    CountPass(nfft);
    const RowShape rows{chunk, lLocal};
    run.exec.ForEach(nfft / chunk,
                     [&](int index) { RowChunkT(run, rows, data, twiddles, index); });
}

// Runs the first stage and the middle stages of span below lEnd (those that
// run before the final stage) and returns the span of the stage that follows;
// without rows, all but the row pass (left to the caller).
int RadixEightStages(const Runner& run, int nfft, int lEnd, double* data, const double* twiddles,
                     bool rows = true) {
    const int chunk = ChunkFor(run, nfft);
    const int lLocal = FirstSpanBeyond(chunk, lEnd);
    if (rows) RowPass(run, nfft, chunk, lLocal, data, twiddles);
    int l = lLocal;
    for (; l < lEnd; l *= 8) {
        MiddleStageParallel(run, nfft, l, data, twiddles);
    }
    return l;
}

// The transpose of RadixEightStages: the middle stages of span below lEnd
// from the longest span down, each set twiddled before its transposed
// kernel, then the transposed first stage; the short spans chunk by chunk
// (without rows, left to the caller).
void RadixEightStagesT(const Runner& run, int nfft, int lEnd, double* data,
                       const double* twiddles, bool rows = true) {
    const int chunk = ChunkFor(run, nfft);
    const int lLocal = FirstSpanBeyond(chunk, lEnd);
    for (int l = lEnd / 8; l >= lLocal; l /= 8) {
        MiddleStageParallel<true>(run, nfft, l, data, twiddles);
    }
    if (rows) RowPassT(run, nfft, chunk, lLocal, data, twiddles);
}

// The first stage of a forward transform that leaves bit-reversed order, on
// nfft doubles of which only 0 .. nfft/2 are read, the rest taken as zero: the one
// block of radix nfft/l at span l, each set's upper half zero but for the real
// value x at nfft/2, which set 0 takes afterwards, adding it to the first half
// of its outputs and subtracting it from the second (the 8-, 4- and 2-point
// kernels give every output value 0 plus or minus value radix/2). With a
// fill, the values each run of kFillSets sets reads are made just before.
constexpr int kFillSets = 1 << 11;

void HalfStageT(const Runner& run, int nfft, int l, double* data, double c, const FftFill* fill) {
    const int radix = nfft / l;
    // The lower half is read, unless the fill makes it just before.
    CountPass(nfft, fill ? 0 : nfft / 2);
    if (fill) {
        int link = -1;
        fill->fill(fill->context, data, nfft / 2, nfft / 2 + 1, link);
    }
    const double x = data[nfft / 2];
    const FftKernelTable& k = KernelsFor(run, l);
    const int parts = PartsPerBlock(run, 1, l);
    const int partLength = l / parts;
    run.exec.ForEach(parts, [&](int part) {
        // From the last sets of the part down, each value range of a set
        // right below the one filled before it.
        int link[4] = {-1, -1, -1, -1};
        const int start = part * partLength;
        for (int to = (part + 1) * partLength; to > start; to -= kFillSets) {
            const int i = std::max(to - kFillSets, start);
            if (fill) {
                for (int m = 0; m < radix / 2; ++m) {
                    fill->fill(fill->context, data, i + m * l, to + m * l, link[m]);
                }
            }
            k.halfSetsT(radix, l, data, c, i, to);
        }
    });
    for (int m = 0; m < radix; ++m) {
        data[m * l] += m < radix / 2 ? x : -x;
    }
}

// The two-pass form of a transform longer than a chunk (Bailey's four-step
// decomposition). The stages of span lLocal and longer mix only values whose
// positions agree modulo lLocal: regard the data as a matrix of
// height = nfft / lLocal rows of lLocal doubles,
//
//            column r ...              row k: doubles k lLocal .. k lLocal + lLocal - 1
//   row 0   [ . . . . | # # | . . . ]  (a chunk of the row pass, in cache)
//   row 1   [ . . . . | # # | . . . ]
//    ...               ^^^^^ a block of width adjacent columns
//
// so those stages are transforms down the columns and the others (the
// chunk stages) transforms along the rows, whose block twiddles carry the
// four-step's twiddle factors. A block of adjacent columns (whole cache
// lines of every row) is copied into contiguous scratch, since rows a power
// of two apart would share a handful of cache sets, runs all its column
// stages there and goes back: one pass over memory for all the long spans,
// one for the rows. In the scratch the block is a transform of its own, a
// stage of span l becoming one of span l / lLocal * width over the same
// blocks g with the same twiddles, so every set computes exactly what it
// computes in place, bit for bit.
//
// The scratch is on the stack of the thread that runs the block: kColumnDoubles
// doubles (512 KiB, within a core's second-level cache). Its blocks are at
// least kLeastColumnWidth columns wide, one cache line of every row, which
// holds up to 8192 rows (nfft = 2^29 with rows of 2^16 doubles); longer
// transforms run their long stages one pass each. Where they fit, blocks
// are kNarrowColumnLimit columns or more (two cache lines a row), as the
// shorter transforms have always taken them.
constexpr int kColumnDoubles = 1 << 16;
constexpr int kLeastColumnWidth = 8;
constexpr int kNarrowColumnLimit = 16;

// Whether the long stages of a transform of rows of lLocal doubles fit the
// column scratch.
bool ColumnsFit(int nfft, int lLocal) {
    return lLocal >= kLeastColumnWidth &&
           int64_t{nfft / lLocal} * kLeastColumnWidth <= kColumnDoubles;
}

// A block's scratch takes at most a kScratchShare-th of the transform's
// data (or its least width), so that the team's scratch, on the stacks of
// its threads, adds little to a run's memory: 4 KiB a thread at 2^18
// doubles, 256 KiB at 2^24.
constexpr int kScratchShare = 512;

// The columns of a block: as many as the scratch holds, and fewer while the
// team would get fewer than a few blocks per thread.
int ColumnWidth(const Runner& run, int nfft, int lLocal) {
    if (run.columnWidth > 0) return run.columnWidth;
    const int64_t height = nfft / lLocal;
    const int least = height * kNarrowColumnLimit <= kColumnDoubles && lLocal >= kNarrowColumnLimit
                          ? kNarrowColumnLimit
                          : kLeastColumnWidth;
    const int64_t room = std::min<int64_t>(
        kColumnDoubles, std::max<int64_t>(nfft / kScratchShare, height * least));
    int width = least;
    while (2 * width <= lLocal && height * 2 * width <= room) {
        width *= 2;
    }
    while (width > least && lLocal / width < run.exec.Parts(kCoarseGrain)) {
        width /= 2;
    }
    return width;
}

// Rows ahead that a block's copy asks the memory for.
constexpr int kPrefetchRows = 8;

// A block of width columns from r0 of a matrix of rows of lLocal doubles, and
// its scratch: value (k, r0 + c) at scratch[k width + c].
struct ColumnBlock {
    double* data;
    double* scratch;
    int lLocal;
    int width;
    int r0;

    // The span in the scratch of a stage of span l (a multiple of lLocal).
    int Span(int l) const { return l / lLocal * width; }
    // Rows 0 .. rows - 1 into the scratch.
    void Load(int rows) const {
        for (int k = 0; k < rows; ++k) {
            const double* from = data + int64_t{k} * lLocal + r0;
            if (k + kPrefetchRows < rows) {
                const double* ahead = from + int64_t{kPrefetchRows} * lLocal;
                for (int c = 0; c < width; c += 8)
                    __builtin_prefetch(ahead + c, 0);
            }
            std::memcpy(scratch + int64_t{k} * width, from, sizeof(double) * size_t(width));
        }
    }
    // Rows 0 .. rows - 1 made by fill straight into the scratch, each piece
    // on its own (without a link), as fill made them in place.
    void Fill(int rows, const FftFill& fill) const {
        for (int k = 0; k < rows; ++k) {
            const int at = k * lLocal + r0;
            if (fill.prefetch && k + kPrefetchRows < rows) {
                const int ahead = at + kPrefetchRows * lLocal;
                fill.prefetch(fill.context, ahead, ahead + width);
            }
            // The pointer that places double `at` at the row's start in the scratch.
            double* const to = scratch + (int64_t{k} * width - at);
            int link = -1;
            fill.fill(fill.context, to, at, at + width, link);
        }
    }
    // Rows first .. rows - 1 back from the scratch (Store), with stores that
    // bypass the caches where the rows are 16-byte aligned (StoreAround): for
    // rows the pass never read, which the caches do not hold, so that they
    // are not read from memory only to be overwritten.
    void StoreAround(int first, int rows) const {
        if (first >= rows) return;
        if (reinterpret_cast<uintptr_t>(data + r0) % 16 != 0 || lLocal % 2 != 0) {
            Store(first, rows);
            return;
        }
        for (int k = first; k < rows; ++k) {
            double* to = data + int64_t{k} * lLocal + r0;
            const double* from = scratch + int64_t{k} * width;
            for (int c = 0; c < width; c += 2)
                _mm_stream_pd(to + c, _mm_load_pd(from + c));
        }
        _mm_sfence();
    }
    void Store(int first, int rows) const {
        for (int k = first; k < rows; ++k) {
            std::memcpy(data + int64_t{k} * lLocal + r0, scratch + int64_t{k} * width,
                        sizeof(double) * size_t(width));
        }
    }
};

// body(block) for every block of adjacent columns, the blocks taken one at a
// time by whichever thread is free (a thread the system holds back delays
// the pass by one block at most), each with its scratch on its thread's stack.
template <class Body>
void ForEachColumnBlock(const Runner& run, int nfft, int lLocal, double* data, Body body) {
    const int width = ColumnWidth(run, nfft, lLocal);
    assert(width % kLeastColumnWidth == 0 && lLocal % width == 0 &&
           int64_t{nfft / lLocal} * width <= kColumnDoubles);
    run.exec.ForEach(lLocal / width, [&](int index) {
        alignas(64) double scratch[kColumnDoubles];
        body(ColumnBlock{data, scratch, lLocal, width, index * width});
    });
}

// The middle stage of span l of a column block, in its scratch.
template <bool kT>
void ColumnMiddleStage(const Runner& run, int nfft, int l, const ColumnBlock& b,
                       const double* twiddles) {
    const int span = b.Span(l);
    const auto sets = MiddleSetsOf<kT>(KernelsFor(run, span));
    for (int g = 0; g < nfft / (8 * l); ++g) {
        sets(span, b.scratch + int64_t{8} * span * g, twiddles, g, 0, span);
    }
}

// The column pass of a forward transform on bit-reversed data (and of the
// backward one, storing conjugates): the middle stages of span lLocal up to
// below lEnd, then the final stage at the span that follows.
void ColumnPass(const Runner& run, int nfft, int lLocal, int lEnd, bool conj, double* data,
                const double* twiddles) {
    int lFinal = lLocal;
    while (lFinal < lEnd)
        lFinal *= 8;
    const int radix = nfft / lFinal;
    CountPass(nfft);
    ForEachColumnBlock(run, nfft, lLocal, data, [&](const ColumnBlock& b) {
        b.Load(nfft / lLocal);
        for (int l = lLocal; l < lEnd; l *= 8) {
            ColumnMiddleStage<false>(run, nfft, l, b, twiddles);
        }
        if (radix > 1) {
            const int span = b.Span(lFinal);
            KernelsFor(run, span).finalSets(radix, conj, span, b.scratch, twiddles[2], 0, span);
        }
        b.Store(0, nfft / lLocal);
    });
}

// Whether fill makes the lower half of a transform of nfft doubles in pieces
// apart at no more cost than in linked ranges (FftFill::piecewise), asked
// of ranges on the team.
bool PiecewiseFill(const Runner& run, int nfft, const FftFill& fill) {
    if (!fill.piecewise) return false;
    std::atomic<int> refused{0};
    run.exec.ForEachRange(nfft / 2, kCoarseGrain, [&](int lo, int hi) {
        if (refused.load(std::memory_order_relaxed) == 0 && !fill.piecewise(fill.context, lo, hi))
            refused.store(1, std::memory_order_relaxed);
    });
    return refused.load() == 0;
}

// The column pass of a forward transform that leaves bit-reversed order: the
// top stage (radix nfft / lTop at span lTop: the half stage when lowerHalfOnly,
// its half made by fill first when there is one; otherwise the transposed final stage of
// radix 4 or 2; none for lTop = 0), then the middle stages from span
// lEnd / 8 down to lLocal.
void ColumnPassT(const Runner& run, int nfft, int lLocal, int lTop, int lEnd, bool lowerHalfOnly,
                 const FftFill* fill, double* data, const double* twiddles) {
    const int height = nfft / lLocal;
    const int radix = lTop > 0 ? nfft / lTop : 1;
    // The real value at nfft/2 that the half stage's set 0 adds in (as
    // HalfStageT does), read before any block's top stage overwrites it.
    // A fill makes the lower half first, in ranges on the team, each from
    // its top down with the links passed on: the pieces of a block's rows
    // lie apart, and a fill that cannot pass its link on may read through
    // the rest of the data for each piece (a run of digits that pass a
    // carry on), where these ranges read it once each. Where the fill says
    // pieces cost it no more than that, each block makes its own as it
    // loads them instead, and the lower half is never written before the pass.
    const bool pieces = lowerHalfOnly && fill && PiecewiseFill(run, nfft, *fill);
    double x = 0;
    // The pass reads what it does not make (all, the lower half, or none
    // where its blocks make their pieces) and writes every double; a fill
    // that runs first writes the lower half in a pass of its own (its
    // digits are counted where the spread was left to it).
    CountPass(nfft, !lowerHalfOnly ? nfft : pieces ? 0 : nfft / 2);
    if (fill && !pieces) CountTraffic(TrafficKind::kSpreads, 0, int64_t{4} * nfft);
    // The test for pieces reads the lower half's digits (a spread's, 2 bytes
    // each; counted whole, also where it stops at a refusal).
    if (lowerHalfOnly && fill && fill->piecewise) CountTraffic(TrafficKind::kSpreads, nfft, 0);
    if (lowerHalfOnly) {
        if (fill) {
            int link = -1;
            fill->fill(fill->context, data, nfft / 2, nfft / 2 + 1, link);
        }
        if (fill && !pieces) {
            run.exec.ForEachRange(nfft / 2, kCoarseGrain, [&](int lo, int hi) {
                int below = -1;
                for (int to = hi; to > lo; to -= kFillSets) {
                    fill->fill(fill->context, data, std::max(to - kFillSets, lo), to, below);
                }
            });
        }
        x = data[nfft / 2];
    }
    ForEachColumnBlock(run, nfft, lLocal, data, [&](const ColumnBlock& b) {
        const int rows = lowerHalfOnly ? height / 2 : height;
        if (pieces) {
            b.Fill(rows, *fill);
        } else {
            b.Load(rows);
        }
        if (radix > 1) {
            const int span = b.Span(lTop);
            const FftKernelTable& k = KernelsFor(run, span);
            if (lowerHalfOnly) {
                k.halfSetsT(radix, span, b.scratch, twiddles[2], 0, span);
                if (b.r0 == 0) {
                    for (int m = 0; m < radix; ++m)
                        b.scratch[m * span] += m < radix / 2 ? x : -x;
                }
            } else {
                k.finalSetsT(radix, span, b.scratch, 0, span);
            }
        }
        for (int l = lEnd / 8; l >= lLocal; l /= 8) {
            ColumnMiddleStage<true>(run, nfft, l, b, twiddles);
        }
        // The rows it loaded are in cache; those it made are not.
        const int loaded = pieces ? 0 : rows;
        b.Store(0, loaded);
        b.StoreAround(loaded, height);
    });
}

// Whether a transform of nfft >= 16 doubles whose radix-8 stages end below
// lEnd runs in two passes: rows of lLocal doubles, set here, and columns.
bool TwoPasses(const Runner& run, int nfft, int lEnd, int& chunk, int& lLocal) {
    chunk = ChunkFor(run, nfft);
    lLocal = FirstSpanBeyond(chunk, lEnd);
    return nfft > chunk && run.columnWidth >= 0 && ColumnsFit(nfft, lLocal);
}

}  // namespace

int PassesOverMemory(const Runner& run, int nfft) {
    if (nfft < 16) return 1;
    const int lEnd = RadixEightEnd(nfft, true);
    int chunk = 0;
    int lLocal = 0;
    if (TwoPasses(run, nfft, lEnd, chunk, lLocal)) return 2;
    if (nfft <= chunk) return 1;
    // The row pass, then each long stage: the middle ones and the final or top one.
    int passes = 1;
    for (int l = lLocal; l < lEnd; l *= 8)
        ++passes;
    return nfft == lEnd ? passes : passes + 1;
}

int RadixEightEnd(int nfft, bool last) {
    int lEnd = 16;
    // lEnd <= nfft / 8 rather than 8 lEnd <= nfft, which overflows an int from
    // nfft = 2^28 doubles on.
    while (last ? lEnd <= nfft / 8 : lEnd < nfft / 8) {
        lEnd *= 8;
    }
    return lEnd;
}

// The spans of the stages of a forward transform that leaves bit-reversed
// order: the top stage (0: none) and the span below which the middle stages
// run. With lowerHalfOnly the top stage is the radix-4 or radix-2 one at
// span lEnd, or the radix-8 one at span nfft/8, which the middle stages
// then skip.
struct ForwardSpans {
    int lEnd;
    int lTop;
    int lStages;
};

ForwardSpans ForwardSpansOf(int nfft, bool lowerHalfOnly) {
    const int lEnd = nfft >= 16 ? RadixEightEnd(nfft, true) : 2;
    ForwardSpans s{lEnd, 0, lEnd};
    if (nfft < 16) return s;
    if (lowerHalfOnly) {
        s.lTop = nfft == lEnd ? nfft / 8 : lEnd;
        s.lStages = nfft == lEnd ? lEnd / 8 : lEnd;
    } else if (nfft == 4 * lEnd || nfft == 2 * lEnd) {
        s.lTop = lEnd;
    }
    return s;
}

RowShape ForwardRows(const Runner& run, int nfft, bool lowerHalfOnly) {
    assert(nfft >= 16);
    const int chunk = ChunkFor(run, nfft);
    return {chunk, FirstSpanBeyond(chunk, ForwardSpansOf(nfft, lowerHalfOnly).lStages)};
}

RowShape BackwardRows(const Runner& run, int nfft) {
    assert(nfft > 16);
    const int chunk = ChunkFor(run, nfft);
    return {chunk, FirstSpanBeyond(chunk, RadixEightEnd(nfft, false))};
}

// The transpose of ForwardStages on natural-order data: the same spectrum,
// left in bit-reversed order, since the transform matrix is symmetric and
// the stages compute it times the bit reversal. With lowerHalfOnly the
// first stage reads only doubles 0 .. nfft/2 (nfft >= 64). The row pass
// comes last in every schedule.
void ForwardStagesT(const Runner& run, int nfft, double* data, const double* twiddles,
                    bool lowerHalfOnly, const FftFill* fill, bool rows) {
    const ForwardSpans s = ForwardSpansOf(nfft, lowerHalfOnly);
    const int lEnd = s.lEnd;
    if (lowerHalfOnly) assert(nfft >= 64);
    assert(rows || nfft >= 16);
    if (nfft >= 16) {
        int chunk = 0;
        int lLocal = 0;
        if (TwoPasses(run, nfft, s.lStages, chunk, lLocal)) {
            ColumnPassT(run, nfft, lLocal, s.lTop, s.lStages, lowerHalfOnly, fill, data,
                        twiddles);
            if (rows) RowPassT(run, nfft, chunk, lLocal, data, twiddles);
            return;
        }
        if (lowerHalfOnly) {
            HalfStageT(run, nfft, s.lTop, data, twiddles[2], fill);
            RadixEightStagesT(run, nfft, s.lStages, data, twiddles, rows);
            return;
        }
    }
    if (nfft == 4 * lEnd) {
        FinalStageT(run, 4, lEnd, data);
    } else if (nfft == 2 * lEnd) {
        FinalStageT(run, 2, lEnd, data);
    }
    if (nfft >= 16) RadixEightStagesT(run, nfft, lEnd, data, twiddles, rows);
}

// Radix-8 stages of growing span (every span l with 8l <= nfft), then one
// radix-4 or radix-2 stage for the factor of the length that is left.
// After the bit reversal, set g of the first stage holds z_{a + jN/8}, j = 0..7
// in bit-reversed order, with a = rev(g) over log2(N/8) bits. Its 8-point DFT
// times w^{ak} (w = e^{2 pi i/N}; the table stores w^a in twiddle pair g) leaves at
// position k of every set the input of an N/8-point transform over a, again in
// bit-reversed order: the middle stages repeat the same step on those, and
// the final radix-4 or radix-2 stage, twiddle-free, completes the spectrum in
// natural order.
void ForwardStages(const Runner& run, int nfft, double* data, const double* twiddles) {
    int l = 2;
    int chunk = 0;
    int lLocal = 0;
    if (nfft >= 16 && TwoPasses(run, nfft, RadixEightEnd(nfft, true), chunk, lLocal)) {
        RowPass(run, nfft, chunk, lLocal, data, twiddles);
        ColumnPass(run, nfft, lLocal, RadixEightEnd(nfft, true), false, data, twiddles);
        return;
    }
    if (nfft >= 16) {
        // The spans that run: 16, 128, ... while 8l <= nfft.
        l = RadixEightStages(run, nfft, RadixEightEnd(nfft, true), data, twiddles);
    }
    if (nfft == 4 * l) {
        FinalStage(run, 4, false, l, data, 0);
    } else if (nfft == 2 * l) {
        FinalStage(run, 2, false, l, data, 0);
    }
}

// The forward stages on conjugated input, with the last radix-8 step left to
// a conjugating final stage, so that conj(DFT+(conj z)) = DFT-(z) comes out
// without a pass of its own.
void BackwardStages(const Runner& run, int nfft, double* data, const double* twiddles,
                    bool rows) {
    assert(rows || nfft > 16);
    int l = 2;
    int chunk = 0;
    int lLocal = 0;
    if (nfft > 16 && TwoPasses(run, nfft, RadixEightEnd(nfft, false), chunk, lLocal)) {
        if (rows) RowPass(run, nfft, chunk, lLocal, data, twiddles);
        ColumnPass(run, nfft, lLocal, RadixEightEnd(nfft, false), true, data, twiddles);
        return;
    }
    if (nfft > 16) {
        // The middle spans that run: 16, 128, ... while 8l < nfft.
        l = RadixEightStages(run, nfft, RadixEightEnd(nfft, false), data, twiddles, rows);
    }
    if (nfft > 4 * l) {
        FinalStage(run, 8, true, l, data, twiddles[2]);
    } else if (nfft == 4 * l) {
        FinalStage(run, 4, true, l, data, 0);
    } else {
        FinalStage(run, 2, true, l, data, 0);
    }
}

}  // namespace wexal::detail
