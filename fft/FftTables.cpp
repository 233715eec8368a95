// FftTables: growing the twiddle and split tables in the caller's storage.
#include "fft/FftTables.h"

#include <cassert>

#include "fft/fft.h"

namespace wexal {

// The short products in natural order are those below the transforms that
// never permute.
static_assert(FftTables::kShortLength == kFftBitReversedMin / 4);

FftTables::FftTables(int maxNfft, int32_t* scratch, double* table)
    : maxNfft_(maxNfft), scratch_(scratch), table_(table) {
    assert(IsPowerOfTwo(maxNfft) && scratch && table);
}

const double* FftTables::Twiddles(int nfft) {
    assert(IsPowerOfTwo(nfft) && nfft >= 2 && nfft <= maxNfft_);
    if (nfft > 4 * twiddleLength_) {
        twiddleLength_ = nfft / 4;
        FftMakeTwiddles(twiddleLength_, table_, scratch_);
        split_ = SplitTable{};  // it lay where the longer twiddles are now
    }
    return table_;
}

SplitTable FftTables::Split(int nfft, SplitOrder order) {
    assert(IsPowerOfTwo(nfft) && nfft >= 4 && nfft <= maxNfft_);
    assert(nfft <= 4 * twiddleLength_ && "the product's transforms come first");
    double* at = table_ + twiddleLength_;
    const bool held = split_.order == order && 4 * split_.length >= nfft;
    if (order == SplitOrder::kBitReversed) {
        if (!held) {
            FftMakeSplitTable(nfft / 4, at, scratch_);
            split_ = SplitTable{order, nfft / 4, at};
        }
        return split_;
    }
    if (split_.order == SplitOrder::kBitReversed && split_.length > 0 &&
        nfft <= 4 * kShortLength) {
        FftMakeCosineTable(nfft / 4, shortCosines_);
        return SplitTable{order, nfft / 4, shortCosines_};
    }
    if (!held) {
        FftMakeCosineTable(nfft / 4, at);
        split_ = SplitTable{order, nfft / 4, at};
    }
    return split_;
}

int32_t* FftTables::BitReverseScratch([[maybe_unused]] int nfft) {
    assert(nfft <= maxNfft_);
    return scratch_;
}

}  // namespace wexal
