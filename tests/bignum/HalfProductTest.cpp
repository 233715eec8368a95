// The product of two operands of up to M + 1 digits from a cyclic and a
// negacyclic product of M doubles: GMP's exact product, word for word, at
// every kernel level on one thread and three, with guards around every
// array and the result; the same words as the whole product of 2M doubles;
// and a coefficient pushed off its integer is measured in either half.
#include <gtest/gtest.h>

#include <cmath>

#include "bignum/HalfProducts.h"
#include "bignum/bignum.h"
#include "tests/bignum/ProductSupport.h"
#include "tests/support/TestSupport.h"

namespace wexal::test {
namespace {

constexpr int R = kRadix;

// The exact product of count digits of x from offset (count <= M + 1, the
// first at place M of an integer of M + 1 places) and the same of y, as the
// words of a number of 2M + 2 digits.
WordVector ExactHalfProduct(const Num& x, int xOffset, const Num& y, int yOffset, int M) {
    const int len = 2 * M + 2;
    auto integer = [&](const Num& n, int offset, int32_t& exponent) {
        const int count = std::clamp(n.len() - offset, 0, M + 1);
        exponent = n.exponent() - offset;
        if (count == 0) return mpz_class(0);
        mpz_class v = DigitsOf(n.data() + offset, count);
        mpz_class shift;
        mpz_ui_pow_ui(shift.get_mpz_t(), R, (unsigned long)(M + 1 - count));
        return mpz_class(v * shift);
    };
    int32_t ex, ey;
    const mpz_class c = integer(x, xOffset, ex) * integer(y, yOffset, ey);
    Num out(len);
    mpq_class value = c * x.sign() * y.sign();
    mpz_class unit;
    const long e = long(ex) + ey - 2 * M;
    mpz_ui_pow_ui(unit.get_mpz_t(), R, (unsigned long)std::labs(e));
    if (e >= 0) {
        value *= mpq_class(unit);
    } else {
        value /= mpq_class(unit);
    }
    SetTruncated(value, len, out.data());
    return out.words();
}

struct HalfCase {
    int M;
    int len;      // of both operands
    int xOffset;  // digits from which each operand is taken
    int yOffset;
};

class HalfProductTest : public testing::TestWithParam<KernelLevel> {};

TEST_P(HalfProductTest, IsTheExactProductOnEveryTeam) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    const Shape shapes[] = {Shape::kRandom, Shape::kNines, Shape::kSparse, Shape::kMixedRuns,
                            Shape::kZeros};
    std::vector<HalfCase> cases;
    const int longest = SlowTests() ? 1 << 20 : 1 << 16;
    for (int M = 16; M <= longest; M *= 2) {
        // BigMul's heads (M + 1 digits of numbers of 2M + 2), its tails
        // (from digit M + 1 on: M + 1 digits), operands of fewer digits
        // than M + 1, and of exactly M.
        cases.push_back({M, 2 * M + 2, 0, 0});
        cases.push_back({M, 2 * M + 2, 0, M + 1});
        cases.push_back({M, 2 * M + 2, M + 1, 0});
        cases.push_back({M, M / 2 + 3, 0, 0});
        cases.push_back({M, M, 0, 0});
        cases.push_back({M, 2 * M + 2, M + 3, 2 * M});
    }
    for (const HalfCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "M " << c.M << " len " << c.len << " offsets "
                                        << c.xOffset << " " << c.yOffset);
        Num x(c.len), y(c.len);
        RandomNumber(rng, c.len, shapes[rng() % 5], 50, x.data());
        RandomNumber(rng, c.len, shapes[rng() % 5], 50, y.data());
        const WordVector exact = ExactHalfProduct(x, c.xOffset, y, c.yOffset, c.M);
        for (ThreadTeam* team : {static_cast<ThreadTeam*>(nullptr), SharedTeam(3)}) {
            Workspace ws(2 * c.M, team, GetParam());
            Doubles D1(size_t(c.M + 2)), D2(size_t(c.M + 2)), D3(size_t(c.M + 2));
            Num out(2 * c.M + 2, 0x3c3c);
            const double distance = detail::BigHalfProduct(
                R, x.data(), c.xOffset, c.len, y.data(), c.yOffset, c.len, c.M, out.data(),
                D1.data(), D2.data(), D3.data(), ws.Context(D1.data(), D2.data(), D3.data()));
            EXPECT_LT(distance, 0.05);
            EXPECT_TRUE(out.GuardsIntact() && x.GuardsIntact() && y.GuardsIntact());
            EXPECT_TRUE(D1.GuardsIntact() && D2.GuardsIntact() && D3.GuardsIntact());
            ASSERT_EQ(out.words(), exact) << (team ? "three threads" : "one thread");
        }
    }
}

