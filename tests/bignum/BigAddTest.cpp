// Addition, subtraction, rounding and comparison of BigReal numbers against
// exact GMP arithmetic.
#include <gtest/gtest.h>

#include <algorithm>

#include "bignum/bignum.h"
#include "exec/ThreadTeam.h"
#include "tests/bignum/ProductSupport.h"
#include "tests/reference/BigReference.h"
#include "tests/support/TestSupport.h"

namespace wexal::test {
namespace {

// Digits run from 0 to R - 1. The literals used below, such as 9999 for the largest digit and 5000
// for the half, fit only a radix of 10000, as does the count of four decimal digits per place in
// ExpectedSum.
constexpr int R = kRadix;

// The list must not hold more than len digits, because nothing checks the count. With a shorter
// list the remaining places keep what the Num constructor put there.
Num Make(int len, int sign, int32_t exponent, std::initializer_list<int32_t> digits) {
    Num num(len);
    SetBigSign(num.data(), sign);
    SetBigExponent(num.data(), exponent);
    int k = 0;
    for (int32_t d : digits)
        num.data()[kFirstDigitWord + k++] = BigWord(d);
    return num;
}

// The result that addition or subtraction defines: the operand with the
// larger exponent keeps all its digits, the other loses the digits shifted
// past the last place before the exact integer sum or difference is taken;
// a carry out of the front drops the lowest digit, a difference is moved to
// the front over its leading zeros.
void ExpectedSum(int len, const BigWord* a, const BigWord* b, bool subtract, BigWord* out) {
    // Negating b's sign turns a subtraction into an addition of signed numbers, so from here on
    // only the two signs decide between summing and differencing the magnitudes.
    const int sa = BigSign(a);
    const int sb = subtract ? -BigSign(b) : BigSign(b);
    // A zero operand is settled first so that its exponent takes no part in the alignment. If both
    // are zero, b is picked and the sign stays 0.
    if (sa == 0 || sb == 0) {
        const BigWord* nonzero = sa != 0 ? a : b;
        const int sign = sa != 0 ? sa : sb;
        SetFromDigits(sign, BigExponent(nonzero), DigitsOf(nonzero, len), len, out);
        return;
    }
    const bool aFirst = BigExponent(a) >= BigExponent(b);
    const BigWord* x = aFirst ? a : b;
    const BigWord* y = aFirst ? b : a;
    // The shift is capped at len because y has only len digits: dividing by R^len already leaves
    // 0, and a larger gap would only build a huge power. With len 3 and exponents 10 and 7 the
    // shift is 3, and 9999 9999 9999 / R^3 is 0.
    const long shift = std::min<long>(long(BigExponent(x)) - long(BigExponent(y)), len);
    mpz_class shiftPow;
    mpz_ui_pow_ui(shiftPow.get_mpz_t(), R, (unsigned long)shift);
    mpz_class lenPow;
    mpz_ui_pow_ui(lenPow.get_mpz_t(), R, (unsigned long)len);
    // Integer division truncates, which is exactly the loss of the digits shifted past the last
    // place; nothing is rounded.
    const mpz_class yt = DigitsOf(y, len) / shiftPow;
    mpz_class z;
    int32_t exponent = BigExponent(x);
    int sign;
    if (sa == sb) {
        z = DigitsOf(x, len) + yt;
        sign = sa;
        // Both terms are below R^len, so the sum is below 2 R^len and one division is enough. With
        // len 1, 6000 + 7000 = 13000 reaches 10000, becomes 1, and the exponent rises by one.
        if (z >= lenPow) {
            z /= R;
            ++exponent;
        }
    } else {
        // Of two normalised numbers the one with the larger exponent is larger.
        const int c = BigExponent(a) != BigExponent(b) ? (BigExponent(a) > BigExponent(b) ? 1 : -1)
                                                       : cmp(DigitsOf(a, len), DigitsOf(b, len));
        // Equal magnitudes count as a being bigger. Then z is 0 and both scaling steps below are
        // skipped, so the exponent reaches SetFromDigits unadjusted.
        const bool aBigger = c >= 0;
        // The larger magnitude always has the larger or equal exponent.
        const BigWord* big = aBigger ? a : b;
        const BigWord* small = aBigger ? b : a;
        const long s = std::min<long>(long(BigExponent(big)) - long(BigExponent(small)), len);
        mpz_ui_pow_ui(shiftPow.get_mpz_t(), R, (unsigned long)s);
        // This cannot go negative: with equal exponents cmp has put the larger digits first, and
        // with different ones the shifted operand has lost at least one place while big still has
        // a nonzero leading digit.
        z = DigitsOf(big, len) - DigitsOf(small, len) / shiftPow;
        exponent = BigExponent(big);
        sign = aBigger ? sa : sb;
        // R^(len - 1) is the smallest integer that fills all len places, so a nonzero z below it
        // still has leading zeros.
        const mpz_class low = lenPow / R;
        // The places z lacks at once (its decimal length may count one too
        // many), then one at a time.
        const long places = long((mpz_sizeinbase(z.get_mpz_t(), 10) + 3) / 4);
        // Cancellation can leave thousands of places to move, so they are made up with one
        // multiplication instead of one long multiplication per place. The estimate of places is
        // never too small, so z is never moved too far.
        if (z != 0 && places < len) {
            mpz_class movePow;
            mpz_ui_pow_ui(movePow.get_mpz_t(), R, (unsigned long)(len - places));
            z *= movePow;
            exponent -= int32_t(len - places);
        }
        // Makes up the place that an overcounted decimal length hides. Example with len 3: 1 0 0
        // at exponent 0 minus 1 0 0 at exponent -2 gives z = 10^8 - 1. Counted as 8 decimal digits
        // it has 2 places and is moved above; counted as 9 it seems to have 3 and is moved here.
        // Either way the result is 9999 9999 0 at exponent -1.
        while (z != 0 && z < low) {
            z *= R;
            --exponent;
        }
    }
    SetFromDigits(sign, exponent, z, len, out);
}

// The random test draws a form as Alias(uniform(0, 3)), so the enumerators must stay numbered from
// 0 without gaps, and a new one needs a wider draw there.
enum class Alias { kNone, kOutIsA, kOutIsB, kAllSame };

// Runs BigAdd or BigSub in the given aliasing form, on team's threads when
// given, with the kernel level's loops; a and b are copied first.
WordVector RunSum(int len, const Num& a, const Num& b, bool subtract, Alias alias,
                  bool* guardsIntact, ThreadTeam* team = nullptr,
                  KernelLevel kernel = KernelLevel::kScalar) {
    // Both functions share one signature, so a single pointer serves for either; the lambda below
    // then binds the team and the kernel level.
    auto sum = subtract ? BigSub : BigAdd;
    auto op = [&](int length, int radix, const BigWord* p, const BigWord* q, BigWord* out) {
        sum(length, radix, p, q, out, team, kernel);
    };
    // The output starts filled with 77, so a word that the operation fails to write shows up in
    // the comparison. Working on copies lets the caller's a and b still serve for the expected
    // result and the failure message.
    Num x = a, y = b, out(len, 77);
    BigWord* result = out.data();
    switch (alias) {
        case Alias::kNone:
            op(len, R, x.data(), y.data(), out.data());
            break;
        case Alias::kOutIsA:
            op(len, R, x.data(), y.data(), x.data());
            result = x.data();
            break;
        case Alias::kOutIsB:
            op(len, R, x.data(), y.data(), y.data());
            result = y.data();
            break;
        // Only x takes part here and b is ignored, so callers must compute the expected result
        // from a and a.
        case Alias::kAllSame:
            op(len, R, x.data(), x.data(), x.data());
            result = x.data();
            break;
    }
    *guardsIntact = x.GuardsIntact() && y.GuardsIntact() && out.GuardsIntact();
    // result points into one of the local numbers, so the words are copied into the returned
    // vector before those go out of scope.
    return {result, result + BigWords(len)};
}

TEST(BigAdd, RandomCasesMatchExactArithmetic) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    // Both bounds are inclusive, so uniform(0, R - 1) can give every digit and uniform(0, 4) every
    // entry of shapes.
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const Shape shapes[] = {Shape::kRandom, Shape::kNines, Shape::kZeros, Shape::kSparse,
                            Shape::kMixedRuns};
    const std::vector<KernelLevel> kernels = SupportedKernels();
    const int cases = 6000 * TestScale();
    for (int c = 0; c < cases; ++c) {
        // One case in 500 is long, which makes 12 of the 6000 cases at scale 1; the rest stay
        // short so that the exact arithmetic remains quick.
        const int len = c % 500 == 499 ? 100000 : uniform(1, 300);
        Num a(len), b(len);
        RandomNumber(rng, len, shapes[uniform(0, 4)], 1000, a.data());
        // Values 4 and 5 have no branch of their own: a and b then keep the exponents they were
        // drawn with.
        const int relation = uniform(0, 5);
        if (relation == 0) {
            // Cancellation: b is a with a few low digits changed, same exponent.
            b = a;
            const int changes = uniform(1, 3);
            for (int i = 0; i < changes; ++i)
                b.data()[kFirstDigitWord + uniform(0, len - 1)] = BigWord(uniform(0, R - 1));
            // The replaced digit may be the leading one and may be drawn as 0. ExpectedSum judges
            // magnitudes by the exponents first, which holds only while the leading digit of a
            // nonzero number is nonzero.
            if (b.digit(0) == 0) b.data()[kFirstDigitWord] = 1;
        } else {
            RandomNumber(rng, len, shapes[uniform(0, 4)], 1000, b.data());
            if (relation == 1) SetBigExponent(b.data(), a.exponent());
            // The gap of 1 to len + 2 covers partial overlap, the exact gap of len at which
            // nothing of b is left, and a little beyond it.
            if (relation == 2) SetBigExponent(b.data(), a.exponent() - uniform(1, len + 2));
            // The opposite order: b is so far above a that all of a's digits are shifted out,
            // which also exercises the exchange of the operands.
            if (relation == 3) SetBigExponent(b.data(), a.exponent() + uniform(len, len + 5));
        }
        // Comes after the exponents are set, since BigZero writes the exponent word as well.
        if (uniform(0, 9) == 0) BigZero(len, R, (uniform(0, 1) ? a : b).data());
        const bool subtract = uniform(0, 1) == 1;
        const Alias alias = Alias(uniform(0, 3));
        const Num& second = alias == Alias::kAllSame ? a : b;

        // Each case runs at one randomly drawn kernel level, unlike the team test below, which
        // runs every supported level on the same operands.
        const KernelLevel kernel = kernels[size_t(uniform(0, int(kernels.size()) - 1))];

        Num expected(len);
        ExpectedSum(len, a.data(), second.data(), subtract, expected.data());
        bool guards = false;
        const auto got = RunSum(len, a, second, subtract, alias, &guards, nullptr, kernel);
        ASSERT_TRUE(guards) << "case " << c;
        ASSERT_EQ(got, expected.words())
            << "case " << c << (subtract ? " sub" : " add") << " alias " << int(alias) << ' '
            << KernelLevelName(kernel) << "\n a: " << Describe(a.data(), len)
            << "\n b: " << Describe(second.data(), len);
    }
}

// Numbers long enough for the blocks of a team: how the second operand
// stands to the first.
enum class Relation {
    kSameExponent,  // shift 0, leading digits that often carry out of the front
    kFewPlaces,     // shift 1 .. 8
    kAboutHalf,     // shift about len / 2, as in the long products
    kNearLen,       // shift len - 8 .. len + 3
    kHalfCancels,   // equal first half: the difference moves len/2 places to the front
    kMostCancel,    // a few low digits differ: it moves nearly len places
    kCarryRuns,     // runs of radix - 1 and of 0 across the block boundaries
    kShortRuns,     // many runs that carry or borrow through a few to a few thousand places
};

// name becomes the suffix of the test's name, so it must be unique in the suite and hold only
// characters that GoogleTest accepts there: letters, digits and underscores.
struct TeamSumCase {
    const char* name;
    Relation relation;
};

class BigAddOnTeam : public testing::TestWithParam<TeamSumCase> {};

// The blocks of every team size give the one-thread result, which is the
// exact one, in every aliasing form, for addition and subtraction.
TEST_P(BigAddOnTeam, MatchesOneThreadAndExactArithmetic) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const Relation relation = GetParam().relation;
    for (int c = 0; c < 4 * TestScale(); ++c) {
        // The first case has exactly 32768 digits, a power of two; the others are drawn between
        // 32768 and 98304, so their ends seldom fall on a round boundary.
        const int len = c == 0 ? 1 << 15 : uniform(1 << 15, 3 << 15);
        Num a(len), b(len);
        const Shape shape = relation == Relation::kCarryRuns ? Shape::kMixedRuns : Shape::kRandom;
        RandomNumber(rng, len, shape, 1000, a.data());
        RandomNumber(rng, len, shape, 1000, b.data());
        BigWord* ad = a.data() + kFirstDigitWord;
        BigWord* bd = b.data() + kFirstDigitWord;
        switch (relation) {
            case Relation::kSameExponent:
                SetBigExponent(b.data(), a.exponent());
                // Two leading digits of at least R / 2 add up to R or more, so a sum of the
                // magnitudes is certain to carry out of the front: 5000 + 5000 = 10000.
                if (uniform(0, 1)) {
                    ad[0] = BigWord(uniform(R / 2, R - 1));
                    bd[0] = BigWord(uniform(R / 2, R - 1));
                }
                break;
            case Relation::kFewPlaces:
                SetBigExponent(b.data(), a.exponent() - uniform(1, 8));
                break;
            case Relation::kAboutHalf:
                SetBigExponent(b.data(), a.exponent() - len / 2 + uniform(-2, 2));
                break;
            case Relation::kNearLen:
                // The drawn -3 to 8 reduces the gap, so it runs from len + 3 down to len - 8 and
                // crosses the point where b stops contributing.
                SetBigExponent(b.data(), a.exponent() - len + uniform(-3, 8));
                break;
            case Relation::kHalfCancels:
                // Copying from the exponent word on leaves b's own sign in place; the digits after
                // the copied part remain random.
                std::copy(a.data() + kExponentWord,
                          a.data() + kFirstDigitWord + len / 2 + uniform(-2, 2),
                          b.data() + kExponentWord);
                break;
            case Relation::kMostCancel:
                std::copy(a.data() + kExponentWord, a.data() + kFirstDigitWord + len,
                          b.data() + kExponentWord);
                // The draws may hit the same place twice or repeat the old digit, so fewer than
                // three digits may differ, and the difference can even be 0.
                for (int k = 0; k < 3; ++k)
                    bd[uniform(len - 40, len - 1)] = BigWord(uniform(0, R - 1));
                break;
            case Relation::kShortRuns: {
                // Runs whose sum is radix - 1 (b = radix - 1 - a) or whose
                // difference is 0 (b = a), of 1 to 3000 places, mostly
                // ending on a place that carries (borrows) into them: they
                // start and end anywhere, so across the boundaries of the
                // vectors, chunks and blocks.
                SetBigExponent(b.data(), a.exponent());
                // k counts from the leading digit, so a run is laid down from its most significant
                // place and the place following it is the one that carries or borrows into it.
                for (int k = uniform(0, 40); k < len;) {
                    const int run = uniform(1, 3000);
                    const bool carries = uniform(0, 1) == 1;
                    // With ad[k] = 1234 the partner is 8765: the pair sums to 9999, and a carry
                    // from below makes it 10000, which writes 0 and passes the carry on. With
                    // equal digits the pair gives 0, and a borrow turns that into 9999 and passes
                    // on.
                    for (int r = 0; r < run && k < len; ++r, ++k)
                        bd[k] = carries ? R - 1 - ad[k] : ad[k];
                    if (k < len && uniform(0, 3) != 0) {
                        // The place below the run carries (borrows) into it.
                        ad[k] = BigWord(carries ? uniform(1, R - 1) : uniform(0, R - 2));
                        bd[k] = BigWord(carries ? uniform(R - ad[k], R - 1)
                                                : uniform(ad[k] + 1, R - 1));
                    }
                    // The step is at least 1, so the next run cannot overwrite the place that was
                    // just set; the places skipped keep their random digits.
                    k += uniform(1, 300);
                }
                // A carrying run that starts at place 0 over a leading 9999 sets bd[0] to 0, which
                // would leave b unnormalised. a needs no such repair, as its digits change only
                // after a run of at least one place.
                if (bd[0] == 0) bd[0] = 1;
                break;
            }
            case Relation::kCarryRuns: {
                // Either radix - 1 over 0 (a sum of the magnitudes carries
                // from the last digit through every block) or the same digit
                // in both (their difference borrows through every block).
                const bool carries = uniform(0, 1) == 1;
                // Used only by the borrowing variant, as the digit that both numbers share.
                const int32_t run = uniform(0, R - 1);
                for (int k = 1; k < len - 1; ++k) {
                    ad[k] = BigWord(carries ? R - 1 : run);
                    bd[k] = BigWord(carries ? 0 : run);
                }
                if (carries) {
                    // The last digits sum to at least R, and every inner place then has 9999 + 0 +
                    // 1 = 10000, so the carry travels up to the leading digit.
                    ad[len - 1] = BigWord(uniform(1, R - 1));
                    bd[len - 1] = BigWord(uniform(R - ad[len - 1], R - 1));
                } else {
                    // b's last digit is larger than a's, so a - b borrows at the last place and
                    // every inner place computes 0 - 1, giving 9999 and a further borrow.
                    ad[len - 1] = BigWord(uniform(0, R - 2));
                    bd[len - 1] = BigWord(uniform(ad[len - 1] + 1, R - 1));
                }
                ad[0] = BigWord(uniform(2, R - 1));
                // In the borrowing variant b's leading digit is one less than a's, so a stays the
                // larger magnitude and the borrow ends at the front as 1 - 1 = 0, forcing a move
                // by one place. Starting ad[0] at 2 keeps bd[0] nonzero.
                bd[0] = BigWord(carries ? uniform(1, R - 1) : ad[0] - 1);
                SetBigExponent(b.data(), a.exponent());
                break;
            }
        }
        if (uniform(0, 1)) SetBigSign(b.data(), -b.sign());
        // Whatever the two signs are, one of these passes adds the magnitudes and the other
        // subtracts them, so every relation meets both paths.
        for (const bool subtract : {false, true}) {
            Num expectedAB(len), expectedAA(len);
            ExpectedSum(len, a.data(), b.data(), subtract, expectedAB.data());
            ExpectedSum(len, a.data(), a.data(), subtract, expectedAA.data());
            for (const Alias alias :
                 {Alias::kNone, Alias::kOutIsA, Alias::kOutIsB, Alias::kAllSame}) {
                const Num& second = alias == Alias::kAllSame ? a : b;
                const Num& expected = alias == Alias::kAllSame ? expectedAA : expectedAB;
                // The run without a team comes first, so that a failure shows whether the kernel
                // level's loops are at fault by themselves or only in combination with a team.
                for (const KernelLevel kernel : SupportedKernels()) {
                    bool guards = false;
                    ASSERT_EQ(RunSum(len, a, second, subtract, alias, &guards, nullptr, kernel),
                              expected.words())
                        << "case " << c << " one thread " << KernelLevelName(kernel);
                    // Size 1 differs from the run above: a team is passed, although it has a
                    // single member.
                    for (int size = 1; size <= 4; ++size) {
                        const auto got = RunSum(len, a, second, subtract, alias, &guards,
                                                SharedTeam(size), kernel);
                        ASSERT_TRUE(guards) << "case " << c << " team " << size;
                        ASSERT_EQ(got, expected.words())
                            << "case " << c << (subtract ? " sub" : " add") << " alias "
                            << int(alias) << " team " << size << ' ' << KernelLevelName(kernel)
                            << "\n a: " << Describe(a.data(), len)
                            << "\n b: " << Describe(second.data(), len);
                    }
                }
            }
        }
    }
}

