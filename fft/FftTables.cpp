// FftTables: growing the twiddle and split tables in the caller's storage.
#include "fft/FftTables.h"

#include <algorithm>
#include <cassert>

#include "fft/fft.h"

namespace wexal {

// The short products in natural order are those below the transforms that
// never permute.
static_assert(FftTables::kShortLength == kFftBitReversedMin / 4);

FftTables::FftTables(int maxNfft, int32_t* scratch, double* table)
    : maxNfft_(maxNfft), scratch_(scratch), table_(table) {
    // Transforms of 2 doubles take no table, and a caller may pass none.
    assert(IsPowerOfTwo(maxNfft) && scratch && (table || TableItch(maxNfft) == 0));
}

const double* FftTables::Twiddles(int nfft) {
    assert(IsPowerOfTwo(nfft) && nfft >= 2 && nfft <= maxNfft_);
    if (nfft > twiddleNfft_) {
        const int low = std::min(nfft / 4, kTwiddleLowDoubles);
        if (low > std::min(twiddleNfft_ / 4, kTwiddleLowDoubles)) {
            FftMakeTwiddles(low, table_, scratch_);
        }
        if (nfft / 4 > kTwiddleLowDoubles) {
            FftMakeTwiddleSteps(nfft / 4 / kTwiddleLowDoubles, table_ + kTwiddleLowDoubles);
        }
        twiddleNfft_ = nfft;
        twiddleLength_ = TwiddleDoubles(nfft);
        split_ = SplitTable{};  // it lay where the longer twiddles are now
    }
    return table_;
}

SplitTable FftTables::Split(int nfft, SplitOrder order) {
    assert(IsPowerOfTwo(nfft) && nfft >= 4 && nfft <= maxNfft_);
    assert(nfft <= twiddleNfft_ && "the product's transforms come first");
    double* at = table_ + twiddleLength_;
    const bool held = split_.order == order && 4 * split_.length >= nfft;
    const int length = nfft / 4;
    if (order == SplitOrder::kBitReversed) {
        if (!held) {
            FftMakeSplitTable(std::min(length, kSplitLowDoubles), at, scratch_);
            if (length > kSplitLowDoubles) {
                FftMakeSplitSteps(length / kSplitLowDoubles, at + kSplitLowDoubles);
            }
            split_ = SplitTable{order, length, at};
        }
        return split_;
    }
    if (split_.order == SplitOrder::kBitReversed && split_.length > 0 &&
        nfft <= 4 * kShortLength) {
        FftMakeCosineTable(length, shortCosines_);
        return SplitTable{order, length, shortCosines_};
    }
    if (!held) {
        FftMakeCosineTable(std::min(length, kCosineLowLength), at);
        if (length > kCosineLowLength) {
            FftMakeCosineSteps(length, at + kCosineLowLength);
        }
        split_ = SplitTable{order, length, at};
    }
    return split_;
}

int32_t* FftTables::BitReverseScratch([[maybe_unused]] int nfft) {
    assert(nfft <= maxNfft_);
    return scratch_;
}

}  // namespace wexal
