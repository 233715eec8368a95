// FftTables: the tables of the transforms and of the products' split step,
// kept in storage the caller owns and grown on need.
#pragma once

#include <cmath>
#include <cstdint>

namespace wexal {

// The order of the spectra a split step reads, and so the table it takes.
enum class SplitOrder : int8_t {
    // Spectra in natural order: the cosine table, element 0 cos(pi/4) and
    // element j >= 1 0.5 cos(j pi / (2 length)).
    kNatural,
    // Spectra in bit-reversed order: the split table, length/2 complex
    // values, entry i = e^{2 pi i rev(i) / length}, rev over log2(length/2) bits.
    kBitReversed,
};

// The table of a split step: length doubles at values, in the layout of
// order; it serves products of up to 4 * length doubles.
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
// unchanged (its prefix is the shorter table), so only growth rebuilds it,
// and the split table, which lies after it, with it. Not thread-safe: the
// calling thread of the transforms and products grows it, while the team
// only reads what it returned.
class FftTables {
  public:
    // Words of bit-reversal scratch for transforms of up to maxNfft doubles:
    // at least the 2^floor((log2(maxNfft) - 1) / 2) the reversal takes.
    static int ScratchItch(int maxNfft) {
        return static_cast<int>(std::sqrt(static_cast<double>(maxNfft / 2))) + 3;
    }
    // Doubles of the tables for transforms and products of up to maxNfft
    // doubles: maxNfft/4 of twiddles and maxNfft/4 of split table.
    static constexpr int TableItch(int maxNfft) { return maxNfft / 2; }

    FftTables() = default;
    FftTables(int maxNfft, int32_t* scratch, double* table);

    // The twiddle table of transforms of nfft doubles, built for nfft/4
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
    int twiddleLength_ = 0;
    SplitTable split_;
    double shortCosines_[kShortLength] = {};
};

}  // namespace wexal
