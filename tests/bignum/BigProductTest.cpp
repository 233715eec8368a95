// Transform products against GMP's exact products: spread and gather, the
// four products of the Newton steps with their held transforms, and BigMul.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bignum/bignum.h"
#include "exec/ThreadTeam.h"
#include "tests/bignum/ProductSupport.h"
#include "tests/reference/GatherReference.h"
#include "tests/support/TestSupport.h"

namespace wexal::test {
namespace {

constexpr int R = kRadix;

bool OneOf(const WordVector& got, const std::vector<WordVector>& allowed) {
    return std::find(allowed.begin(), allowed.end(), got) != allowed.end();
}

TEST(BigToFftArray, BalancesDigitsFromTheThirdElement) {
    const Num x = FromWords(Words(-1, 3, {4186, 5874, 8684, 475, 7628, 1111}));
    Doubles D(10);
    BigToFftArray(5, R, 8, 0, x.data(), D.data());
    const std::vector<double> expected{3, 4186, 5875, -1316, 476, -2372, 0, 0, 0, -4186};
    EXPECT_EQ(std::vector<double>(D.data(), D.data() + 10), expected);
    EXPECT_TRUE(D.GuardsIntact());
}

TEST(BigToFftArray, EdgeCases) {
    struct Case {
        const char* name;
        WordVector x;
        int len, nfft, offset;
        std::vector<double> expected;
    } cases[] = {
        {"OffsetAtN", Words(1, 7, {5, 6, 7}), 3, 4, 3, {4, 0, 0, 0, 0, 0}},
        {"OffsetBeyondN", Words(-1, 7, {5, 6, 7}), 3, 4, 9, {-2, 0, 0, 0, 0, 0}},
        {"OneDigit", Words(-1, -2, {9999}), 1, 8, 0, {-2, 9999, 0, 0, 0, 0, 0, 0, 0, -9999}},
        {"FromOffset", Words(1, 0, {1, 2, 3, 4}), 4, 4, 1, {-1, 2, 3, 4, 0, 2}},
        {"Digit4999Stays", Words(1, 0, {1, 2, 4999}), 3, 4, 0, {0, 1, 2, 4999, 0, 1}},
        {"Digit5000Carries", Words(1, 0, {1, 2, 5000}), 3, 4, 0, {0, 1, 3, -5000, 0, 1}},
        {"CarryIntoNines", Words(1, 0, {1, 9999, 5000}), 3, 4, 0, {0, 1, 10000, -5000, 0, 1}},
        // Only nfft/2 + 1 digits are spread.
        {"ClippedToHalf", Words(1, 0, {1, 2, 3, 4, 5}), 5, 4, 0, {0, 1, 2, 3, 0, 1}},
    };
    for (const Case& c : cases) {
        Doubles D(size_t(c.nfft + 2));
        std::fill(D.data(), D.data() + c.nfft + 2, 77.0);
        BigToFftArray(c.len, R, c.nfft, c.offset, FromWords(c.x).data(), D.data());
        EXPECT_EQ(std::vector<double>(D.data(), D.data() + c.nfft + 2), c.expected) << c.name;
        EXPECT_TRUE(D.GuardsIntact()) << c.name;
    }
}

// The spread at every kernel level gives the scalar level's elements, the
// whole array or any range of it filled on its own, for digits whose
// balancing carries pass through runs of radix/2 - 1 across the chunks of
// the vector loops, and for random, nine, sparse and mixed digits.
TEST(BigToFftArray, EveryLevelGivesTheScalarElements) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int c = 0; c < 60 * TestScale(); ++c) {
        const int nfft = 2 << uniform(1, 12);
        const int n = uniform(1, nfft + 2);
        Num x(n);
        RandomNumber(rng, n, Shape(c % 5), 100, x.data());
        // Runs of 4999 and of 5000 of every length, some across a chunk's end.
        if (c % 3 == 0) {
            for (int j = uniform(0, n - 1), end = std::min(n, j + uniform(1, 200)); j < end; ++j)
                x.data()[kFirstDigitWord + j] = c % 2 == 0 ? 4999 : 5000;
        }
        const int offset = uniform(0, 2) == 0 ? uniform(0, n) : 0;
        Doubles expected(size_t(nfft + 2));
        BigToFftArray(n, R, nfft, offset, x.data(), expected.data());
        for (const KernelLevel kernel : SupportedKernels()) {
            Doubles whole(size_t(nfft + 2)), parts(size_t(nfft + 2));
            BigToFftArray(n, R, nfft, offset, x.data(), whole.data(), nullptr, kernel);
            const SpreadSource source =
                SpreadOf(n, R, nfft, offset, x.data(), parts.data(), kernel);
            const int cut = uniform(1, nfft);
            FillSpread(source, parts.data(), cut + 1, nfft + 1);
            FillSpread(source, parts.data(), 1, cut + 1);
            const std::vector<double> want(expected.data(), expected.data() + nfft + 2);
            ASSERT_EQ(std::vector<double>(whole.data(), whole.data() + nfft + 2), want)
                << "case " << c << " level " << KernelLevelName(kernel);
            ASSERT_EQ(std::vector<double>(parts.data(), parts.data() + nfft + 2), want)
                << "case " << c << " level " << KernelLevelName(kernel) << " cut " << cut;
            ASSERT_TRUE(whole.GuardsIntact() && parts.GuardsIntact());
        }
    }
}

