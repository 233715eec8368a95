// The bit-reversal permutations: against the reversal of position bits, as
// their own inverse, the conjugating form against the plain one, and the
// scratch words they may write.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "fft/fft.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using test::GuardedBuffer;

// Stands for a scratch word not yet written. The tests take a word that still equals it as
// untouched, so it has to be a value the permutation never stores there.
constexpr int32_t kWordFill = -5;
constexpr double kDataFill = 9.0e99;
constexpr int kMaxNfft = 1 << 16;

// Rounds up for an x that is no power of two; the tests pass powers of two only, where it is
// exact: 8 gives 3, 1 gives 0. Beyond 2^30 the shift would overflow an int.
int Log2(int x) {
    int p = 0;
    while ((1 << p) < x)
        ++p;
    return p;
}

// Bit b of q lands at bits - 1 - b: with 3 bits, 3 (011) becomes 6 (110). With 0 bits the result
// is 0, which the single complex value of nfft = 2 needs.
int ReverseBits(int q, int bits) {
    int r = 0;
    for (int b = 0; b < bits; ++b)
        r |= ((q >> b) & 1) << (bits - 1 - b);
    return r;
}

// 2, 4, ... 65536, so that odd and even exponents both occur; the count of scratch words rounds
// differently for the two.
std::vector<int> AllLengths() {
    std::vector<int> lengths;
    for (int nfft = 2; nfft <= kMaxNfft; nfft *= 2)
        lengths.push_back(nfft);
    return lengths;
}

GuardedBuffer<double> RandomData(int nfft, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> dist(-1, 1);
    GuardedBuffer<double> data(static_cast<size_t>(nfft), kDataFill);
    for (int i = 0; i < nfft; ++i)
        data[i] = dist(rng);
    return data;
}

// The parameter is nfft, the number of doubles; the values permuted are the nfft/2 complex pairs.
class FftBitReversal : public testing::TestWithParam<int> {};

// Every complex value is moved from q to rev(q); position-coded values make
// each one traceable.
TEST_P(FftBitReversal, MovesEveryValueToItsReversedPosition) {
    const int nfft = GetParam();
    const int bits = Log2(nfft / 2);
    GuardedBuffer<double> data(static_cast<size_t>(nfft), kDataFill);
    for (int q = 0; q < nfft / 2; ++q) {
        // Real parts are whole numbers and imaginary parts negative halves, all exact in a double:
        // a pair split up or with its parts exchanged cannot pass for a correct one.
        data[2 * q] = q;
        data[2 * q + 1] = -q - 0.5;
    }
    GuardedBuffer<int32_t> index(static_cast<size_t>(FftTables::ScratchItch(nfft)), kWordFill);
    FftBitReverse(nfft, index.data(), data.data());
    for (int q = 0; q < nfft / 2; ++q) {
        // With nfft = 8 there are 2 position bits, so the value from q = 1 must stand at 2.
        // Reversal is one to one, so going through every q also checks every destination.
        const int r = ReverseBits(q, bits);
        ASSERT_EQ(data[2 * r], q) << "value from " << q;
        ASSERT_EQ(data[2 * r + 1], -q - 0.5) << "value from " << q;
    }
    EXPECT_TRUE(data.GuardsIntact());
    EXPECT_TRUE(index.GuardsIntact());
}

TEST_P(FftBitReversal, IsItsOwnInverse) {
    const int nfft = GetParam();
    const uint64_t seed = test::TestSeed();
    SCOPED_TRACE(test::SeedTrace(seed));
    std::mt19937_64 rng(seed);
    GuardedBuffer<double> data = RandomData(nfft, rng);
    const GuardedBuffer<double> original = data;
    GuardedBuffer<int32_t> index(static_cast<size_t>(FftTables::ScratchItch(nfft)), kWordFill);
    FftBitReverse(nfft, index.data(), data.data());
    // This call gets the scratch words as the first one left them instead of the fill, so the
    // outcome must not depend on their earlier content.
    FftBitReverse(nfft, index.data(), data.data());
    // Values are only moved, never computed with, hence exact equality without a tolerance.
    for (int i = 0; i < nfft; ++i)
        ASSERT_EQ(data[i], original[i]) << "at " << i;
}

