// FftTables: the tables of the transforms and of the products' split step,
// kept in storage the caller owns and grown on need.
//
// Every table is short: a root whose index (or angle) has more bits than
// the low table holds is the product of an entry of the low table, by the
// low bits, and a step, by the high bits. A step is stored as the root
// minus one (its angle is below 2^-14 pi), so the product low + low step
// rounds about as a table entry does. The roots of transforms and products
// short enough for the low tables alone are the table entries themselves,
// bit for bit those of whole-length tables: the twiddles of transforms of
// up to 2^20 doubles, the cosines of products of up to 2^20 doubles and the
// split roots of products of up to 2^17 doubles. At 2^28 doubles the tables
// take 4.0 MiB, where whole-length ones took 1 GiB.
#pragma once

#include <cmath>
#include <cstdint>

namespace wexal {

// The order of the spectra a split step reads, and so the table it takes.
enum class SplitOrder : int8_t {
    // Spectra in natural order: the cosine table, element 0 cos(pi/4) and
    // element j >= 1 0.5 cos(j pi / (2 length)); for a length above
    // kCosineLowLength, that table of kCosineLowLength doubles and after it
    // the steps (FftTables::kCosineLowLength).
    kNatural,
    // Spectra in bit-reversed order: the split table, length/2 complex
    // values, entry i = e^{pi i rev(i) / (length/2)}, rev over
    // log2(length/2) bits; for a length above kSplitLowDoubles, its first
    // kSplitLowDoubles doubles and after them the steps.
    kBitReversed,
};

// The table of a split step, in the layout of order; it serves products of
// up to 4 * length doubles (FftTables::SplitDoubles(order, length) doubles
// at values).
struct SplitTable {
    SplitOrder order = SplitOrder::kNatural;
    int length = 0;
    const double* values = nullptr;
};

// The twiddle table, the split table that follows it and the bit-reversal
// scratch of transforms and products of up to maxNfft doubles. It borrows
// two arrays of the caller, of ScratchItch(maxNfft) words and
// TableItch(maxNfft) doubles, and needs them filled with nothing. The
// twiddles are grown on need; a longer table serves shorter transforms
// unchanged (its prefix is the shorter table, and its steps serve every
// length), so only growth rebuilds it, and the split table, which lies
// after it, with it. Not thread-safe: the calling thread of the transforms
// and products grows it, while the team only reads what it returned.
//
// The twiddles of a transform of nfft doubles: pair g (w_g, w_g^2) of the
// radix-8 stages (FftMakeTwiddles) for g < kTwiddleLowPairs at 4 g; above,
// (low, step) with low the pair g mod kTwiddleLowPairs and step the four
// doubles at kTwiddleLowDoubles + 4 (g / kTwiddleLowPairs)
// (FftMakeTwiddleSteps): w_g = low + low step, in each of the pair.
class FftTables {
  public:
    static constexpr int kTwiddleLowBits = 16;
    static constexpr int kTwiddleLowPairs = 1 << kTwiddleLowBits;
    static constexpr int kTwiddleLowDoubles = 4 * kTwiddleLowPairs;
    // The split table: roots i < kSplitLowRoots from its low part, the
    // others from the root i mod kSplitLowRoots and the step
    // i / kSplitLowRoots, two doubles at kSplitLowDoubles + 2 (i / kSplitLowRoots).
    static constexpr int kSplitLowBits = 14;
    static constexpr int kSplitLowRoots = 1 << kSplitLowBits;
    static constexpr int kSplitLowDoubles = 2 * kSplitLowRoots;
    // The cosine table: element kk < length of a table of length above
    // kCosineLowLength has the angle of element c = kk / (length /
    // kCosineLowLength) of the low table plus that of step kk mod (length /
    // kCosineLowLength), two doubles at kCosineLowLength + 2 (that index).
    static constexpr int kCosineLowLength = 1 << 18;

    // Words of bit-reversal scratch for transforms of up to maxNfft doubles:
    // at least the 2^floor((log2(maxNfft) - 1) / 2) the reversal takes.
    static int ScratchItch(int maxNfft) {
        return static_cast<int>(std::sqrt(static_cast<double>(maxNfft / 2))) + 3;
    }
    // Doubles of the twiddles of transforms of up to nfft doubles.
    static constexpr int TwiddleDoubles(int nfft) {
        return nfft / 4 <= kTwiddleLowDoubles ? nfft / 4
                                              : kTwiddleLowDoubles + nfft / kTwiddleLowDoubles;
    }
    // Doubles of a split table of length in order.
    static constexpr int SplitDoubles(SplitOrder order, int length) {
        if (order == SplitOrder::kNatural) {
            return length <= kCosineLowLength ? length
                                              : kCosineLowLength + 2 * (length / kCosineLowLength);
        }
        return length <= kSplitLowDoubles ? length
                                          : kSplitLowDoubles + 2 * (length / kSplitLowDoubles);
    }
    // Doubles of the tables for transforms and products of up to maxNfft
    // doubles: the twiddles and the longer of the two split tables.
    static constexpr int TableItch(int maxNfft) {
        const int natural = SplitDoubles(SplitOrder::kNatural, maxNfft / 4);
        const int reversed = SplitDoubles(SplitOrder::kBitReversed, maxNfft / 4);
        return TwiddleDoubles(maxNfft) + (natural > reversed ? natural : reversed);
    }

    FftTables() = default;
    FftTables(int maxNfft, int32_t* scratch, double* table);

    // The twiddle table of transforms of nfft doubles, built for nfft
    // doubles (or more) when it is shorter.
    const double* Twiddles(int nfft);
    // The split table of products of nfft doubles in order, built for nfft/4
    // doubles when the one held is of the other order or shorter. While the
    // table held is the bit-reversed one, a short product in natural order
    // takes a small cosine table of its own instead, which spares every
    // Newton step rebuilding the long table after its first short products.
    SplitTable Split(int nfft, SplitOrder order);
    // The bit-reversal scratch of transforms of nfft doubles.
    int32_t* BitReverseScratch(int nfft);

    // The doubles of the twiddle table held (0: none yet).
    int twiddleLength() const { return twiddleLength_; }
    // The split table held after the twiddles (length 0: none).
    SplitTable split() const { return split_; }

    // Products in natural order of at most 4 * kShortLength doubles (those
    // below kFftBitReversedMin) take the small cosine table while the
    // bit-reversed one is held.
    static constexpr int kShortLength = 16;

  private:
    int maxNfft_ = 0;
    int32_t* scratch_ = nullptr;
    double* table_ = nullptr;
    int twiddleNfft_ = 0;
    int twiddleLength_ = 0;
    SplitTable split_;
    double shortCosines_[kShortLength] = {};
};

}  // namespace wexal