// SpreadPiecewise refuses exactly the digits with an aligned group of 16
// digits of radix/2 - 1 (so it accepts every run shorter than 16 and
// refuses every run of 31 or more), whether asked of the whole data or of
// ranges that cover it.
TEST(SpreadPiecewise, RefusesTheLongRunsOfCarriesPassedOn) {
    constexpr int kNfft = 1024, kM = kNfft / 2 + 1;
    struct Run {
        int at, length;
        bool accepted;
    };
    const Run runs[] = {
        {0, 0, true},     {0, 15, true},   {100, 15, true},  {32, 16, false},   {33, 16, true},
        {17, 30, true},   {16, 31, false}, {1, 31, false},   {15, 31, false},   {0, 16, false},
        {496, 16, false}, {497, 16, true}, {480, 33, false}, {200, 300, false},
    };
    // Digits up to one past the data, and up to its end (a last whole group).
    for (const int len : {kM, kM - 1}) {
        for (const Run& r : runs) {
            SCOPED_TRACE(testing::Message()
                         << "run of " << r.length << " at " << r.at << ", " << len << " digits");
            Num x(len);
            for (int k = 0; k < len; ++k)
                x.data()[kFirstDigitWord + k] = BigWord(k % 7 == 0 ? R / 2 : 1234);
            for (int k = r.at; k < r.at + r.length && k < len; ++k)
                x.data()[kFirstDigitWord + k] = BigWord(R / 2 - 1);
            Doubles D(size_t(kNfft + 2));
            const SpreadSource s = SpreadOf(len, R, kNfft, 0, x.data(), D.data());
            EXPECT_EQ(SpreadPiecewise(s, 0, kNfft / 2), r.accepted);
            for (int cut : {1, 16, 40, 255, 480, 500}) {
                EXPECT_EQ(SpreadPiecewise(s, 0, cut) && SpreadPiecewise(s, cut, kNfft / 2),
                          r.accepted)
                    << "cut at " << cut;
            }
        }
    }
}

// The forward transform that makes its lower half from the digits as it
// goes gives the bits of the one that reads them spread before, in pieces
// of the column blocks (digits whose carries pass through short runs of
// radix/2 - 1, across the pieces' edges) and in linked ranges (long runs),
// at two-pass lengths, every level, one thread and three.
TEST(TransformDataFill, GivesTheTransformOfTheSpread) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    for (const int nfft : {1 << 17, 1 << 18}) {
        const int m = nfft / 2 + 1;
        for (int pattern = 0; pattern < 3; ++pattern) {
            Num x(m);
            RandomNumber(rng, m, Shape::kRandom, 3, x.data());
            BigWord* d = x.data() + kFirstDigitWord;
            if (pattern == 1) {
                // Runs of 1 to 15 digits, many across the edges of 8 or 16 doubles.
                for (int j = 0, length = 1; j + 40 < m; j += length + 1 + int(rng() % 100)) {
                    length = 1 + int(rng() % 15);
                    std::fill(d + j, d + j + length, BigWord(R / 2 - 1));
                    d[j + length] = BigWord(rng() % 2 == 0 ? R / 2 : 17);
                }
            } else if (pattern == 2) {
                std::fill(d + m / 3, d + m, BigWord(R / 2 - 1));
            }
            for (const KernelLevel kernel : SupportedKernels()) {
                for (int threads : {1, 3}) {
                    SCOPED_TRACE(testing::Message()
                                 << "nfft " << nfft << ", pattern " << pattern << ", "
                                 << KernelLevelName(kernel) << ", " << threads << " threads");
                    Workspace w(nfft, threads > 1 ? SharedTeam(threads) : nullptr, kernel);
                    Doubles expected(size_t(nfft + 2)), got(size_t(nfft + 2));
                    BigToFftArray(m, R, nfft, 0, x.data(), expected.data(), nullptr, kernel);
                    FftForwardToBitReversed(nfft, expected.data() + 1, w.fft(), true);
                    const SpreadSource s = SpreadOf(m, R, nfft, 0, x.data(), got.data(), kernel);
                    EXPECT_EQ(SpreadPiecewise(s, 0, nfft / 2), pattern != 2);
                    std::fill(got.data() + 1, got.data() + nfft + 1, -7e40);
                    const FftFill fill = TransformDataFill(s);
                    FftForwardToBitReversed(nfft, got.data() + 1, w.fft(), true, &fill);
                    ASSERT_TRUE(got.GuardsIntact());
                    for (int i = 0; i < nfft + 2; ++i) {
                        ASSERT_TRUE(Doubles::SameBits(got[size_t(i)], expected[size_t(i)]))
                            << "at " << i << ": " << got[size_t(i)] << " for "
                            << expected[size_t(i)];
                    }
                }
            }
        }
    }
}

struct ProductCase {
    const char* name;
    WordVector a, b;  // b empty: a square
    int len, nfft;
    WordVector expected;
};

class ProductEdge : public testing::TestWithParam<ProductCase> {};