// The product of the heads of numbers of 2M + 2 digits, which takes every
// place, is word for word the whole product of 2M doubles.
TEST_P(HalfProductTest, HeadsGiveTheWholeProductsWords) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    for (int M = 16; M <= (1 << 18); M *= 4) {
        SCOPED_TRACE(M);
        const int len = 2 * M + 2;
        Num x(len), y(len), whole(len), half(len);
        RandomNumber(rng, len, Shape::kRandom, 50, x.data());
        RandomNumber(rng, len, Shape::kMixedRuns, 50, y.data());
        Workspace ws(2 * M, SharedTeam(3), GetParam());
        Doubles F1(size_t(2 * M + 2)), F2(size_t(2 * M + 2));
        BigProduct(len, R, x.data(), y.data(), whole.data(), 2 * M, F1.data(), F2.data(),
                   ws.Context(F1.data(), F2.data()));
        Doubles D1(size_t(M + 2)), D2(size_t(M + 2)), D3(size_t(M + 2));
        detail::BigHalfProduct(R, x.data(), 0, len, y.data(), 0, len, M, half.data(), D1.data(),
                               D2.data(), D3.data(), ws.Context(D1.data(), D2.data(), D3.data()));
        EXPECT_EQ(half.words(), whole.words());
    }
}

// A coefficient pushed 0.7 off (0.3 from the next) its integer before either half's gather is
// measured, and the digits then differ from the exact ones.
TEST_P(HalfProductTest, APushedCoefficientIsMeasuredInEitherHalf) {
    std::mt19937_64 rng(7);
    const int M = 1 << 12;
    const int len = 2 * M + 2;
    Num x(len), y(len);
    RandomNumber(rng, len, Shape::kRandom, 50, x.data());
    RandomNumber(rng, len, Shape::kRandom, 50, y.data());
    const WordVector exact = ExactHalfProduct(x, 0, y, 0, M);
    for (int half : {0, 1}) {
        SCOPED_TRACE(half);
        struct Push {
            int target;
            int seen = 0;
        } push{half};
        Workspace ws(2 * M, nullptr, GetParam());
        Doubles D1(size_t(M + 2)), D2(size_t(M + 2)), D3(size_t(M + 2));
        ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
        ctx.beforeGather = [](void* context, int nfft, double* D) {
            auto* p = static_cast<Push*>(context);
            if (p->seen++ == p->target) D[1 + nfft / 3] += 0.7 * (nfft / 2);
        };
        ctx.beforeGatherContext = &push;
        Num out(len);
        const double distance =
            detail::BigHalfProduct(R, x.data(), 0, len, y.data(), 0, len, M, out.data(),
                                   D1.data(), D2.data(), D3.data(), ctx);
        EXPECT_EQ(push.seen, 2);
        EXPECT_NEAR(distance, 0.3, 0.01);
        EXPECT_NE(out.words(), exact);
    }
}

// How BigMul is called: result apart, result over a with a cross product
// number, and BigMulConsumingB over a, as the run calls it.
enum class MulCall { kApart, kOverA, kConsumingB };

