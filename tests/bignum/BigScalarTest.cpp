// Multiplication and division by machine integers and halving, against
// exact GMP arithmetic.
#include <gtest/gtest.h>

#include <climits>

#include "bignum/bignum.h"
#include "exec/ThreadTeam.h"
#include "tests/bignum/ProductSupport.h"
#include "tests/reference/BigReference.h"
#include "tests/support/TestSupport.h"

namespace wexal::test {
namespace {

// Runs the multiply, divide and halve routines on numbers stored as a sign word, an exponent word
// and then radix digits, and compares results word for word. In the random tests GMP computes the
// exact rational, SetTruncated cuts it to len digits, and the routine then writes either over its
// input or into a second buffer. A table of small worked cases adds lengths one and two, where the
// carry of a product can be longer than the number and is rounded instead of truncated. One seeded
// generator feeds each random test, so adding or moving a draw changes the cases after it.
constexpr int R = kRadix;

// Picks one of six classes with equal chance, because a uniform draw over all 32-bit values would
// land in -3 to 3 only 7 times in 2^32. The other classes give factors of about one radix digit,
// powers of two, and the three values at each end of the range.
int32_t RandomFactor(std::mt19937_64& rng) {
    auto uniform = [&](int64_t lo, int64_t hi) {
        return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
    };
    switch (uniform(0, 5)) {
        case 0:
            return int32_t(uniform(-3, 3));
        case 1:
            return int32_t(uniform(-10000, 10000));
        case 2:
            // A shift of 30 is the largest that keeps the power positive in an int32_t.
            return int32_t(1) << uniform(0, 30);
        case 3:
            return INT_MIN + int32_t(uniform(0, 2));
        case 4:
            return INT_MAX - int32_t(uniform(0, 2));
        default:
            return int32_t(uniform(INT_MIN, INT_MAX));
    }
}

// Each scalar operation must give the truncation of its exact result to len
// digits (in place or not), whatever the digit pattern.
TEST(BigScalar, RandomCasesAreExactTruncations) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int c = 0; c < 5000 * TestScale(); ++c) {
        // From len 3 up the carry of a product by any 32-bit factor fits.
        const int len = c % 1000 == 999 ? 30000 : uniform(3, 300);
        Num x(len);
        RandomNumber(rng, len, Shape(uniform(0, 4)), 1000, x.data());
        if (uniform(0, 3) == 0) x.data()[kFirstDigitWord] = 1;  // the exact case of halving
        if (uniform(0, 19) == 0) BigZero(len, R, x.data());
        const int32_t k = RandomFactor(rng);
        const int op = uniform(0, 2);
        const bool inPlace = uniform(0, 1) == 1;

        mpq_class exact = ValueOf(x.data(), len);
        if (op == 0) exact *= k;
        if (op == 1 && k != 0) exact /= k;
        if (op == 2) exact /= 2;
        exact.canonicalize();
        Num expected(len);
        SetTruncated(exact, len, expected.data());
        if (op == 1 && k == 0) expected = x;  // division by zero leaves out as it was

        Num work = x, out(len);
        BigWord* target = inPlace ? work.data() : out.data();
        if (!inPlace) out = x;
        int rc = 0;
        if (op == 0) BigMulInt(len, R, work.data(), k, target);
        if (op == 1) rc = BigDivInt(len, R, work.data(), k, target);
        if (op == 2) BigHalve(len, R, work.data(), target);
        ASSERT_EQ(rc, op == 1 && k == 0 ? -1 : 0);
        ASSERT_EQ(WordVector(target, target + BigWords(len)), expected.words())
            << "case " << c << " op " << op << " k " << k << " in place " << inPlace
            << "\n x: " << Describe(x.data(), len);
        ASSERT_TRUE(work.GuardsIntact() && out.GuardsIntact());
    }
}

// Long numbers on teams of 1 to 4 threads: halving, and multiplying and
// dividing by factors of every size, give the exact truncated result, in
// place or not. The blocks of a team meet odd digits, runs of nines that a
// carry passes through, and (for divisors of several digits) dividend
// digits read past a block's end that the next block overwrites in place.
TEST(BigScalar, OnTeamsGiveTheExactResult) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int c = 0; c < 24 * TestScale(); ++c) {
        // The shortest lengths that teams cut into blocks come first, for each operation.
        const int len = c < 6 ? (1 << 15) + c / 3 : uniform(1 << 15, 3 << 15);
        const char op = "h*/"[c % 3];
        Num x(len);
        RandomNumber(rng, len, c % 4 == 1 ? Shape::kNines : Shape::kRandom, 1000, x.data());
        if (c % 2 == 0)
            x.data()[kFirstDigitWord] = 1;  // halving's exact case, one place further on
        int32_t k = 2;
        if (op != 'h') {
            k = c % 6 < 3 ? 1000 : RandomFactor(rng);
            if (k == 0) k = 16;
        }
        mpq_class exact = ValueOf(x.data(), len);
        if (op == '*') exact *= k;
        if (op != '*') exact /= k;
        exact.canonicalize();
        Num expected(len);
        SetTruncated(exact, len, expected.data());
        for (int size = 1; size <= 4; ++size) {
            for (const bool inPlace : {false, true}) {
                Num work = x, out(len, 31);
                BigWord* target = inPlace ? work.data() : out.data();
                ThreadTeam* team = SharedTeam(size);
                if (op == 'h') BigHalve(len, R, work.data(), target, team);
                if (op == '*') BigMulInt(len, R, work.data(), k, target, team);
                if (op == '/') BigDivInt(len, R, work.data(), k, target, team);
                ASSERT_EQ(WordVector(target, target + BigWords(len)), expected.words())
                    << "case " << c << " op " << op << " k " << k << " team " << size
                    << " in place " << inPlace;
                ASSERT_TRUE(work.GuardsIntact() && out.GuardsIntact());
            }
        }
    }
}