TEST_P(ProductEdge, GivesTheDefinedResult) {
    const ProductCase& c = GetParam();
    Workspace ws(c.nfft);
    Doubles D1(size_t(c.nfft + 2)), D2(size_t(c.nfft + 2));
    Num a = FromWords(c.a), out(c.len, 55);
    if (c.b.empty()) {
        BigSquare(c.len, R, a.data(), out.data(), c.nfft, D1.data(), ws.ctx);
    } else {
        Num b = FromWords(c.b);
        BigProduct(c.len, R, a.data(), b.data(), out.data(), c.nfft, D1.data(), D2.data(), ws.ctx);
    }
    EXPECT_EQ(out.words(), c.expected);
    EXPECT_TRUE(out.GuardsIntact() && D1.GuardsIntact() && D2.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProductEdge,
    testing::Values(
        ProductCase{"NinesSquared", Words(1, 5, {9999, 0}), {}, 2, 4, Words(1, 11, {9998, 1})},
        ProductCase{
            "FiveThousandSquared", Words(1, 2, {5000, 0}), {}, 2, 2, Words(1, 5, {2500, 0})},
        ProductCase{"LeadingCarryShifts", Words(1, 0, {9999, 9999, 0, 0}),
                    Words(1, 0, {1, 1, 0, 0}), 4, 4, Words(1, 1, {1, 0, 9998, 9999})},
        ProductCase{"LeadingCarryDropsLastDigit", Words(1, 0, {9999, 9999, 0}),
                    Words(1, 0, {1, 1, 0}), 3, 4, Words(1, 1, {1, 0, 9998})},
        ProductCase{"NfftTwo", Words(-1, 0, {3, 4}), Words(1, 0, {7, 0}), 2, 2,
                    Words(-1, 0, {21, 28})},
        ProductCase{"NfftFour", Words(-1, 0, {3, 4}), Words(-1, 0, {7, 0}), 2, 4,
                    Words(1, 0, {21, 28})},
        ProductCase{"ShorterThanN", Words(1, 0, {2, 0}), Words(1, 0, {3, 0}), 2, 2,
                    Words(1, 0, {6, 0})},
        ProductCase{"ZeroOperand", Words(0, 0, {0, 0}), Words(-1, 3, {3, 1}), 2, 4,
                    Words(0, 0, {0, 0})},
        ProductCase{"ZeroSquared", Words(0, 0, {0, 0, 0}), {}, 3, 4, Words(0, 0, {0, 0, 0})},
        // 1.2345 x 6.7890 = 8.3810 2050 rounds down at two digits.
        ProductCase{"RoundedDown", Words(1, 0, {1, 2345}), Words(1, 0, {6, 7890}), 2, 4,
                    Words(1, 0, {8, 3810})},
        // 2.5 x 3.0001 = 7.5002 5000: the half rounds up.
        ProductCase{"RoundedAtHalf", Words(1, 0, {2, 5000}), Words(1, 0, {3, 1}), 2, 4,
                    Words(1, 0, {7, 5003})}),
    [](const testing::TestParamInfo<ProductCase>& p) { return p.param.name; });

// Every transform length from 2 to 2^16: random, all-nines and sparse
// operands of random lengths around the transform size. BigProduct leaves
// the transform of a held; BigProductTransformed reuses it (several times,
// from random offsets); BigSquare; BigSquareHeld consumes it. At the
// kernel level, on the team; and, inParts, with every product checked and
// taken in parts (the held square then squares a itself).
// The longer products take the transforms that never permute.
void RandomProductsMatchGmp(KernelLevel kernel, ThreadTeam* team, bool inParts) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const Shape shapes[] = {Shape::kRandom, Shape::kNines, Shape::kSparse, Shape::kMixedRuns};
    // One workspace across lengths: tables grow and are reused.
    Workspace shared(1 << 16, team, kernel);
    for (int p = 1; p <= 16; ++p) {
        const int nfft = 1 << p;
        const int half = nfft / 2 + 1;
        const int cases = std::max(2, (48 >> (p / 2))) * TestScale();
        for (int c = 0; c < cases; ++c) {
            Workspace fresh(nfft, team, kernel);
            Workspace& ws = c % 2 ? fresh : shared;
            const int len = uniform(1, nfft + 4);
            Num a(len), b(len), b2(len);
            RandomNumber(rng, len, shapes[uniform(0, 3)], 50, a.data());
            RandomNumber(rng, len, shapes[uniform(0, 3)], 50, b.data());
            RandomNumber(rng, len, shapes[uniform(0, 3)], 50, b2.data());
            const Part pa = TakePart(a.data(), len, 0, half);
            const Part pb = TakePart(b.data(), len, 0, half);
            Doubles D1(size_t(nfft + 2)), D2(size_t(nfft + 2)), D3(size_t(nfft + 2));
            Num out(len);
            std::string where = "nfft " + std::to_string(nfft) + " len " + std::to_string(len) +
                                " case " + std::to_string(c);
            if (inParts) {
                ws.Context(D1.data(), D2.data(), D3.data());
                ws.ctx.largestWholeNfft = 1;
                ws.ctx.wholeDistanceLimit = -1;
            }
            ws.ctx.maxRoundingError = 0;

            // Result written over b: every operand digit is read first.
            Num bCopy = b;
            BigProduct(len, R, a.data(), bCopy.data(), bCopy.data(), nfft, D1.data(), D2.data(),
                       ws.ctx);
            ASSERT_TRUE(OneOf(bCopy.words(), ExpectedProducts(pa, pb, len, nfft)))
                << "BigProduct " << where << "\n a " << Describe(a.data(), len) << "\n b "
                << Describe(b.data(), len) << "\n got " << Describe(bCopy.data(), len);

            for (int r = 0; r < 3; ++r) {
                int offset = uniform(0, len + 1);
                if (r == 0) offset = 0;
                // A run of zeros at the offset: the part starts at the next nonzero digit.
                if (r == 2 && offset < len) b2.data()[kFirstDigitWord + offset] = 0;
                int s = offset;
                while (s < len && b2.digit(s) == 0)
                    ++s;
                const Part pt = TakePart(b2.data(), len, s, half);
                Num target = b2;
                BigProductTransformed(len, R, D1.data(), offset, target.data(), target.data(), nfft,
                                      D2.data(), ws.ctx);
                ASSERT_TRUE(OneOf(target.words(), ExpectedProducts(pa, pt, len, nfft)))
                    << "BigProductTransformed offset " << offset << ' ' << where;
            }

            Num square(len);
            BigSquare(len, R, a.data(), square.data(), nfft, D3.data(), ws.ctx);
            const auto expectedSquare = ExpectedProducts(pa, pa, len, nfft);
            ASSERT_TRUE(OneOf(square.words(), expectedSquare)) << "BigSquare " << where;
            if (inParts) {
                EXPECT_LT(ws.ctx.maxRoundingError, 1e-3) << where;
            }
            // In parts the held transform cannot be squared, and a is squared instead.
            BigSquareHeld(len, R, D1.data(), a.data(), out.data(), nfft, ws.ctx);
            ASSERT_EQ(out.words(), square.words()) << "BigSquareHeld " << where;
            ASSERT_TRUE(a.GuardsIntact() && bCopy.GuardsIntact() && out.GuardsIntact() &&
                        D1.GuardsIntact() && D2.GuardsIntact() && D3.GuardsIntact());
        }
    }
}