// BigMul at the shape of the run (len = nfft + 2) on arrays of half the
// length (exactly nfft/2 + 2 doubles, between guards) gives word for word
// the result of the whole products, at every level on one thread and
// three, for operands whose tails start late or are zero.
TEST_P(HalfProductTest, BigMulOnHalfArraysIsWordForWordTheWholeOne) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    const Shape shapes[] = {Shape::kRandom, Shape::kNines, Shape::kSparse, Shape::kMixedRuns};
    const int longest = SlowTests() ? 1 << 20 : 1 << 16;
    for (int nfft = 32; nfft <= longest; nfft *= 2) {
        const int len = nfft + 2;
        const int M = nfft / 2;
        for (int variant = 0; variant < 6; ++variant) {
            SCOPED_TRACE(testing::Message() << "nfft " << nfft << " variant " << variant);
            Num a(len), b(len);
            RandomNumber(rng, len, shapes[rng() % 4], 50, a.data());
            RandomNumber(rng, len, shapes[rng() % 4], 50, b.data());
            BigWord* da = a.data() + kFirstDigitWord;
            BigWord* db = b.data() + kFirstDigitWord;
            if (variant == 3) {  // the tails start a few digits late
                for (int k = M + 1; k < M + 4; ++k)
                    da[k] = db[k] = 0;
            }
            if (variant == 4) {  // b has no tail
                for (int k = M + 1; k < len; ++k)
                    db[k] = 0;
            }
            if (variant == 5) {  // neither has
                for (int k = M + 1; k < len; ++k)
                    da[k] = db[k] = 0;
            }
            for (MulCall call : {MulCall::kApart, MulCall::kOverA, MulCall::kConsumingB}) {
                for (ThreadTeam* team : {static_cast<ThreadTeam*>(nullptr), SharedTeam(3)}) {
                    WordVector words[2];
                    for (int half = 0; half < 2; ++half) {
                        const int arrayDoubles = half ? M + 2 : nfft + 2;
                        Workspace ws(nfft, team, GetParam());
                        const auto doubles = static_cast<size_t>(arrayDoubles);
                        Doubles D1(doubles), D2(doubles), D3(doubles);
                        ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
                        ctx.arrayDoubles = half ? arrayDoubles : 0;
                        Num x = FromWords(a.words()), y = FromWords(b.words());
                        Num scratch(len, 0x2b2b), result(len, 0x1d1d), crossNumber(len, 0x4e4e);
                        switch (call) {
                            case MulCall::kApart:
                                BigMul(len, R, x.data(), y.data(), result.data(), scratch.data(),
                                       nfft, ctx);
                                words[half] = result.words();
                                EXPECT_EQ(y.words(), b.words());
                                EXPECT_EQ(x.words(), a.words());
                                break;
                            case MulCall::kOverA:
                                ctx.crossProduct = crossNumber.data();
                                BigMul(len, R, x.data(), y.data(), x.data(), scratch.data(), nfft,
                                       ctx);
                                words[half] = x.words();
                                EXPECT_EQ(y.words(), b.words());
                                break;
                            case MulCall::kConsumingB:
                                BigMulConsumingB(len, R, x.data(), y.data(), x.data(),
                                                 scratch.data(), nfft, ctx);
                                words[half] = x.words();
                                break;
                        }
                        EXPECT_TRUE(x.GuardsIntact() && y.GuardsIntact() &&
                                    scratch.GuardsIntact() && result.GuardsIntact() &&
                                    crossNumber.GuardsIntact());
                        EXPECT_TRUE(D1.GuardsIntact() && D2.GuardsIntact() && D3.GuardsIntact());
                        EXPECT_LT(ctx.maxRoundingError, 0.05);
                        EXPECT_EQ(ctx.transformDoubles, 6 * int64_t(nfft));
                    }
                    ASSERT_EQ(words[1], words[0])
                        << "call " << int(call) << (team ? " three threads" : " one thread");
                }
            }
        }
    }
}

// The cross product is rounded at its own length from the coefficients
// below its last place, which matter only where the product's digits
// below it lie at a tie of that rounding. Here they do: b is 1 0 ... 0 x
// (no tail), a's tail has t_2 and t_3 after a digit and 9999 and nothing
// after, so the cross product's coefficients below its last place are
// x t_2 and x t_3, a half unit or close to it, and its last digit 9999
// passes the rounding's carry on into the sum's last place. Both ways
// give the same words.
TEST_P(HalfProductTest, TheCrossProductRoundsAtItsTiesAsTheWholeOne) {
    struct Tie {
        int x, t2, t3;
    };
    const Tie ties[] = {{1, 5000, 0}, {1, 4999, 9999}, {2, 2500, 0}, {1, 5000, 1},
                        {2, 2499, 5000}, {3, 1666, 6667}, {1, 0, 5000}, {5, 1000, 0}};
    std::mt19937_64 rng(11);
    for (int nfft : {64, 1024, 1 << 16}) {
        const int len = nfft + 2;
        const int M = nfft / 2;
        for (const Tie& tie : ties) {
            SCOPED_TRACE(testing::Message() << "nfft " << nfft << " x " << tie.x << " t2 "
                                            << tie.t2 << " t3 " << tie.t3);
            Num a(len), b(len);
            RandomNumber(rng, len, Shape::kRandom, 50, a.data());
            BigZero(len, R, b.data());
            SetBigSign(b.data(), 1);
            SetBigExponent(b.data(), 3);
            BigWord* da = a.data() + kFirstDigitWord;
            BigWord* db = b.data() + kFirstDigitWord;
            db[0] = 1;
            db[M] = BigWord(tie.x);
            for (int k = M + 1; k < len; ++k)
                da[k] = 0;
            da[M + 1] = BigWord(1 + rng() % 9999);
            da[M + 2] = 9999;  // the cross product's last digit: a tie's carry shows
            da[M + 3] = BigWord(tie.t2);
            da[M + 4] = BigWord(tie.t3);
            WordVector words[2];
            for (int half = 0; half < 2; ++half) {
                const auto doubles = static_cast<size_t>(half ? M + 2 : nfft + 2);
                Workspace ws(nfft, SharedTeam(3), GetParam());
                Doubles D1(doubles), D2(doubles), D3(doubles);
                ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
                ctx.arrayDoubles = half ? int(doubles) : 0;
                Num x = FromWords(a.words()), y = FromWords(b.words()), scratch(len);
                BigMulConsumingB(len, R, x.data(), y.data(), x.data(), scratch.data(), nfft, ctx);
                words[half] = x.words();
            }
            EXPECT_EQ(words[1], words[0]);
        }
    }
}