// A Relation value is exercised only if it has a row here, so a new enumerator needs both a branch
// in the switch and an entry in this list.
INSTANTIATE_TEST_SUITE_P(Relations, BigAddOnTeam,
                         testing::Values(TeamSumCase{"SameExponent", Relation::kSameExponent},
                                         TeamSumCase{"FewPlaces", Relation::kFewPlaces},
                                         TeamSumCase{"AboutHalf", Relation::kAboutHalf},
                                         TeamSumCase{"NearLen", Relation::kNearLen},
                                         TeamSumCase{"HalfCancels", Relation::kHalfCancels},
                                         TeamSumCase{"MostCancel", Relation::kMostCancel},
                                         TeamSumCase{"CarryRuns", Relation::kCarryRuns},
                                         TeamSumCase{"ShortRuns", Relation::kShortRuns}),
                         [](const testing::TestParamInfo<TeamSumCase>& p) { return p.param.name; });

// a, b and expected hold whole numbers as words, with sign and exponent before the digits. The
// test copies them unchecked into numbers of len digits, so each must have exactly len digits.
struct SumCase {
    const char* name;
    int len;
    WordVector a, b;
    bool subtract;
    WordVector expected;
};

class BigAddEdge : public testing::TestWithParam<SumCase> {};

TEST_P(BigAddEdge, GivesTheDefinedResult) {
    const SumCase& c = GetParam();
    // The fill of 99 exposes any word that the operation leaves unwritten, also when the result is
    // zero.
    Num a(c.len), b(c.len), out(c.len, 99);
    std::copy(c.a.begin(), c.a.end(), a.data());
    std::copy(c.b.begin(), c.b.end(), b.data());
    (c.subtract ? BigSub : BigAdd)(c.len, R, a.data(), b.data(), out.data(), nullptr,
                                   KernelLevel::kScalar);
    EXPECT_EQ(out.words(), c.expected);
    EXPECT_TRUE(out.GuardsIntact());
}