class BigProducts : public testing::TestWithParam<KernelLevel> {};

TEST_P(BigProducts, RandomCasesMatchGmpForEveryTransformLength) {
    RandomProductsMatchGmp(GetParam(), nullptr, false);
}

// The longer transform lengths, where the products' split roots (from 2^18
// doubles), twiddles (beyond 2^20) and cosines (beyond 2^20) come from the
// low tables and their steps. At 2^18 doubles, products and squares of
// random and all-nines operands of the whole length against GMP, on one
// thread and on a team of three. Beyond, where GMP's rational reference
// takes minutes, a product of random operands at the level stays within
// 0.05 of its integers (a wrong root moves its coefficients by far more),
// and gives the digits of the same product taken in parts and of the
// scalar level's product (which takes the cosines, not the split roots).
#ifdef WEXAL_SANITIZED
constexpr int kLongestTabled = 1 << 20;
#else
constexpr int kLongestTabled = 1 << 22;
#endif

TEST_P(BigProducts, LongLengthsMatchGmp) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    const KernelLevel kernel = GetParam();
    constexpr int kNfft = 1 << 18;
    constexpr int kLen = kNfft + 2;
    constexpr int kHalf = kNfft / 2 + 1;
    for (ThreadTeam* team : {static_cast<ThreadTeam*>(nullptr), SharedTeam(3)}) {
        Workspace ws(kNfft, team, kernel);
        const Shape shape = team ? Shape::kNines : Shape::kRandom;
        const std::string where = team ? "3 threads, nines" : "1 thread, random";
        Num a(kLen), b(kLen), out(kLen);
        RandomNumber(rng, kLen, shape, 50, a.data());
        RandomNumber(rng, kLen, Shape::kRandom, 50, b.data());
        const Part pa = TakePart(a.data(), kLen, 0, kHalf);
        const Part pb = TakePart(b.data(), kLen, 0, kHalf);
        Doubles D1(size_t(kNfft + 2)), D2(size_t(kNfft + 2));
        BigProduct(kLen, R, a.data(), b.data(), out.data(), kNfft, D1.data(), D2.data(), ws.ctx);
        ASSERT_TRUE(OneOf(out.words(), ExpectedProducts(pa, pb, kLen, kNfft)))
            << "BigProduct " << where;
        BigSquare(kLen, R, a.data(), out.data(), kNfft, D2.data(), ws.ctx);
        ASSERT_TRUE(OneOf(out.words(), ExpectedProducts(pa, pa, kLen, kNfft)))
            << "BigSquare " << where;
        ASSERT_TRUE(a.GuardsIntact() && b.GuardsIntact() && out.GuardsIntact() &&
                    D1.GuardsIntact() && D2.GuardsIntact());
    }
    for (int nfft = 1 << 19; nfft <= kLongestTabled; nfft *= 2) {
        SCOPED_TRACE(testing::Message() << "nfft " << nfft);
        const int len = nfft + 2;
        Num a(len), b(len);
        RandomNumber(rng, len, Shape::kRandom, 50, a.data());
        RandomNumber(rng, len, Shape::kRandom, 50, b.data());
        Doubles D1(size_t(nfft + 2)), D2(size_t(nfft + 2)), D3(size_t(nfft + 2));
        const auto product = [&](KernelLevel level, bool inParts) {
            Workspace ws(nfft, SharedTeam(3), level);
            ws.Context(D1.data(), D2.data(), D3.data());
            if (inParts) {
                ws.ctx.largestWholeNfft = 1;
                ws.ctx.wholeDistanceLimit = -1;
            }
            ws.ctx.maxRoundingError = 0;
            Num out(len);
            BigProduct(len, R, a.data(), b.data(), out.data(), nfft, D1.data(), D2.data(),
                       ws.ctx);
            if (!inParts) {
                EXPECT_LT(ws.ctx.maxRoundingError, 0.05) << KernelLevelName(level);
            }
            EXPECT_TRUE(out.GuardsIntact());
            return out.words();
        };
        const auto whole = product(kernel, false);
        EXPECT_TRUE(whole == product(kernel, true)) << "in parts";
        if (kernel != KernelLevel::kScalar) {
            EXPECT_TRUE(whole == product(KernelLevel::kScalar, false)) << "the scalar level";
        }
    }
}

