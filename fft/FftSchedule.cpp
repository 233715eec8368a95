// The schedule of a transform: which stages run, in which order, over which
// ranges, cut into chunks that stay in cache and shared among the threads.
#include "fft/FftSchedule.h"

#include <algorithm>
#include <cassert>

namespace wexal::detail {
namespace {

// A set of a middle or final stage spans doubles i + m l; spans shorter than
// a vector run with the scalar kernels.
inline const FftKernelTable& KernelsFor(const Runner& run, int l) {
    return l % run.kernels->width == 0 ? *run.kernels : FftScalarKernels();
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
    const FftKernelTable& k = KernelsFor(run, l);
    const int parts = PartsPerBlock(run, 1, l);
    const int partLength = l / parts;
    run.exec.ForEach(parts, [&](int part) {
        k.finalSets(radix, conj, l, data, c, part * partLength, (part + 1) * partLength);
    });
}

void FinalStageT(const Runner& run, int radix, int l, double* data) {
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

// Runs the first stage and the middle stages of span below lEnd (those that
// run before the final stage) and returns the span of the stage that follows.
int RadixEightStages(const Runner& run, int nfft, int lEnd, double* data, const double* twiddles) {
    const int chunk = ChunkFor(run, nfft);
    const int lLocal = FirstSpanBeyond(chunk, lEnd);
    const int chunks = nfft / chunk;
    run.exec.ForEach(chunks, [&](int index) {
        const int lo = index * chunk;
        run.kernels->firstSets(data, twiddles, lo, lo + chunk);
        for (int l = 16; l < lLocal; l *= 8) {
            MiddleStageRange(run, l, data, twiddles, lo, lo + chunk);
        }
    });
    int l = lLocal;
    for (; l < lEnd; l *= 8) {
        MiddleStageParallel(run, nfft, l, data, twiddles);
    }
    return l;
}

// The transpose of RadixEightStages: the middle stages of span below lEnd
// from the longest span down, each set twiddled before its transposed
// kernel, then the transposed first stage; the short spans chunk by chunk.
void RadixEightStagesT(const Runner& run, int nfft, int lEnd, double* data,
                       const double* twiddles) {
    const int chunk = ChunkFor(run, nfft);
    const int lLocal = FirstSpanBeyond(chunk, lEnd);
    for (int l = lEnd / 8; l >= lLocal; l /= 8) {
        MiddleStageParallel<true>(run, nfft, l, data, twiddles);
    }
    const int chunks = nfft / chunk;
    run.exec.ForEach(chunks, [&](int index) {
        const int lo = index * chunk;
        for (int l = lLocal / 8; l >= 16; l /= 8) {
            MiddleStageRange<true>(run, l, data, twiddles, lo, lo + chunk);
        }
        run.kernels->firstSetsT(data, twiddles, lo, lo + chunk);
    });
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

}  // namespace

int RadixEightEnd(int nfft, bool last) {
    int lEnd = 16;
    // lEnd <= nfft / 8 rather than 8 lEnd <= nfft, which overflows an int from
    // nfft = 2^28 doubles on.
    while (last ? lEnd <= nfft / 8 : lEnd < nfft / 8) {
        lEnd *= 8;
    }
    return lEnd;
}

// The transpose of ForwardStages on natural-order data: the same spectrum,
// left in bit-reversed order, since the transform matrix is symmetric and
// the stages compute it times the bit reversal. With lowerHalfOnly the
// first stage reads only doubles 0 .. nfft/2 (nfft >= 64).
void ForwardStagesT(const Runner& run, int nfft, double* data, const double* twiddles,
                    bool lowerHalfOnly, const FftFill* fill) {
    const int lEnd = nfft >= 16 ? RadixEightEnd(nfft, true) : 2;
    if (lowerHalfOnly) {
        assert(nfft >= 64);
        // The first stage is the radix-4 or radix-2 one at span lEnd, or
        // the radix-8 one at span nfft/8, which the stages below then skip.
        const int l = nfft == lEnd ? nfft / 8 : lEnd;
        HalfStageT(run, nfft, l, data, twiddles[2], fill);
        RadixEightStagesT(run, nfft, nfft == lEnd ? lEnd / 8 : lEnd, data, twiddles);
        return;
    }
    if (nfft == 4 * lEnd) {
        FinalStageT(run, 4, lEnd, data);
    } else if (nfft == 2 * lEnd) {
        FinalStageT(run, 2, lEnd, data);
    }
    if (nfft >= 16) RadixEightStagesT(run, nfft, lEnd, data, twiddles);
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
void BackwardStages(const Runner& run, int nfft, double* data, const double* twiddles) {
    int l = 2;
    if (nfft > 16) {
        // The middle spans that run: 16, 128, ... while 8l < nfft.
        l = RadixEightStages(run, nfft, RadixEightEnd(nfft, false), data, twiddles);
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
