// The spans of the radix-8 stages at every transform length up to 2^30
// doubles: the lengths of the longest runs (2^28 doubles at a billion
// digits) are where 8 x span overflowed an int and the stages never ended.
#include <gtest/gtest.h>

#include <cstdint>

#include "fft/FftSchedule.h"

namespace wexal {
namespace {

TEST(RadixEightEnd, FirstSpanPastTheStagesAtEveryLength) {
    for (int p = 4; p <= 30; ++p) {
        const int nfft = 1 << p;
        for (const bool last : {true, false}) {
            int64_t expected = 16;
            while (last ? 8 * expected <= nfft : 8 * expected < nfft)
                expected *= 8;
            EXPECT_EQ(detail::RadixEightEnd(nfft, last), expected)
                << "nfft 2^" << p << " last " << last;
        }
    }
}

}  // namespace
}  // namespace wexal