// The same products taken in parts, at every kernel level and on a team of
// two (the spreads, joins and checks of 2^15 doubles and more are shared).
class BigProductsInParts : public testing::TestWithParam<KernelLevel> {};

TEST_P(BigProductsInParts, RandomCasesMatchGmpForEveryTransformLength) {
    RandomProductsMatchGmp(GetParam(), nullptr, true);
    RandomProductsMatchGmp(GetParam(), SharedTeam(2), true);
}

INSTANTIATE_TEST_SUITE_P(Levels, BigProductsInParts, testing::ValuesIn(SupportedKernels()),
                         LevelParamName);

// A digit radix/2 - 1 passes on the balancing carry of a spread, so a run
// of them carries the decision of the digit after it across every range a
// transform fills on its own: runs to the end, runs ended by a digit that
// sends a carry and by one that sends none, at lengths of many ranges.
TEST_P(BigProducts, LongRunsThatPassTheBalancingCarry) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    const KernelLevel kernel = GetParam();
    constexpr int kHalf = R / 2;
    for (const int nfft : {1 << 12, 1 << 15}) {
        Workspace ws(nfft, nullptr, kernel);
        const int len = nfft / 2 + 1;
        for (const int32_t end : {-1, kHalf, kHalf - 2}) {
            Num a(len), b(len);
            RandomNumber(rng, len, Shape::kRandom, 5, a.data());
            RandomNumber(rng, len, Shape::kRandom, 5, b.data());
            // Digits 1 .. len - 1 of a: the run, then its end digit at three
            // quarters (none: the run reaches the last digit).
            for (int k = 1; k < len; ++k)
                a.data()[kFirstDigitWord + k] = kHalf - 1;
            if (end >= 0) a.data()[kFirstDigitWord + 3 * len / 4] = BigWord(end);
            Doubles D1(size_t(nfft + 2)), D2(size_t(nfft + 2));
            Num out(len);
            BigProduct(len, R, a.data(), b.data(), out.data(), nfft, D1.data(), D2.data(), ws.ctx);
            ASSERT_TRUE(
                OneOf(out.words(), ExpectedProducts(TakePart(a.data(), len, 0, len),
                                                    TakePart(b.data(), len, 0, len), len, nfft)))
                << "nfft " << nfft << " end digit " << end;
        }
    }
}

// The Newton steps go from short products to long ones and back on one
// workspace. At the vector levels the short products (natural order) take a
// small table of their own and leave the split table of the long ones (in
// bit-reversed order) in place, which the long ones then reuse unrebuilt;
// products of every length stay exact whatever came before them.
TEST_P(BigProducts, ShortAndLongProductsShareOneWorkspace) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    const KernelLevel kernel = GetParam();
    constexpr int kLong = 1 << 12;
    Workspace ws(kLong, nullptr, kernel);
    std::vector<double> splitTable;
    for (const int nfft : {kLong, 4, 8, 16, 32, 64, kLong / 2, 4, 32, kLong, 8, kLong}) {
        const int len = nfft / 2 + 1;
        Num a(len), b(len);
        RandomNumber(rng, len, Shape::kRandom, 20, a.data());
        RandomNumber(rng, len, Shape::kMixedRuns, 20, b.data());
        Doubles D1(size_t(nfft + 2)), D2(size_t(nfft + 2));
        Num out(len);
        BigProduct(len, R, a.data(), b.data(), out.data(), nfft, D1.data(), D2.data(), ws.ctx);
        ASSERT_TRUE(
            OneOf(out.words(), ExpectedProducts(TakePart(a.data(), len, 0, len),
                                                TakePart(b.data(), len, 0, len), len, nfft)))
            << "nfft " << nfft;
        if (!FftProductsBitReversed(kLong, ws.fft())) continue;
        const SplitTable held = ws.tables.split();
        ASSERT_EQ(held.order, SplitOrder::kBitReversed) << "after nfft " << nfft;
        EXPECT_EQ(held.length, kLong / 4) << "after nfft " << nfft;
        EXPECT_EQ(held.values, ws.table.data() + ws.tables.twiddleLength());
        const double* table = ws.table.data() + ws.tables.twiddleLength();
        const std::vector<double> now(table, table + kLong / 4);
        if (splitTable.empty()) splitTable = now;
        EXPECT_EQ(now, splitTable) << "the split table changed after nfft " << nfft;
    }
}

