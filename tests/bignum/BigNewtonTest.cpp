// Newton reciprocal and square root: seeds, the precision schedule as seen
// through the observer, and exact bounds on the results checked with GMP
// rationals.
#include <gtest/gtest.h>

#include <algorithm>

#include "bignum/bignum.h"
#include "tests/bignum/ProductSupport.h"
#include "tests/support/TestSupport.h"

namespace wexal::test {
namespace {

constexpr int R = kRadix;

struct Step {
    int d, f, estimate;
    bool accepted;
};

// Numbers and arrays for one driver call at nfft, len = nfft + 2.
struct Driver {
    explicit Driver(int nfftIn)
        : nfft(nfftIn),
          len(nfftIn + 2),
          ws(nfftIn),
          x(len),
          out(len),
          v(len),
          t(len),
          u(len),
          A1(size_t(nfftIn + 2)),
          A2(size_t(nfftIn + 2)) {}
    int nfft, len;
    Workspace ws;
    Num x, out, v, t, u;
    Doubles A1, A2;
    std::vector<Step> steps;
    NewtonObserver observer{[](void* c, int d, int f, int r, bool ok) {
                                static_cast<Driver*>(c)->steps.push_back({d, f, r, ok});
                            },
                            this};

    int Inv() {
        return BigInv(len, R, x.data(), out.data(), t.data(), u.data(), nfft,
                      ws.Context(A1.data(), A2.data()), &observer);
    }
    int Sqrt() {
        return BigSqrt(len, R, x.data(), out.data(), v.data(), u.data(), nfft,
                       ws.Context(A1.data(), A2.data()), &observer);
    }
    int SqrtFrom(int sDigits, int vDigits) {
        return BigSqrtFrom(len, R, x.data(), out.data(), v.data(), u.data(), nfft, sDigits,
                           vDigits, ws.Context(A1.data(), A2.data()), &observer);
    }
    bool GuardsIntact() const {
        return x.GuardsIntact() && out.GuardsIntact() && v.GuardsIntact() && t.GuardsIntact() &&
               u.GuardsIntact() && A1.GuardsIntact() && A2.GuardsIntact();
    }
    void SetX(const char* text) { BigFromText(len, 4, text, x.data()); }
};

mpq_class Unit(const Num& r, int placesAboveLast) {
    const long e = long(r.exponent()) - (r.len() - 1) + placesAboveLast;
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), R, (unsigned long)std::labs(e));
    return e >= 0 ? mpq_class(p) : mpq_class(1) / mpq_class(p);
}

// |s - sqrt(X)| < U, decided exactly: (s - U)^2 < X < (s + U)^2.
bool SqrtWithin(const mpq_class& s, const mpq_class& X, const mpq_class& U) {
    const mpq_class lo = s - U, hi = s + U;
    return (lo <= 0 || lo * lo < X) && X < hi * hi;
}

// |y - 1/X| < U for X > 0, decided exactly: (y - U) X < 1 < (y + U) X.
bool InvWithin(const mpq_class& y, const mpq_class& X, const mpq_class& U) {
    return (y - U) * X < 1 && 1 < (y + U) * X;
}

TEST(BigSeed, GivenValues) {
    EXPECT_EQ(BigSeedDigits(10000, 4096), 4);
    EXPECT_EQ(BigSeedDigits(10000, 2), 2);
    EXPECT_EQ(BigSeedDigits(10000, 3), 4);
    EXPECT_EQ(BigSeedDigits(10, 1 << 20), 16);
    EXPECT_EQ(BigSeedDigits(10, 8), 8);

    std::vector<int32_t> digits(4);
    BigDigitsFromDouble(4, R, 12345.0, digits.data());
    EXPECT_EQ(digits, (std::vector<int32_t>{9999, 9999, 9999, 9999}));
    BigDigitsFromDouble(3, R, 1.5, digits.data());
    EXPECT_EQ(std::vector<int32_t>(digits.begin(), digits.begin() + 3),
              (std::vector<int32_t>{1, 5000, 0}));
    const std::vector<int32_t> lead{3, 1415, 9265};
    EXPECT_DOUBLE_EQ(BigLeadingValue(3, R, lead.data()), 3.14159265);

    Num three(6), y(6, 42);
    BigFromText(6, 4, "3", three.data());
    BigInvSeed(6, R, three.data(), y.data());
    EXPECT_EQ(y.sign(), 1);
    EXPECT_EQ(y.exponent(), -1);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(y.digit(k), 3333);

    Num half(6), s(6), v(6);
    BigFromText(6, 4, "0.5", half.data());
    BigSqrtSeed(6, R, half.data(), s.data(), v.data());
    const std::vector<int32_t> sw = s.words(), vw = v.words();
    EXPECT_EQ(std::vector<int32_t>(sw.begin(), sw.begin() + 6),
              Words(1, -1, {7071, 678, 1186, 5475}));
    EXPECT_EQ(std::vector<int32_t>(vw.begin(), vw.begin() + 6), Words(1, 0, {1, 4142, 1356, 2373}));
}

