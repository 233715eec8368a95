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

INSTANTIATE_TEST_SUITE_P(Levels, HalfProductTest, testing::ValuesIn(SupportedKernels()),
                         LevelParamName);

}  // namespace
}  // namespace wexal::test