// The cross products of BigMul: a spectral product completed by an
// accumulation equals the sum of the two products made separately.
TEST_P(BigProducts, SpectralPlusAccumulateIsTheSum) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    for (int p = 1; p <= 12; ++p) {
        const int nfft = 1 << p;
        const int len = nfft / 2 + 1;
        Workspace ws(nfft, nullptr, GetParam());
        Num a(len), b(len), c(len), d(len);
        for (Num* x : {&a, &b, &c, &d})
            RandomNumber(rng, len, Shape::kRandom, 5, x->data());
        // As for the two cross products of BigMul: the same exponent term and
        // the same sign for both products.
        SetBigExponent(c.data(), a.exponent());
        SetBigExponent(d.data(), b.exponent());
        SetBigSign(c.data(), a.sign());
        SetBigSign(d.data(), b.sign());
        Doubles A(size_t(nfft + 2)), B(size_t(nfft + 2)), C(size_t(nfft + 2)), D(size_t(nfft + 2));
        BigToFftArray(len, R, nfft, 0, a.data(), A.data());
        BigToFftArray(len, R, nfft, 0, b.data(), B.data());
        BigToFftArray(len, R, nfft, 0, c.data(), C.data());
        BigToFftArray(len, R, nfft, 0, d.data(), D.data());
        FftMulSpectral(nfft, A.data(), B.data(), ws.fft());
        FftMulIntoHeld(nfft, C.data(), A.data(), ws.fft());  // C held
        FftMulAccumulate(nfft, C.data(), D.data(), B.data(), ws.fft());
        Num sum(nfft + 2);
        BigFromFftArray(nfft + 2, R, nfft, B.data(), sum.data());
        const mpq_class exact = ValueOf(a.data(), len) * ValueOf(b.data(), len) +
                                ValueOf(c.data(), len) * ValueOf(d.data(), len);
        // Room for every digit of the sum: the result is exact.
        Num expected(nfft + 2);
        SetTruncated(exact, nfft + 2, expected.data());
        ASSERT_EQ(sum.words(), expected.words()) << "nfft " << nfft;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, BigProducts, testing::ValuesIn(SupportedKernels()),
                         LevelParamName);

// The gather rounds every coefficient first and carries in integers, in
// blocks on a team, with the vector carries of each kernel level; the
// reference gather (the exact integer of the rounded coefficients, from GMP)
// is the oracle: the product's words (either neighbour where the places
// below the last digit lie within the gather's reach of half a unit) and the
// same largest distance from an integer for every team size and kernel
// level, for digits whose carries run far (nines) and cross the block
// boundaries. A coefficient pushed by 0.3 shows the distance.
TEST(BigFromFftArray, GivesTheSerialGathersDigitsOnEveryTeam) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    ThreadTeam two(2), three(3);
    ThreadTeam* teams[] = {nullptr, &two, &three};
    const Shape shapes[] = {Shape::kRandom, Shape::kNines, Shape::kSparse, Shape::kMixedRuns};
#ifdef WEXAL_SANITIZED
    constexpr int kLongest = 16;
#else
    constexpr int kLongest = 18;
#endif
    for (int p = 1; p <= kLongest; ++p) {
        const int nfft = 1 << p;
        const int half = nfft / 2 + 1;
        Workspace ws(nfft);
        for (const Shape shape : shapes) {
            Num a(half), b(half);
            RandomNumber(rng, half, shape, 30, a.data());
            RandomNumber(rng, half, shape, 30, b.data());
            std::vector<double> A(size_t(nfft + 2)), B(size_t(nfft + 2));
            BigToFftArray(half, R, nfft, 0, a.data(), A.data());
            BigToFftArray(half, R, nfft, 0, b.data(), B.data());
            FftMulPair(nfft, A.data(), B.data(), ws.fft());
            const bool push = shape == Shape::kRandom;
            // Coefficient 1, which every gather reads (as a digit or below the last one).
            if (push) B[2] += 0.3 * (nfft / 2);
            // Every length from a short product to more digits than it has.
            const ReferenceProduct product(R, nfft, B.data());
            for (int len : {1, 2, nfft / 2 + 1, nfft + 1, nfft + 2, nfft + 4}) {
                std::vector<double> D;
                const ReferenceGather expected = product.Gather(len);
                const double expectedDistance = expected.distance;
                ASSERT_LT(expectedDistance, push ? 0.31 : 0.01);
                if (push) {
                    ASSERT_GT(expectedDistance, 0.29);
                }
                for (ThreadTeam* team : teams) {
                    for (KernelLevel kernel : SupportedKernels()) {
                        D = B;
                        Num got(len);
                        const double distance =
                            BigFromFftArray(len, R, nfft, D.data(), got.data(), team, kernel);
                        ASSERT_TRUE(expected.Accepts(got.words()))
                            << "nfft " << nfft << " len " << len << " team " << Exec{team}.threads()
                            << " " << KernelLevelName(kernel) << "\n got "
                            << Describe(got.data(), len) << "\n not "
                            << Describe(expected.words.data(), len);
                        ASSERT_TRUE(got.GuardsIntact());
                        ASSERT_EQ(distance, expectedDistance);
                    }
                }
            }
        }
    }
}