TEST(BigNewton, ZeroAndNegativeInputs) {
    Driver z(16);
    BigZero(z.len, R, z.x.data());
    std::fill(z.out.data(), z.out.data() + z.len + 2, 7);
    std::fill(z.v.data(), z.v.data() + z.len + 2, 8);
    EXPECT_EQ(z.Inv(), -1);
    EXPECT_EQ(z.out.words(), std::vector<int32_t>(size_t(z.len + 2), 7));
    EXPECT_EQ(z.Sqrt(), 0);
    EXPECT_EQ(z.out.words(), std::vector<int32_t>(size_t(z.len + 2), 0));
    EXPECT_EQ(z.v.words(), std::vector<int32_t>(size_t(z.len + 2), 8));

    Driver neg(16);
    neg.SetX("-2");
    std::fill(neg.out.data(), neg.out.data() + neg.len + 2, 7);
    EXPECT_EQ(neg.Sqrt(), -1);
    EXPECT_EQ(neg.out.words(), std::vector<int32_t>(size_t(neg.len + 2), 7));
    EXPECT_EQ(neg.v.words(), std::vector<int32_t>(size_t(neg.len + 2), 0));
    EXPECT_TRUE(z.GuardsIntact() && neg.GuardsIntact());
}

// At nfft = 4096 the drivers run d = 4, 8, ..., 4096; the step at d = 512
// is the one judged by the stricter test. The square root of a number with
// leading digit 1 gives the lower estimate there and repeats that step.
TEST(BigNewton, ScheduleAtTransformLength4096) {
    struct Case {
        const char* x;
        bool sqrt;
        std::vector<int> expectedD;
    };
    std::vector<int> plain;
    for (int d = 4; d <= 4096; d *= 2)
        plain.push_back(d);
    std::vector<int> repeated = plain;
    repeated.insert(std::find(repeated.begin(), repeated.end(), 512), 512);
    const Case cases[] = {
        {"0.5", true, plain}, {"3", false, plain}, {"123456789.123", true, repeated}};
    for (const Case& c : cases) {
        Driver dr(4096);
        dr.SetX(c.x);
        ASSERT_EQ(c.sqrt ? dr.Sqrt() : dr.Inv(), 0);
        std::vector<int> ds;
        for (const Step& s : dr.steps)
            ds.push_back(s.d);
        EXPECT_EQ(ds, c.expectedD) << c.x;
        const auto strict = std::find_if(dr.steps.begin(), dr.steps.end(),
                                         [](const Step& s) { return s.d == 512; });
        ASSERT_NE(strict, dr.steps.end());
        if (c.expectedD == repeated) {
            EXPECT_EQ(strict->estimate, 256) << c.x;
            EXPECT_FALSE(strict->accepted);
            EXPECT_EQ((strict + 1)->d, 512);
            EXPECT_EQ((strict + 1)->estimate, 257);
            EXPECT_TRUE((strict + 1)->accepted);
        } else {
            EXPECT_TRUE(strict->accepted) << c.x;
            EXPECT_GT(2 * strict->estimate, strict->f - 2) << c.x;
        }
        for (const Step& s : dr.steps)
            EXPECT_GE(3 * s.estimate, s.f - 2) << c.x << " d " << s.d;
    }
}

// Random inputs at every transform length from 2^4 to 2^16 (len = nfft + 2):
// the square root and the reciprocal are within one unit of the
// third-to-last digit of the exact value, and v within about nfft/2 digits
// of 1/sqrt(x).
TEST(BigNewton, RandomInputsAreAccurateToTheThirdToLastDigit) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const Shape shapes[] = {Shape::kRandom, Shape::kNines, Shape::kSparse, Shape::kMixedRuns};
    for (int p = 4; p <= 16; ++p) {
        const int nfft = 1 << p;
        const int cases = std::max(1, 12 >> (p / 3)) * TestScale();
        for (int c = 0; c < cases; ++c) {
            Driver dr(nfft);
            RandomNumber(rng, dr.len, shapes[uniform(0, 3)], 40, dr.x.data());
            if (uniform(0, 2) == 0) dr.x.data()[2] = 1;
            const bool sqrt = uniform(0, 1) == 0;
            if (sqrt) dr.x.data()[0] = 1;
            const mpq_class X = ValueOf(dr.x.data(), dr.len);
            ASSERT_EQ(sqrt ? dr.Sqrt() : dr.Inv(), 0);
            ASSERT_TRUE(IsNormal(dr.out.data(), dr.len));
            ASSERT_TRUE(dr.GuardsIntact());
            const mpq_class result = ValueOf(dr.out.data(), dr.len);
            // Held to one unit of the third-to-last digit, the accuracy the
            // compute run relies on (it replaces the last two digits of its
            // result). The second-to-last digit is not always reached: results
            // leading with the digit 1, inputs with an odd exponent and inputs
            // of long runs of 9999 have shown errors of a few units, and the
            // exact square 10000^12 one of about 120 units, of that digit.
            const mpq_class U = Unit(dr.out, 2);
            const std::string where =
                "nfft " + std::to_string(nfft) + " x " + Describe(dr.x.data(), dr.len);
            if (sqrt) {
                ASSERT_TRUE(SqrtWithin(result, X, U)) << "sqrt " << where;
                // v ~ 1/sqrt(x): |v^2 x - 1| below radix^-(nfft/2 - 2).
                const mpq_class v = ValueOf(dr.v.data(), dr.len);
                mpz_class p2;
                mpz_ui_pow_ui(p2.get_mpz_t(), R, (unsigned long)(nfft / 2 - 2));
                ASSERT_LT(abs(v * v * X - 1), mpq_class(1) / mpq_class(p2)) << "v " << where;
            } else {
                ASSERT_EQ(dr.out.sign(), dr.x.sign());
                ASSERT_TRUE(InvWithin(abs(result), abs(X), U)) << "inv " << where;
            }
        }
    }
}