// The expected words are literals, so these cases do not depend on ExpectedSum. In
// CarryThroughNines the second operand moves two places and becomes 0 0 1; the sum 1 0 0 0 has one
// place too many, so its lowest digit drops and the exponent rises to 1. In
// GapBeyondLenSmallerFirst only b survives, with its sign turned by the subtraction.
INSTANTIATE_TEST_SUITE_P(
    Cases, BigAddEdge,
    testing::Values(SumCase{"APlusMinusA", 3, Words(1, 5, {12, 0, 7}), Words(-1, 5, {12, 0, 7}),
                            false, Words(0, 0, {0, 0, 0})},
                    SumCase{"AMinusA", 3, Words(-1, -4, {9999, 1, 2}), Words(-1, -4, {9999, 1, 2}),
                            true, Words(0, 0, {0, 0, 0})},
                    SumCase{"APlusZero", 2, Words(-1, 7, {3, 4}), Words(0, 0, {0, 0}), false,
                            Words(-1, 7, {3, 4})},
                    SumCase{"ZeroPlusA", 2, Words(0, 0, {0, 0}), Words(1, -3, {3, 4}), false,
                            Words(1, -3, {3, 4})},
                    SumCase{"AMinusZero", 2, Words(1, 2, {3, 4}), Words(0, 0, {0, 0}), true,
                            Words(1, 2, {3, 4})},
                    SumCase{"ZeroMinusA", 2, Words(0, 0, {0, 0}), Words(1, 2, {3, 4}), true,
                            Words(-1, 2, {3, 4})},
                    SumCase{"ZeroPlusZero", 2, Words(0, 0, {0, 0}), Words(0, 0, {0, 0}), false,
                            Words(0, 0, {0, 0})},
                    SumCase{"GapOfLenKeepsLarger", 3, Words(1, 10, {1, 2, 3}),
                            Words(1, 7, {9999, 9999, 9999}), false, Words(1, 10, {1, 2, 3})},
                    SumCase{"GapBeyondLenSubtract", 3, Words(1, 3, {5, 0, 0}),
                            Words(1, -90, {7, 7, 7}), true, Words(1, 3, {5, 0, 0})},
                    SumCase{"GapBeyondLenSmallerFirst", 2, Words(-1, -50, {7, 7}),
                            Words(1, 2, {5, 6}), true, Words(-1, 2, {5, 6})},
                    SumCase{"LengthOneCarryDropsLowDigit", 1, Words(1, 0, {6000}),
                            Words(1, 0, {7000}), false, Words(1, 1, {1})},
                    SumCase{"CancellationAtLengthTwo", 2, Words(1, 4, {1, 1}), Words(1, 4, {1, 0}),
                            true, Words(1, 3, {1, 0})},
                    SumCase{"CarryThroughNines", 3, Words(1, 0, {9999, 9999, 9999}),
                            Words(1, -2, {1, 0, 0}), false, Words(1, 1, {1, 0, 0})},
                    SumCase{"BorrowThroughZeros", 3, Words(1, 0, {1, 0, 0}),
                            Words(1, -2, {1, 0, 0}), true, Words(1, -1, {9999, 9999, 0})}),
    [](const testing::TestParamInfo<SumCase>& p) { return p.param.name; });

