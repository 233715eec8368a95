// The limits of the 16-bit words of a number: exponents that take both of
// the header's exponent words, carried and borrowed across the boundary
// between them, through every operation that moves an exponent; and the
// largest radix the words take, whose sums (up to 2 radix - 2) and gathered
// digits (up to radix + 1 before the last carry) the vector loops hold in
// 16 bits.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bignum/bignum.h"
#include "tests/bignum/ProductSupport.h"
#include "tests/reference/BigReference.h"
#include "tests/support/TestSupport.h"

namespace wexal::test {
namespace {

constexpr int R = kRadix;
constexpr int kR = kLargestRadix;
constexpr int kRadixBits = std::bit_width(unsigned(kR)) - 1;
static_assert(kR == 1 << kRadixBits);

// The integer of n digits of radix kR, by halves (digits of a power-of-two
// radix are bit fields).
mpz_class Value(const BigWord* d, int n) {
    if (n == 1) return mpz_class(d[0]);
    const int low = n / 2;
    mpz_class high = Value(d, n - low);
    mpz_mul_2exp(high.get_mpz_t(), high.get_mpz_t(), mp_bitcnt_t(kRadixBits) * mp_bitcnt_t(low));
    return high + Value(d + n - low, low);
}

Num Make(int sign, int32_t exponent, std::vector<int32_t> digits) {
    return FromWords(Words(sign, exponent, std::move(digits)));
}

// Exponents around the boundaries of the two words (the low word's sign
// bit, its carry into the high word) and near both ends of an int32, where
// the operations below still stay in range.
const int32_t kExponents[] = {
    INT32_MIN + 8, -(1 << 27) - 1, -65537, -65536, -32769,  -32768,       -1, 0,
    32767,         32768,          65535,  65536,  1 << 27, INT32_MAX - 8};

TEST(WordLimits, ExponentsCarryAndBorrowAcrossTheirWords) {
    for (const int32_t e : kExponents) {
        SCOPED_TRACE(testing::Message() << "exponent " << e);
        for (const KernelLevel kernel : SupportedKernels()) {
            SCOPED_TRACE(KernelLevelName(kernel));
            // A carry out of the front: one exponent more.
            Num a = Make(1, e, {9999, 9999, 9999}), b = Make(1, e - 1, {1, 0, 0}), out(3, 7);
            BigAdd(3, R, a.data(), b.data(), out.data(), nullptr, kernel);
            EXPECT_EQ(out.words(), Words(1, e + 1, {1, 0, 0}));
            // Two leading digits cancel: two exponents less.
            a = Make(-1, e, {12, 34, 5678});
            b = Make(-1, e, {12, 34, 5000});
            BigSub(3, R, a.data(), b.data(), out.data(), nullptr, kernel);
            EXPECT_EQ(out.words(), Words(-1, e - 2, {678, 0, 0}));
            // Opposite signs: the larger one's sign, a place fewer.
            a = Make(1, e, {1, 0, 0});
            b = Make(-1, e - 1, {1, 0, 0});
            BigAdd(3, R, a.data(), b.data(), out.data(), nullptr, kernel);
            EXPECT_EQ(out.words(), Words(1, e - 1, {9999, 0, 0}));
            EXPECT_TRUE(out.GuardsIntact());
        }
        // Magnitudes ordered by the whole exponent, not by either word.
        const Num lower = Make(1, e - 1, {9999, 9999}), upper = Make(-1, e, {1, 0});
        EXPECT_EQ(BigCompareAbs(2, upper.data(), lower.data()), 1);
        EXPECT_EQ(BigCompareAbs(2, lower.data(), upper.data()), -1);

        Num x = Make(1, e, {5000, 1}), out(2, 7);
        BigMulInt(2, R, x.data(), 4, out.data());
        EXPECT_EQ(out.words(), Words(1, e + 1, {2, 0}));
        x = Make(-1, e, {1, 0});
        BigDivInt(2, R, x.data(), 4, out.data());
        EXPECT_EQ(out.words(), Words(-1, e - 1, {2500, 0}));
        BigHalve(2, R, x.data(), out.data());
        EXPECT_EQ(out.words(), Words(-1, e - 1, {5000, 0}));
        x = Make(1, e, {9999, 9999, 9999});
        BigRound(3, R, 2, x.data());
        EXPECT_EQ(x.words(), Words(1, e + 1, {1, 0, 0}));
        EXPECT_TRUE(out.GuardsIntact() && x.GuardsIntact());
    }
}

// The exponent through the spread, the gather, the seeds and the text.
TEST(WordLimits, ExponentsPassThroughProductsSeedsAndText) {
    constexpr int kNfft = 64;
    Workspace ws(kNfft, nullptr, KernelLevel::kScalar);
    std::vector<double> D1(size_t(ProductContext::ArrayDoubles(kNfft)));
    std::vector<double> D2(D1.size());
    ProductContext& ctx = ws.Context(D1.data(), D2.data());
    for (const int32_t e : kExponents) {
        SCOPED_TRACE(testing::Message() << "exponent " << e);
        // Halves that sum to e, so the product's exponent stays in range.
        const int32_t ea = e / 2, eb = e - e / 2;
        const Num a = Make(1, ea, {5000, 0}), b = Make(-1, eb, {3, 0});
        Num out(2, 7);
        BigProduct(2, R, a.data(), b.data(), out.data(), kNfft, D1.data(), D2.data(), ctx);
        EXPECT_EQ(out.words(), Words(-1, e + 1, {1, 5000}));
        BigToFftArray(2, R, kNfft, 1, a.data(), D1.data());
        EXPECT_EQ(D1[0], double(ea) - 1);

        Num y(4, 7);
        BigInvSeed(4, R, Make(1, -e, {2, 0, 0, 0}).data(), y.data());
        EXPECT_EQ(y.words(), Words(1, e - 1, {5000, 0, 0, 0}));
        Num s(4, 7), v(4, 7);
        const int32_t even = e - e % 2;
        BigSqrtSeed(4, R, Make(1, even, {4, 0, 0, 0}).data(), s.data(), v.data());
        EXPECT_EQ(s.words(), Words(1, even / 2, {2, 0, 0, 0}));
        EXPECT_EQ(v.words(), Words(1, -even / 2 - 1, {5000, 0, 0, 0}));

        // Text exponents go up to 4 e + 3: those of the int32 exponents the
        // text of a run can reach.
        if (e > -(1 << 28) && e < (1 << 28)) {
            char text[64];
            BigToText(2, 4, Make(1, e, {31, 4159}).data(), text);
            EXPECT_EQ(std::string(text), "3.14159e" + std::to_string(4LL * e + 1));
            Num back(2, 7);
            BigFromText(2, 4, text, back.data());
            EXPECT_EQ(back.words(), Words(1, e, {31, 4159}));
        }
    }
}

// At the largest radix, sums of 2 radix - 2 and borrows from zero, in runs
// that carry across the vectors, on every team and kernel level, against
// GMP's integers.
TEST(WordLimits, LargestRadixSumsAndDifferencesMatchGmp) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    auto digitNear = [&](int top) { return BigWord(top - int(rng() % 3)); };
    for (const int len : {1, 17, 1000, 3 << 14}) {
        Num a(len), b(len);
        for (int k = 0; k < len; ++k) {
            // Runs of digits near radix - 1 over digits near radix - 1 (every
            // place carries) and of equal digits (a borrow passes through).
            const bool near = (k / 37) % 2 == 0;
            a.data()[kFirstDigitWord + k] = near ? digitNear(kR - 1) : BigWord(rng() % kR);
            b.data()[kFirstDigitWord + k] =
                near ? digitNear(kR - 1) : a.data()[kFirstDigitWord + k];
        }
        a.data()[kFirstDigitWord] = kR - 1;
        b.data()[kFirstDigitWord] = kR - 2;
        const mpz_class A = Value(a.data() + kFirstDigitWord, len);
        const mpz_class B = Value(b.data() + kFirstDigitWord, len);
        mpz_class power;
        mpz_ui_pow_ui(power.get_mpz_t(), kR, (unsigned long)len);
        for (const int shift : {0, 1, 5}) {
            mpz_class shifted;
            mpz_ui_pow_ui(shifted.get_mpz_t(), kR, (unsigned long)std::min(shift, len));
            const mpz_class Y = B / shifted;
            const mpz_class sum = A + Y, difference = A - Y;
            for (const KernelLevel kernel : SupportedKernels()) {
                for (ThreadTeam* team : {static_cast<ThreadTeam*>(nullptr), SharedTeam(4)}) {
                    SCOPED_TRACE(testing::Message()
                                 << "len " << len << " shift " << shift << ' '
                                 << KernelLevelName(kernel) << " team " << (team != nullptr));
                    Num z(len, 7);
                    const int carry = BigMagnitudeAdd(len, kR, shift, a.data() + kFirstDigitWord,
                                                      b.data() + kFirstDigitWord,
                                                      z.data() + kFirstDigitWord, team, kernel);
                    ASSERT_EQ(carry, sum >= power ? 1 : 0);
                    ASSERT_EQ(Value(z.data() + kFirstDigitWord, len),
                              carry ? mpz_class(sum / kR) : sum);
                    const int zeros = BigMagnitudeSub(len, kR, shift, a.data() + kFirstDigitWord,
                                                      b.data() + kFirstDigitWord,
                                                      z.data() + kFirstDigitWord, team, kernel);
                    mpz_class front;
                    mpz_ui_pow_ui(front.get_mpz_t(), kR, (unsigned long)zeros);
                    ASSERT_EQ(Value(z.data() + kFirstDigitWord, len), difference * front);
                    ASSERT_TRUE(z.GuardsIntact());
                }
            }
        }
    }
}

}  // namespace
}  // namespace wexal::test