// The two products of BigMul on their own, head and cross, from the half
// products and from the whole ones (BigMul.cpp's stages, unchecked), word
// for word: the cross product rounded at its own length, every digit.
TEST_P(HalfProductTest, BigMulsHeadAndCrossProductsAreTheWholeOnes) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    const Shape shapes[] = {Shape::kRandom, Shape::kNines, Shape::kSparse, Shape::kMixedRuns};
    for (int nfft = 32; nfft <= (1 << 16); nfft *= 2) {
        const int len = nfft + 2;
        const int M = nfft / 2;
        for (int c = 0; c < 8; ++c) {
            SCOPED_TRACE(testing::Message() << "nfft " << nfft << " case " << c);
            Num a(len), b(len);
            RandomNumber(rng, len, shapes[rng() % 4], 50, a.data());
            RandomNumber(rng, len, shapes[rng() % 4], 50, b.data());
            const BigWord* da = a.data() + kFirstDigitWord;
            const BigWord* db = b.data() + kFirstDigitWord;
            int i = M + 1;
            while (i < len && da[i] + db[i] == 0)
                ++i;
            const int crossLen = std::max(len / 2 + 1, len - i);
            Workspace ws(nfft, SharedTeam(3), GetParam());
            Num head(len), cross(len), halfHead(len), halfCross(len, 0x1111), store(len);
            {
                const auto doubles = static_cast<size_t>(nfft + 2);
                Doubles D1(doubles), D2(doubles), D3(doubles);
                ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
                const SpreadSource headA = BigSpread(len, R, nfft, 0, a.data(), D1.data(), ctx);
                const SpreadSource tailB = BigSpread(len, R, nfft, i, b.data(), D3.data(), ctx);
                FftMulSpectral(nfft, D1.data(), D3.data(), ctx.fft, headA, tailB);
                const SpreadSource headB = BigSpread(len, R, nfft, 0, b.data(), D2.data(), ctx);
                FftMulIntoHeld(nfft, D2.data(), D1.data(), ctx.fft, headB);
                BigGather(len, R, nfft, D1.data(), head.data(), ctx);
                const SpreadSource tailA = BigSpread(len, R, nfft, i, a.data(), D1.data(), ctx);
                FftMulAccumulate(nfft, D2.data(), D1.data(), D3.data(), ctx.fft, tailA);
                BigGather(crossLen, R, nfft, D3.data(), cross.data(), ctx);
            }
            const auto doubles = static_cast<size_t>(M + 2);
            Doubles D1(doubles), D2(doubles), D3(doubles);
            ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
            ctx.arrayDoubles = M + 2;
            detail::BigMulProductsByHalves(len, R, a.data(), b.data(), halfCross.data(),
                                           halfHead.data(), nfft, ctx, store.data());
            EXPECT_EQ(halfHead.words(), head.words());
            const WordVector whole = cross.words();
            const WordVector half = halfCross.words();
            ASSERT_EQ(WordVector(half.begin(), half.begin() + BigWords(crossLen)),
                      WordVector(whole.begin(), whole.begin() + BigWords(crossLen)));
            EXPECT_TRUE(D1.GuardsIntact() && D2.GuardsIntact() && D3.GuardsIntact() &&
                        halfCross.GuardsIntact() && halfHead.GuardsIntact() &&
                        store.GuardsIntact());
        }
    }
}