TEST(BigAdd, SameArrayTwiceDoublesInPlace) {
    // Doubling from the last place: 19998 leaves 9998 and carries 1, then 2 + 1 = 3, then 12000
    // leaves 2000 and carries 1 out of the front. The 9998 is dropped without rounding and the
    // exponent goes from 2 to 3.
    Num x = Make(3, -1, 2, {6000, 1, 9999});
    BigAdd(3, R, x.data(), x.data(), x.data());
    EXPECT_EQ(x.words(), Words(-1, 3, {1, 2000, 3}));
    EXPECT_TRUE(x.GuardsIntact());
}

TEST(BigAdd, TouchesOnlyItsLength) {
    // Words beyond the number's first BigWords(len) are neither read nor written.
    Num a = Make(6, 1, 0, {1, 2, 3, 4, 5, 6});
    Num b = Make(6, 1, 0, {1, 1, 1, 7777, 7777, 7777});
    // The fill marks the three places beyond the length passed below. An addition over all six
    // digits would put 4 + 7777 = 7781 in the first of them.
    Num out(6, 4242);
    BigAdd(3, R, a.data(), b.data(), out.data());
    EXPECT_EQ(out.words(), Words(1, 0, {2, 3, 4, 4242, 4242, 4242}));
}

TEST(BigRound, RandomCasesMatchExactArithmetic) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int c = 0; c < 3000 * TestScale(); ++c) {
        const int len = uniform(1, 200);
        // keep may equal or exceed len; the expected result then stays the plain copy of x.
        const int keep = uniform(1, len + 3);
        Num x(len);
        RandomNumber(rng, len, Shape(uniform(0, 4)), 100, x.data());
        // In about a quarter of these cases the deciding digit is set to 4999 or 5000, the two
        // values on either side of the rounding limit, which random digits would seldom hit.
        if (keep < len && uniform(0, 3) == 0)
            x.data()[kFirstDigitWord + keep] = BigWord(uniform(R / 2 - 1, R / 2));
        // Expected: the first keep digits, plus one unit when 2 d(keep) >= R.
        Num expected = x;
        if (keep < len) {
            mpz_class head = DigitsOf(x.data(), keep);
            // Digits count from 0, so digit(keep) is the first one dropped. head is a magnitude
            // without sign, so adding one rounds negative numbers away from zero.
            if (2 * x.digit(keep) >= R) ++head;
            int32_t exponent = x.exponent();
            mpz_class limit;
            mpz_ui_pow_ui(limit.get_mpz_t(), R, (unsigned long)keep);
            // Reached only when all kept digits were 9999. With keep 2, 9999 9999 plus one is R^2;
            // dividing by R leaves the digits 1 0, and the exponent grows by one to keep the
            // value.
            if (head == limit) {
                head /= R;
                ++exponent;
            }
            mpz_class tailPow;
            // Multiplying by R^(len - keep) puts the kept digits back at the front and zeros in
            // the places rounded away.
            mpz_ui_pow_ui(tailPow.get_mpz_t(), R, (unsigned long)(len - keep));
            SetFromDigits(x.sign(), exponent, head * tailPow, len, expected.data());
        }
        // BigRound works in place, so the input is kept for the failure message.
        const Num before = x;
        BigRound(len, R, keep, x.data());
        ASSERT_EQ(x.words(), expected.words())
            << "case " << c << " keep " << keep << " of " << Describe(before.data(), len);
        ASSERT_TRUE(x.GuardsIntact());
    }
}