struct ScalarCase {
    const char* name;
    char op;  // '*', '/', 'h'
    WordVector x;
    int32_t k;
    WordVector expected;
};

class BigScalarEdge : public testing::TestWithParam<ScalarCase> {};

TEST_P(BigScalarEdge, GivesTheDefinedResult) {
    const ScalarCase& c = GetParam();
    Num x = FromWords(c.x);
    // The 31s are the expected result of DivByZeroLeavesOut, so this fill and that row must change
    // together.
    Num out(x.len(), 31);
    if (c.op == '*') BigMulInt(x.len(), R, x.data(), c.k, out.data());
    if (c.op == '/') BigDivInt(x.len(), R, x.data(), c.k, out.data());
    if (c.op == 'h') BigHalve(x.len(), R, x.data(), out.data());
    EXPECT_EQ(out.words(), c.expected);
    EXPECT_TRUE(out.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BigScalarEdge,
    testing::Values(
        ScalarCase{"MulByZero", '*', Words(-1, 5, {3, 4}), 0, Words(0, 0, {0, 0})},
        ScalarCase{"MulByMinusOne", '*', Words(1, -2, {3, 4}), -1, Words(-1, -2, {3, 4})},
        ScalarCase{"MulNinesByTwo", '*', Words(1, 0, {9999, 9999, 9999}), 2,
                   Words(1, 1, {1, 9999, 9999})},
        ScalarCase{"MulHalfBySix", '*', Words(1, -1, {5000, 0}), 6, Words(1, 0, {3, 0})},
        ScalarCase{"MulZeroByFactor", '*', Words(0, 0, {0, 0}), 77, Words(0, 0, {0, 0})},
        // The carry has more digits than the number: it is rounded into place.
        ScalarCase{"MulLengthOneLongCarry", '*', Words(1, 0, {1234}), 100000000,
                   Words(1, 2, {1234})},
        ScalarCase{"MulLengthOneCarryRoundsUp", '*', Words(1, 0, {5000}), 999999,
                   Words(1, 2, {50})},
        // A carry that rounds up to a power of the radix gains a digit.
        ScalarCase{"MulLengthOneCarryRoundsToPower", '*', Words(1, 0, {9999}), 100010000,
                   Words(1, 3, {1})},
        ScalarCase{"DivByOne", '/', Words(-1, 3, {17, 9999}), 1, Words(-1, 3, {17, 9999})},
        ScalarCase{"DivByMinusOne", '/', Words(1, 3, {17, 9999}), -1, Words(-1, 3, {17, 9999})},
        ScalarCase{"OneDivThree", '/', Words(1, 0, {1, 0, 0, 0}), 3,
                   Words(1, -1, {3333, 3333, 3333, 3333})},
        ScalarCase{"FourDivTwoPow24", '/', Words(1, 0, {4, 0, 0}), 1 << 24,
                   Words(1, -2, {23, 8418, 5791})},
        ScalarCase{"DivZero", '/', Words(0, 0, {0, 0}), 7, Words(0, 0, {0, 0})},
        ScalarCase{"DivByZeroLeavesOut", '/', Words(1, 0, {5, 5}), 0,
                   WordVector(size_t(BigWords(2)), 31)},
        ScalarCase{"HalveOne", 'h', Words(1, 0, {1, 0, 0}), 0, Words(1, -1, {5000, 0, 0})},
        ScalarCase{"HalveThree", 'h', Words(1, 0, {3, 0}), 0, Words(1, 0, {1, 5000})},
        ScalarCase{"HalveOddLastDigitDropsHalf", 'h', Words(-1, 4, {2, 7}), 0,
                   Words(-1, 4, {1, 3})},
        ScalarCase{"HalveLeadingOneExact", 'h', Words(1, 4, {1, 7}), 0, Words(1, 3, {5003, 5000})},
        ScalarCase{"HalveLengthOneOfOne", 'h', Words(1, 2, {1}), 0, Words(1, 1, {5000})},
        ScalarCase{"HalveZero", 'h', Words(0, 0, {0, 0}), 0, Words(0, 0, {0, 0})}),
    [](const testing::TestParamInfo<ScalarCase>& p) { return p.param.name; });

}  // namespace
}  // namespace wexal::test