// A root started from an s and a v known to sDigits and vDigits digits
// begins at the highest precision d whose step needs no more (s to d/2 + 1
// digits, v to d/4), and ends within one unit of the third-to-last digit as
// a root from the seeds does. The seeds here are a finished root and its v
// cut to one digit more than claimed. Nothing known: the seeds from doubles,
// the same digits as BigSqrt.
TEST(BigNewton, RootsFromKnownDigitsLeaveOutStepsAndKeepTheirAccuracy) {
    struct Case {
        int sDigits, vDigits, firstD;
    };
    const Case cases[] = {{0, 0, 4},          {19, 9, 32},       {1099, 200, 512},
                          {1099, 549, 2048},  {2100, 1040, 4096}, {2100, 300, 1024}};
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    const Shape shapes[] = {Shape::kRandom, Shape::kNines, Shape::kSparse, Shape::kMixedRuns};
    for (const Case& c : cases) {
        for (int k = 0; k < 3 * TestScale(); ++k) {
            Driver plain(4096);
            RandomNumber(rng, plain.len, shapes[(k + c.firstD) % 4], 40, plain.x.data());
            plain.x.data()[0] = 1;
            ASSERT_EQ(plain.Sqrt(), 0);
            Driver dr(4096);
            dr.x = plain.x;
            const std::string where = "case " + std::to_string(c.sDigits) + "/" +
                                      std::to_string(c.vDigits) + " x " +
                                      Describe(dr.x.data(), dr.len);
            std::copy_n(plain.out.data(), dr.len + 2, dr.out.data());
            std::copy_n(plain.v.data(), dr.len + 2, dr.v.data());
            std::fill(dr.out.data() + 3 + c.sDigits, dr.out.data() + dr.len + 2, 0);
            std::fill(dr.v.data() + 3 + c.vDigits, dr.v.data() + dr.len + 2, 0);
            ASSERT_EQ(dr.SqrtFrom(c.sDigits, c.vDigits), 0) << where;
            ASSERT_TRUE(dr.GuardsIntact());
            ASSERT_FALSE(dr.steps.empty());
            EXPECT_EQ(dr.steps.front().d, c.firstD) << where;
            EXPECT_EQ(dr.steps.back().d, 4096) << where;
            const mpq_class X = ValueOf(dr.x.data(), dr.len);
            EXPECT_TRUE(SqrtWithin(ValueOf(dr.out.data(), dr.len), X, Unit(dr.out, 2))) << where;
            const mpq_class v = ValueOf(dr.v.data(), dr.len);
            mpz_class p2;
            mpz_ui_pow_ui(p2.get_mpz_t(), R, 4096 / 2 - 2);
            EXPECT_LT(abs(v * v * X - 1), mpq_class(1) / mpq_class(p2)) << where;
            if (c.sDigits == 0) {
                EXPECT_EQ(dr.out.words(), plain.out.words()) << where;
            }
        }
    }
}

TEST(BigNewton, GivenConstantsAtTransformLength4096) {
    Driver half(4096);
    half.SetX("0.5");
    ASSERT_EQ(half.Sqrt(), 0);
    EXPECT_TRUE(SqrtWithin(ValueOf(half.out.data(), half.len), mpq_class(1, 2), Unit(half.out, 1)));
    Driver three(4096);
    three.SetX("3");
    ASSERT_EQ(three.Inv(), 0);
    EXPECT_TRUE(InvWithin(ValueOf(three.out.data(), three.len), 3, Unit(three.out, 1)));
}

}  // namespace
}  // namespace wexal::test