TEST(BigRound, EdgeCases) {
    struct Case {
        int len, keep;
        WordVector in, expected;
    } cases[] = {
        // Three leading nines rounded to two digits carry out of the front.
        {4, 2, Words(1, 3, {9999, 9999, 9999, 12}), Words(1, 4, {1, 0, 0, 0})},
        // The half rounds up, negative numbers away from zero.
        {3, 1, Words(-1, 0, {7, 5000, 0}), Words(-1, 0, {8, 0, 0})},
        // 4999 followed by nines rounds down: only d(keep) decides.
        {4, 1, Words(1, 0, {7, 4999, 9999, 9999}), Words(1, 0, {7, 0, 0, 0})},
        // len <= keep changes nothing.
        {2, 2, Words(1, 0, {7, 9999}), Words(1, 0, {7, 9999})},
        {2, 5, Words(1, 0, {7, 9999}), Words(1, 0, {7, 9999})},
    };
    for (const Case& c : cases) {
        // Every word is overwritten by the copy below, so each input must supply exactly c.len
        // digits along with its sign and exponent.
        Num x(c.len);
        std::copy(c.in.begin(), c.in.end(), x.data());
        BigRound(c.len, R, c.keep, x.data());
        EXPECT_EQ(x.words(), c.expected) << Describe(c.in.data(), c.len) << " keep " << c.keep;
    }
}