// Coefficients no product of these lengths gives, chosen for the carries:
// near the largest magnitude the gather takes (2^50) with either sign, all
// negative, a carry or a borrow from the last place through every place
// above it, and long runs of nines and zeros broken by single carries, so
// that the carries cross the vector chunks and the blocks of every team. The
// coefficients sit up to 0.4 off their integers. The first few stay small and
// non-negative, so that the number, like every product the gather meets,
// keeps the sign of its wrap element.
enum class Coefficients {
    kNearTop,
    kJoinedTop,
    kJoinedTopAt29,
    kNegative,
    kCarryThroughAll,
    kBorrowThroughAll,
    kRuns,
    // Sums of half radix powers, (R/2 + a) + (R/2 + b) R + (R/2 + c) R^2
    // (a, b, c in -1 .. 1), plus R^3 / 2 at every other place: the vector
    // carries' place sums then often reach a digit of radix before their
    // last pass.
    kHalves
};

struct GatherCase {
    const char* name;
    Coefficients kind;
    int radix;
    // Whether the coefficients are small enough that the gather's sum in
    // doubles of the places below its last digit decides the rounding within
    // a unit, so that a gather with such a tail is checked too.
    bool tail;
};

// Coefficients 0 .. nfft of kind for radix; coefficient 0 is 3.
std::vector<double> ChosenCoefficients(std::mt19937_64& rng, Coefficients kind, int radix,
                                       int nfft) {
    std::uniform_real_distribution<double> off(-0.4, 0.4);
    std::uniform_int_distribution<int64_t> low(0, (int64_t{1} << 40) - 1);
    std::uniform_int_distribution<int64_t> negative(-(int64_t{1} << 46), 0);
    std::uniform_int_distribution<int> coin(0, 1), run(1, 3000);
    std::uniform_int_distribution<int> digit(0, radix - 1);
    std::vector<double> c(size_t(nfft + 1), 0.0);
    c[0] = 3;
    const double nine = radix - 1;
    int left = 0;
    double filler = 0;
    for (int j = 1; j <= nfft; ++j) {
        const bool lead = j <= 8;
        switch (kind) {
            case Coefficients::kNearTop:
                c[size_t(j)] =
                    lead ? digit(rng)
                         : (coin(rng) ? 1.0 : -1.0) * double((int64_t{1} << 50) - low(rng));
                c[size_t(j)] += off(rng);
                break;
            case Coefficients::kJoinedTop:
                // Integers between 2^51 and 2^52 of either sign, as products
                // joined from parts give at 2^28 doubles.
                c[size_t(j)] = lead ? digit(rng)
                                    : (coin(rng) ? 1.0 : -1.0) *
                                          double((int64_t{1} << 51) + (low(rng) << 10) + low(rng));
                break;
            case Coefficients::kJoinedTopAt29:
                // Integers, odd and even, between 2^52 and 1.5 2^52 of either
                // sign: products joined from parts at 2^29 doubles give up to
                // (2^28 + 1) 5000^2 = 6.7e15, where a double has no bits below
                // the units and the 2^52 shift would make an odd one even.
                c[size_t(j)] = lead ? digit(rng)
                                    : (coin(rng) ? 1.0 : -1.0) *
                                          double((int64_t{1} << 52) + (low(rng) << 11) + low(rng));
                break;
            case Coefficients::kNegative:
                c[size_t(j)] = (lead ? digit(rng) : double(negative(rng))) + off(rng);
                break;
            case Coefficients::kCarryThroughAll:
                c[size_t(j)] = j == nfft ? radix : nine;
                break;
            case Coefficients::kBorrowThroughAll:
                c[size_t(j)] = j == nfft ? -1 : 0;
                break;
            case Coefficients::kHalves: {
                const double h = radix / 2;
                const auto near = [&] { return h + double(coin(rng) - coin(rng)); };
                c[size_t(j)] = lead ? digit(rng)
                                    : near() + near() * radix + near() * radix * radix +
                                          (coin(rng) ? h * radix * radix * radix : 0.0);
                break;
            }
            case Coefficients::kRuns:
                if (lead) {
                    c[size_t(j)] = digit(rng);
                } else if (left == 0) {
                    // A run of nines or zeros, its last place carrying or borrowing one.
                    left = run(rng);
                    filler = coin(rng) ? nine : 0;
                    c[size_t(j)] = double(low(rng)) + off(rng);
                } else {
                    c[size_t(j)] = filler + (--left == 0 ? (filler == 0 ? -1 : 1) : 0);
                }
                break;
        }
    }
    return c;
}

// The sum of the rounded c[j] radix^(hi - 1 - j) for j in lo .. hi - 1.
mpz_class RoundedSum(const std::vector<double>& c, int radix, int lo, int hi) {
    if (hi - lo == 1) return mpz_class(std::to_string(int64_t(std::nearbyint(c[size_t(lo)]))));
    const int mid = lo + (hi - lo) / 2;
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), unsigned(radix), unsigned(hi - mid));
    return RoundedSum(c, radix, lo, mid) * power + RoundedSum(c, radix, mid, hi);
}

// The words of the exact sum of the rounded coefficients c[k] at place k (a
// positive sum) to len digits, len more than it has places: radix 10^k or 2^k.
WordVector ExactGather(const std::vector<double>& c, int radix, int len) {
    const int places = int(c.size());
    const mpz_class sum = RoundedSum(c, radix, 0, places);
    int base = 10, width = 0;
    for (int r = 1; r < radix; r *= 10)
        ++width;
    if ((radix & (radix - 1)) == 0) {
        base = 2;
        width = 0;
        for (int r = 1; r < radix; r *= 2)
            ++width;
    }
    std::string text = sum.get_str(base);
    const size_t digits = (text.size() + size_t(width) - 1) / size_t(width);
    text.insert(0, digits * size_t(width) - text.size(), '0');
    if (digits > size_t(len)) return {};
    WordVector words(size_t(BigWords(len)), 0);
    SetBigSign(words.data(), 1);
    SetBigExponent(words.data(), int32_t(digits) - places);
    for (size_t k = 0; k < digits; ++k)
        words[k + kFirstDigitWord] =
            BigWord(std::stol(text.substr(k * size_t(width), size_t(width)), nullptr, base));
    return words;
}

