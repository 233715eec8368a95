// The FFT engine: in-place complex transforms of power-of-two length and the
// tables they and the split-step kernels read.
//
// The tables live in an FftTables (FftTables.h) over storage the caller
// owns; the transforms grow them on need, and they are all the state there
// is. A complex value is two adjacent doubles, real part first. Nothing
// here allocates or prints.
//
// Names of lengths, the same in every folder (bignum/bignum.h states them
// too): nfft is a transform's length in doubles, so nfft/2 complex values;
// N is the count of those complex values, nfft/2 (e^{2 pi i jk/N}); len is
// a number's length in radix digits (bignum). A length of anything else is
// named for what it counts (length for a table's doubles, count, places);
// n names no length.
#pragma once

#include <cstdint>

#include "exec/Exec.h"
#include "fft/FftTables.h"

namespace wexal {

// Whether x is a power of two (1 included).
inline constexpr bool IsPowerOfTwo(int x) {
    return x > 0 && (x & (x - 1)) == 0;
}

// Moves complex value q of nfft doubles (nfft/2 values) to position rev(q), the
// bit reversal of q; uses 2^floor((log2(nfft)-1)/2) scratch words
// (FftTables::BitReverseScratch).
void FftBitReverse(int nfft, int32_t* scratch, double* data, ThreadTeam* team = nullptr);
// FftBitReverse that also conjugates every value.
void FftBitReverseConj(int nfft, int32_t* scratch, double* data, ThreadTeam* team = nullptr);

// Builds the twiddle table of length doubles at table for transforms of
// nfft = 4 * length: pairs (w_g, w_g^2) in bit-reversed order (FftTables
// keeps it). Uses the bit-reversal scratch of 4 * length doubles.
void FftMakeTwiddles(int length, double* table, int32_t* scratch);
// The steps of the twiddles beyond the low table (FftTables): count of
// them, four doubles each, at steps; step k gives the pairs g with
// g / FftTables::kTwiddleLowPairs = k.
void FftMakeTwiddleSteps(int count, double* steps);
// Builds the split-step cosine table of length doubles at table: element 0
// cos(pi/4), element j 0.5 cos(j pi / (2 length)); nothing for length <= 1.
void FftMakeCosineTable(int length, double* table);
// Builds the split table of transforms that leave bit-reversed order, for
// nfft up to 4 * length, at table: length/2 complex values, entry i =
// e^{2 pi i rev(i) / length}, rev over log2(length/2) bits. Uses the
// bit-reversal scratch of length doubles.
void FftMakeSplitTable(int length, double* table, int32_t* scratch);
// The steps of the split table beyond its low part: count of them, two
// doubles each; step k gives the roots i with i / FftTables::kSplitLowRoots = k.
void FftMakeSplitSteps(int count, double* steps);
// The steps of the cosine table of length doubles beyond its low part
// (length > FftTables::kCosineLowLength): length / kCosineLowLength of
// them, two doubles each.
void FftMakeCosineSteps(int length, double* steps);

// The tables of a transform together with the way to run it: the thread
// team of its fork-join loops (none: one thread) and the kernel level. The
// tables and the team belong to the caller; copying the struct copies only
// pointers.
struct FftWorkspace {
    FftTables* tables = nullptr;
    ThreadTeam* team = nullptr;
    KernelLevel kernel = KernelLevel::kScalar;
    // Test knobs: the chunk of the row passes and the columns of a block of
    // the column pass, in doubles (0: the schedule's choice), to cut the
    // transforms into rows and columns of other shapes; and whether a
    // product runs its split step with the row passes, chunk couple by chunk
    // couple (FftRowPasses), or as a pass of its own.
    int chunk = 0;
    int columnWidth = 0;
    bool fuseProducts = true;
    // Where set, every product adds to it the doubles its passes over memory
    // move: each pass over one of its FftArrays counts nfft (bignum's
    // ProductPasses), for benchmarks.
    int64_t* passDoubles = nullptr;
    Exec exec() const { return Exec{team, kernel}; }
};

// Unscaled in-place DFT of nfft/2 complex values: forward (direction >= 0) with
// e^{+2 pi i jk/N}, backward with e^{-2 pi i jk/N}; grows the twiddle table on
// need. Note that "forward" here is the opposite sign of FFTW's
// FFTW_FORWARD (e^{-2 pi i jk/N}); the products need only that the two
// directions be inverse to each other up to the factor N.
// It runs with the threads and kernel level of ws; for every kernel level
// and thread count the spectrum differs from the one-thread scalar one, the
// reference, only by rounding.
void FftComplex(int nfft, int direction, double* data, const FftWorkspace& ws);

// Transforms that never permute, for products. The forward one takes nfft/2
// complex values in natural order and leaves the spectrum of FftComplex's
// forward direction in bit-reversed order (value q at position rev(q) over
// log2(nfft/2) bits). The backward one takes the conjugate of such a
// spectrum, in bit-reversed order, and leaves FftComplex's backward
// transform of the spectrum in natural order. Pointwise work between them
// runs in bit-reversed order. nfft >= 16. With lowerHalfOnly the forward
// transform reads only doubles 0 .. nfft/2 and takes the others as zero,
// whatever they hold, as a product's operand needs (nfft >= 64); with a
// fill as well, it has fill make those doubles: each part just before it
// reads them, while they are in cache, or, in two passes, all of them
// before the first pass (or each piece of a column block as the first
// pass loads it, where the fill says pieces cost it no more).
struct FftFill {
    // Writes doubles [lo, hi) of data; called from any thread of the team,
    // for ranges that do not overlap. A thread fills each run of ranges it
    // takes from the highest range down and gives each call the link the
    // call for the range just above left (-1 for the first), for the fill to
    // pass on what it learnt of the values above (a carry).
    void (*fill)(const void* context, double* data, int lo, int hi, int& link);
    const void* context;
    // Optional (null: never): whether every range of doubles within
    // [lo, hi) costs fill about its length without a link, for a transform
    // in two passes to fill each column block's pieces of rows as it loads
    // them (no pass of its own over memory); called on ranges that cover
    // the lower half once, from any thread.
    bool (*piecewise)(const void* context, int lo, int hi) = nullptr;
    // Optional: asks the memory for what fill reads for [lo, hi).
    void (*prefetch)(const void* context, int lo, int hi) = nullptr;
};
void FftForwardToBitReversed(int nfft, double* data, const FftWorkspace& ws,
                             bool lowerHalfOnly = false, const FftFill* fill = nullptr);
void FftBackwardFromBitReversed(int nfft, double* data, const FftWorkspace& ws);
// A product's transforms with their row passes apart, for the product's
// own work on the spectra between them while a chunk is in cache. The
// forward transform that leaves bit-reversed order ends with a pass over
// chunks, each transformed on its own and final once done; the backward one
// begins with such a pass. FftForwardBeforeRows and FftBackwardAfterRows
// run the rest of each; FftRowPasses runs the rows of one chunk.
//
// FftForwardToBitReversed but its row pass, and FftBackwardFromBitReversed
// but its row pass, which must have run on every chunk (nfft > 16).
void FftForwardBeforeRows(int nfft, double* data, const FftWorkspace& ws,
                          bool lowerHalfOnly = false, const FftFill* fill = nullptr);
void FftBackwardAfterRows(int nfft, double* data, const FftWorkspace& ws);
// The row passes of the transforms of nfft doubles (nfft >= 64) with ws, one
// chunk of chunk() doubles at a time, chunk q holding doubles q chunk ..
// (q + 1) chunk - 1; made on the calling thread (which grows the twiddle
// table), then used from any thread of the team, on distinct chunks.
class FftRowPasses {
  public:
    FftRowPasses(int nfft, const FftWorkspace& ws);
    int chunk() const { return chunk_; }
    int chunks() const { return nfft_ / chunk_; }
    // The forward transform's rows of chunk index, on data that
    // FftForwardBeforeRows transformed with the same lowerHalfOnly.
    void Forward(double* data, int index, bool lowerHalfOnly) const;
    // The backward transform's rows of chunk index, on data in the form
    // FftBackwardFromBitReversed takes, before FftBackwardAfterRows.
    void Backward(double* data, int index) const;