TEST(BigCompareAbs, OrdersMagnitudes) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int c = 0; c < 2000; ++c) {
        const int len = uniform(1, 50);
        Num a(len), b(len);
        RandomNumber(rng, len, Shape(uniform(0, 4)), 3, a.data());
        if (uniform(0, 1)) {
            // b has a's magnitude with the opposite sign, so the expected answer is 0 unless a
            // digit is changed next; a comparison that looked at the signs would fail here.
            b = a;
            SetBigSign(b.data(), -b.sign());
            if (uniform(0, 1))
                b.data()[kFirstDigitWord + uniform(0, len - 1)] = BigWord(uniform(1, R - 1));
        } else {
            RandomNumber(rng, len, Shape(uniform(0, 4)), 3, b.data());
        }
        const int expected = cmp(abs(ValueOf(a.data(), len)), abs(ValueOf(b.data(), len)));
        // cmp promises only the sign of its result, so it is reduced to -1, 0 or 1; BigCompareAbs
        // is thereby held to exactly these three values.
        ASSERT_EQ(BigCompareAbs(len, a.data(), b.data()), (expected > 0) - (expected < 0))
            << Describe(a.data(), len) << " vs " << Describe(b.data(), len);
    }
}

TEST(BigZeroOne, WriteExactlyTheirWords) {
    // Starting from 55 in every word shows that BigOne writes sign, exponent and all digits, not
    // just the leading 1.
    Num x(3, 55);
    BigOne(3, R, x.data());
    EXPECT_EQ(x.words(), Words(1, 0, {1, 0, 0}));
    // Runs on the number that BigOne left, so the sign and the leading digit have to be cleared; a
    // zero is expected to have exponent 0 as well.
    BigZero(3, R, x.data());
    EXPECT_EQ(x.words(), Words(0, 0, {0, 0, 0}));
    EXPECT_TRUE(x.GuardsIntact());
}

}  // namespace
}  // namespace wexal::test