class GatherCarries : public testing::TestWithParam<GatherCase> {};

// Against the exact sum from GMP with every coefficient a digit, and against
// the reference gather with a tail below the last digit; the distance is the
// largest of the coefficients read.
TEST_P(GatherCarries, GiveTheExactDigitsAndDistance) {
    const GatherCase& gc = GetParam();
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    ThreadTeam two(2), three(3);
    ThreadTeam* teams[] = {nullptr, &two, &three};
    for (int nfft : {64, 4096, 1 << 17}) {
        const std::vector<double> c = ChosenCoefficients(rng, gc.kind, gc.radix, nfft);
        // D as a backward transform leaves it: element j + 1 holds coefficient
        // j times nfft/2, element 1 coefficients 0 and nfft together, and the
        // wrap element the leading product, coefficient 0.
        const double weight = nfft / 2;
        std::vector<double> B(size_t(nfft + 2));
        for (int j = 1; j < nfft; ++j)
            B[size_t(j + 1)] = c[size_t(j)] * weight;
        B[1] = (c[0] + c[size_t(nfft)]) * weight;
        B[size_t(nfft + 1)] = c[0];
        std::vector<int> lengths{nfft + 2};
        if (gc.tail) lengths.push_back(nfft / 2 + 1);
        for (int len : lengths) {
            std::vector<double> D;
            ReferenceGather expected;
            if (len == nfft + 2) {
                expected.words = ExactGather(c, gc.radix, len);
                for (int j = 1; j <= nfft; ++j) {
                    expected.distance = std::max(
                        expected.distance, std::fabs(c[size_t(j)] - std::nearbyint(c[size_t(j)])));
                }
            } else {
                expected = test::ReferenceFromFftArray(len, gc.radix, nfft, B.data());
            }
            const double expectedDistance = expected.distance;
            for (ThreadTeam* team : teams) {
                for (KernelLevel kernel : SupportedKernels()) {
                    D = B;
                    Num got(len);
                    const double distance =
                        BigFromFftArray(len, gc.radix, nfft, D.data(), got.data(), team, kernel);
                    ASSERT_TRUE(expected.Accepts(got.words()))
                        << "nfft " << nfft << " len " << len << " team " << Exec{team}.threads()
                        << " " << KernelLevelName(kernel);
                    ASSERT_TRUE(got.GuardsIntact());
                    ASSERT_EQ(distance, expectedDistance);
                }
            }
        }
    }
}

// The radix of the run; the smallest the vector carries take (2^13); the
// largest a BigWord holds (2^14), whose vector carries leave digits up to
// radix + 1 in the words before their last pass (Halves); and one below
// 2^13, carried by the serial chains. The serial oracle's double arithmetic
// does not reach 2^50 (nor the joined integers up to 1.5 2^52).
const GatherCase kGatherCases[] = {
    {"NearTop", Coefficients::kNearTop, R, false},
    {"JoinedTop", Coefficients::kJoinedTop, R, false},
    {"JoinedTopRadix8192", Coefficients::kJoinedTop, 8192, false},
    {"JoinedTopRadix100", Coefficients::kJoinedTop, 100, false},
    {"JoinedTopAt29", Coefficients::kJoinedTopAt29, R, false},
    {"JoinedTopAt29Radix8192", Coefficients::kJoinedTopAt29, 8192, false},
    {"JoinedTopAt29Radix100", Coefficients::kJoinedTopAt29, 100, false},
    {"Negative", Coefficients::kNegative, R, true},
    {"CarryThroughAll", Coefficients::kCarryThroughAll, R, true},
    {"BorrowThroughAll", Coefficients::kBorrowThroughAll, R, true},
    {"Runs", Coefficients::kRuns, R, true},
    {"NearTopRadix8192", Coefficients::kNearTop, 8192, false},
    {"RunsRadix8192", Coefficients::kRuns, 8192, true},
    {"Halves", Coefficients::kHalves, R, false},
    {"HalvesLargestRadix", Coefficients::kHalves, kLargestRadix, false},
    {"NearTopLargestRadix", Coefficients::kNearTop, kLargestRadix, false},
    {"CarryThroughAllLargestRadix", Coefficients::kCarryThroughAll, kLargestRadix, true},
    {"RunsLargestRadix", Coefficients::kRuns, kLargestRadix, true},
    {"NearTopRadix100", Coefficients::kNearTop, 100, false},
    {"NegativeRadix100", Coefficients::kNegative, 100, true},
    {"RunsRadix100", Coefficients::kRuns, 100, true},
    {"CarryThroughAllRadix100", Coefficients::kCarryThroughAll, 100, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, GatherCarries, testing::ValuesIn(kGatherCases),
                         [](const testing::TestParamInfo<GatherCase>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace wexal::test