  private:
    int nfft_;
    FftWorkspace ws_;
    const double* twiddles_;
    int chunk_;
    // The spans below which the rows' stages run: forward, of whole data
    // and of the lower half, and backward.
    int forwardSpan_[2];
    int backwardSpan_;
};

// The chunk of the row passes of the transforms of nfft doubles (nfft > 16)
// with ws, in doubles: nfft when a transform fits one chunk.
int FftRowChunk(int nfft, const FftWorkspace& ws);
// The passes over the whole of its data that a transform of nfft doubles
// with ws makes (the stages that never permute; FftComplex adds its bit
// reversal): 1 when it fits a chunk of the cache, 2 when it runs in two
// passes, rows and columns.
int FftPassesOverMemory(int nfft, const FftWorkspace& ws);
// Products of at least this many doubles with a vector kernel level take
// the transforms that never permute.
inline constexpr int kFftBitReversedMin = 64;
// Whether products of nfft doubles with ws take the transforms that never
// permute: from kFftBitReversedMin on, at the levels whose kernel table says
// so (the vector ones). The scalar level keeps the permuting transforms as
// the reference.
bool FftProductsBitReversed(int nfft, const FftWorkspace& ws);

// The negacyclic product of two real sequences of nfft samples (modulo
// x^nfft + 1, x_{k+nfft} = -x_k) by the right-angle weighted complex
// transform of N = nfft/2 points (FftNegacyclic.cpp). Data of nfft doubles
// hold the samples folded: complex value j is (x_j, x_{j+N}). The forward
// transform weighs value j by theta^j, theta = e^{i pi/nfft}, and
// transforms it as the level's products do (natural order at the scalar
// level, bit-reversed order at the vector levels from kFftBitReversedMin);
// FftNegacyclicMul multiplies two such spectra value by value into out (a
// or b may be out), adding out's spectrum when accumulate, and stores the
// form the backward transform takes when last; the backward transform
// leaves the product's samples folded in the same way, times N. Every
// thread count gives the same bits; every kernel level the same up to
// rounding.
void FftNegacyclicForward(int nfft, double* data, const FftWorkspace& ws);
void FftNegacyclicMul(int nfft, const double* a, const double* b, double* out, bool accumulate,
                      bool last, const FftWorkspace& ws);
void FftNegacyclicBackward(int nfft, double* data, const FftWorkspace& ws);

}  // namespace wexal