TEST_P(FftBitReversal, ConjugatingFormConjugatesThePlainResult) {
    const int nfft = GetParam();
    const uint64_t seed = test::TestSeed();
    SCOPED_TRACE(test::SeedTrace(seed));
    std::mt19937_64 rng(seed);
    GuardedBuffer<double> plain = RandomData(nfft, rng);
    GuardedBuffer<double> conj = plain;
    GuardedBuffer<int32_t> index(static_cast<size_t>(FftTables::ScratchItch(nfft)), kWordFill);
    FftBitReverse(nfft, index.data(), plain.data());
    FftBitReverseConj(nfft, index.data(), conj.data());
    for (int q = 0; q < nfft / 2; ++q) {
        ASSERT_EQ(conj[2 * q], plain[2 * q]) << "at " << q;
        ASSERT_EQ(conj[2 * q + 1], -plain[2 * q + 1]) << "at " << q;
    }
    EXPECT_TRUE(conj.GuardsIntact());
    EXPECT_TRUE(index.GuardsIntact());
}

// A permutation of nfft = 2^p doubles writes exactly 2^floor((p-1)/2) scratch words.
TEST_P(FftBitReversal, WritesItsScratchWordsAndNoMore) {
    const int nfft = GetParam();
    // The integer division does the rounding down: 8192 = 2^13 gives 2^6 = 64 words, 4096 = 2^12
    // gives 2^5 = 32, and 2 gives a single one.
    const int used = 1 << ((Log2(nfft) - 1) / 2);
    for (bool conjugate : {false, true}) {
        SCOPED_TRACE(conjugate ? "conjugating" : "plain");
        GuardedBuffer<double> data(static_cast<size_t>(nfft), 0.0);
        // Made anew for each form; otherwise words written by the plain form would hide ones that
        // the conjugating form leaves out.
        GuardedBuffer<int32_t> index(static_cast<size_t>(FftTables::ScratchItch(nfft)), kWordFill);
        ASSERT_LE(used, static_cast<int>(index.size()));
        if (conjugate) {
            FftBitReverseConj(nfft, index.data(), data.data());
        } else {
            FftBitReverse(nfft, index.data(), data.data());
        }
        for (int w = 0; w < used; ++w) {
            EXPECT_NE(index[w], kWordFill) << "word " << w;
        }
        EXPECT_TRUE(index.Untouched(static_cast<size_t>(used), index.size()));
        EXPECT_TRUE(index.GuardsIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, FftBitReversal, testing::ValuesIn(AllLengths()));

TEST(FftBitReverseScratch, StatedWordRanges) {
    struct Case {
        int nfft;
        int lastWord;  // the highest scratch word written
    };
    for (const Case& c : {Case{8192, 63}, Case{4096, 31}, Case{4, 0}, Case{2, 0}}) {
        SCOPED_TRACE(c.nfft);
        GuardedBuffer<double> data(static_cast<size_t>(c.nfft), 0.0);
        // Seven words more than the last one written, which must keep the fill.
        GuardedBuffer<int32_t> index(static_cast<size_t>(c.lastWord + 8), kWordFill);
        FftBitReverse(c.nfft, index.data(), data.data());
        for (int w = 0; w <= c.lastWord; ++w)
            EXPECT_NE(index[w], kWordFill) << "word " << w;
        EXPECT_TRUE(index.Untouched(static_cast<size_t>(c.lastWord + 1), index.size()));
    }
}

// One complex value has no position bits and two have one, so reversal leaves each in place; only
// the conjugating form changes anything, namely signs.
TEST(FftBitReverseSmall, ShortLengthsMoveNothing) {
    for (int nfft : {2, 4}) {
        // Four doubles for both lengths: with nfft = 2 the last two lie past the transform and
        // must stay as they are, which is why -4.5 keeps its sign there.
        std::vector<double> data = {1.5, -2.5, 3.5, -4.5};
        std::vector<int32_t> scratch(4, 0);
        FftBitReverse(nfft, scratch.data(), data.data());
        EXPECT_EQ(data, (std::vector<double>{1.5, -2.5, 3.5, -4.5}));
        FftBitReverseConj(nfft, scratch.data(), data.data());
        const std::vector<double> conj = nfft == 2 ? std::vector<double>{1.5, 2.5, 3.5, -4.5}
                                                   : std::vector<double>{1.5, 2.5, 3.5, 4.5};
        EXPECT_EQ(data, conj);
    }
}

}  // namespace
}  // namespace wexal