// BigProduct and BigSquare on arrays of half the length give word for
// word the whole product's gather at every length it is gathered at: all
// its places and more, and cut anywhere from below the middle of the
// product to its last places, with the result over an operand.
TEST_P(HalfProductTest, ProductsAndSquaresOnHalfArraysAreTheWholeOnes) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    const Shape shapes[] = {Shape::kRandom, Shape::kNines, Shape::kSparse, Shape::kMixedRuns};
    for (int nfft : {32, 64, 256, 4096, 1 << 16}) {
        const int M = nfft / 2;
        for (int len : {M / 2, M, M + 1, M + 2, M + 3, M + 4, M + 7, 3 * M / 2, 2 * M - 6,
                        2 * M - 3, 2 * M, 2 * M + 1, 2 * M + 2, 2 * M + 5}) {
            for (int call = 0; call < 3; ++call) {
                SCOPED_TRACE(testing::Message()
                             << "nfft " << nfft << " len " << len << " call " << call);
                Num a(len), b(len);
                RandomNumber(rng, len, shapes[rng() % 4], 50, a.data());
                RandomNumber(rng, len, shapes[rng() % 4], 50, b.data());
                ThreadTeam* team = rng() % 2 ? SharedTeam(3) : nullptr;
                WordVector words[2];
                for (int half = 0; half < 2; ++half) {
                    const auto doubles = static_cast<size_t>(half ? M + 2 : nfft + 2);
                    Workspace ws(nfft, team, GetParam());
                    Doubles D1(doubles), D2(doubles), D3(doubles);
                    ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
                    ctx.arrayDoubles = half ? int(doubles) : 0;
                    Num x = FromWords(a.words()), y = FromWords(b.words()), out(len, 0x3a3a);
                    if (call == 0) {
                        BigProduct(len, R, x.data(), y.data(), out.data(), nfft, D1.data(),
                                   D2.data(), ctx);
                        words[half] = out.words();
                        EXPECT_EQ(x.words(), a.words());
                        EXPECT_EQ(y.words(), b.words());
                    } else if (call == 1) {
                        BigProduct(len, R, x.data(), y.data(), x.data(), nfft, D1.data(),
                                   D2.data(), ctx);
                        words[half] = x.words();
                    } else {
                        BigSquare(len, R, x.data(), x.data(), nfft, D1.data(), ctx);
                        words[half] = x.words();
                    }
                    EXPECT_TRUE(x.GuardsIntact() && y.GuardsIntact() && out.GuardsIntact());
                    EXPECT_TRUE(D1.GuardsIntact() && D2.GuardsIntact() && D3.GuardsIntact());
                    EXPECT_LT(ctx.maxRoundingError, 0.05);
                }
                ASSERT_EQ(words[1], words[0]);
            }
        }
    }
}

// The square root and the reciprocal of numbers of nfft + 2 digits on
// arrays of half the length: their top steps' products of nfft doubles
// from the half products, every other product whole in the short arrays;
// every number word for word what the whole arrays give.
TEST_P(HalfProductTest, RootsAndReciprocalsOnHalfArraysAreTheWholeOnes) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    for (int nfft = 64; nfft <= (1 << 16); nfft *= 4) {
        const int len = nfft + 2;
        const int M = nfft / 2;
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(testing::Message() << "nfft " << nfft << " case " << c);
            Num x(len);
            RandomNumber(rng, len, c == 1 ? Shape::kMixedRuns : Shape::kRandom, 3, x.data());
            SetBigSign(x.data(), 1);
            ThreadTeam* team = c == 2 ? SharedTeam(3) : nullptr;
            std::vector<WordVector> numbers[2];
            for (int half = 0; half < 2; ++half) {
                const auto doubles = static_cast<size_t>(half ? M + 2 : nfft + 2);
                Workspace ws(nfft, team, GetParam());
                Doubles D1(doubles), D2(doubles), D3(doubles);
                ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
                ctx.arrayDoubles = half ? int(doubles) : 0;
                Num s(len), v(len), u(len), y(len), t(len), w(len);
                EXPECT_EQ(BigSqrt(len, R, x.data(), s.data(), v.data(), u.data(), nfft, ctx), 0);
                EXPECT_EQ(BigInv(len, R, x.data(), y.data(), t.data(), w.data(), nfft, ctx), 0);
                numbers[half] = {s.words(), v.words(), y.words()};
                EXPECT_TRUE(D1.GuardsIntact() && D2.GuardsIntact() && D3.GuardsIntact());
                EXPECT_TRUE(s.GuardsIntact() && v.GuardsIntact() && u.GuardsIntact() &&
                            y.GuardsIntact() && t.GuardsIntact() && w.GuardsIntact());
                EXPECT_LT(ctx.maxRoundingError, 0.05);
            }
            EXPECT_EQ(numbers[1][0], numbers[0][0]) << "s";
            EXPECT_EQ(numbers[1][1], numbers[0][1]) << "v";
            EXPECT_EQ(numbers[1][2], numbers[0][2]) << "1/x";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, HalfProductTest, testing::ValuesIn(SupportedKernels()),
                         LevelParamName);

}  // namespace
}  // namespace wexal::test
