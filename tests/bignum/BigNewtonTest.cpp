// Newton reciprocal and square root: seeds, the precision schedule as seen
// through the observer, and exact bounds on the results checked with GMP
// rationals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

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

    WordVector digits(4);
    BigDigitsFromDouble(4, R, 12345.0, digits.data());
    EXPECT_EQ(digits, (WordVector{9999, 9999, 9999, 9999}));
    BigDigitsFromDouble(3, R, 1.5, digits.data());
    EXPECT_EQ(WordVector(digits.begin(), digits.begin() + 3), (WordVector{1, 5000, 0}));
    const WordVector lead{3, 1415, 9265};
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
    const WordVector sw = s.words(), vw = v.words();
    EXPECT_EQ(WordVector(sw.begin(), sw.begin() + BigWords(4)),
              Words(1, -1, {7071, 678, 1186, 5475}));
    EXPECT_EQ(WordVector(vw.begin(), vw.begin() + BigWords(4)), Words(1, 0, {1, 4142, 1356, 2373}));
}

TEST(BigNewton, ZeroAndNegativeInputs) {
    Driver z(16);
    BigZero(z.len, R, z.x.data());
    std::fill(z.out.data(), z.out.data() + BigWords(z.len), 7);
    std::fill(z.v.data(), z.v.data() + BigWords(z.len), 8);
    EXPECT_EQ(z.Inv(), -1);
    EXPECT_EQ(z.out.words(), WordVector(size_t(BigWords(z.len)), 7));
    EXPECT_EQ(z.Sqrt(), 0);
    EXPECT_EQ(z.out.words(), WordVector(size_t(BigWords(z.len)), 0));
    EXPECT_EQ(z.v.words(), WordVector(size_t(BigWords(z.len)), 8));

    Driver neg(16);
    neg.SetX("-2");
    std::fill(neg.out.data(), neg.out.data() + BigWords(neg.len), 7);
    EXPECT_EQ(neg.Sqrt(), -1);
    EXPECT_EQ(neg.out.words(), WordVector(size_t(BigWords(neg.len)), 7));
    EXPECT_EQ(neg.v.words(), WordVector(size_t(BigWords(neg.len)), 0));
    EXPECT_TRUE(z.GuardsIntact() && neg.GuardsIntact());
}

// At nfft = 4096 the drivers run d = 4, 8, ..., 4096; the step at d = 512
// is the one judged by the stricter test. The square root of 1.5 (a root
// leading with the digit 1) gives the lower estimate there and repeats that
// step, which the other test accepts with the same estimate. That of
// 123456789.123 repeated it too while a deficit of v grew from step to
// step (s was then off by 6e10 units of its last digit at d = 256).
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
        {"0.5", true, plain},
        {"3", false, plain},
        {"123456789.123", true, plain},
        {"1.5", true, repeated}};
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
            EXPECT_EQ((strict + 1)->estimate, 256);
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
            if (uniform(0, 2) == 0) dr.x.data()[kFirstDigitWord] = 1;
            const bool sqrt = uniform(0, 1) == 0;
            if (sqrt) SetBigSign(dr.x.data(), 1);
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
// The known digits of RootsFromKnownDigits... and the first step they let
// the root begin at.
struct KnownDigits {
    int sDigits, vDigits, firstD;
};
constexpr KnownDigits kKnownDigits[] = {{0, 0, 4},         {19, 9, 32},        {1099, 200, 512},
                                        {1099, 549, 2048}, {2100, 1040, 4096}, {2100, 300, 1024}};

// The k-th input of a case of RootsFromKnownDigits..., drawn from rng.
void DrawRootInput(std::mt19937_64& rng, int k, const KnownDigits& c, Num& x) {
    const Shape shapes[] = {Shape::kRandom, Shape::kNines, Shape::kSparse, Shape::kMixedRuns};
    RandomNumber(rng, x.len(), shapes[(k + c.firstD) % 4], 40, x.data());
    SetBigSign(x.data(), 1);
}

TEST(BigNewton, RootsFromKnownDigitsLeaveOutStepsAndKeepTheirAccuracy) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    for (const KnownDigits& c : kKnownDigits) {
        for (int k = 0; k < 3 * TestScale(); ++k) {
            Driver plain(4096);
            DrawRootInput(rng, k, c, plain.x);
            ASSERT_EQ(plain.Sqrt(), 0);
            Driver dr(4096);
            dr.x = plain.x;
            const std::string where = "case " + std::to_string(c.sDigits) + "/" +
                                      std::to_string(c.vDigits) + " x " +
                                      Describe(dr.x.data(), dr.len);
            std::copy_n(plain.out.data(), BigWords(dr.len), dr.out.data());
            std::copy_n(plain.v.data(), BigWords(dr.len), dr.v.data());
            std::fill(dr.out.data() + kFirstDigitWord + 1 + c.sDigits,
                      dr.out.data() + BigWords(dr.len), BigWord{0});
            std::fill(dr.v.data() + kFirstDigitWord + 1 + c.vDigits, dr.v.data() + BigWords(dr.len),
                      BigWord{0});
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

// The inputs of seeds of the test above whose roots came out wrong: the
// first two by up to 3e14 units of their third-to-last digit (v e taken
// from only the first q/2 + 1 digits of e), the other three (roots leading
// with 9999, v with the digit 1, improved without the e^2 of v (1 + e +
// e^2)) by up to 85000 units, the deficit of v grown from a unit of its
// last digit to 28000. Every root of the full schedule from the seeds, for
// each input the seeds draw, within a unit of its third-to-last digit, and
// v within its bound.
TEST(BigNewton, RootsOfTheInputsOfSeedsThatOnceFailed) {
    for (const uint64_t seed : {10568346792914690019ull, 6654896643351842714ull,
                                8446895568650792351ull, 5492817243914113660ull,
                                16952677537051408321ull}) {
        std::mt19937_64 rng(seed);
        for (const KnownDigits& c : kKnownDigits) {
            for (int k = 0; k < 3; ++k) {
                Driver dr(4096);
                DrawRootInput(rng, k, c, dr.x);
                const std::string where =
                    "seed " + std::to_string(seed) + " x " + Describe(dr.x.data(), dr.len);
                ASSERT_EQ(dr.Sqrt(), 0) << where;
                const mpq_class X = ValueOf(dr.x.data(), dr.len);
                EXPECT_TRUE(SqrtWithin(ValueOf(dr.out.data(), dr.len), X, Unit(dr.out, 2)))
                    << where;
                const mpq_class v = ValueOf(dr.v.data(), dr.len);
                mpz_class p2;
                mpz_ui_pow_ui(p2.get_mpz_t(), R, 4096 / 2 - 2);
                EXPECT_LT(abs(v * v * X - 1), mpq_class(1) / mpq_class(p2)) << where;
            }
        }
    }
}

mpq_class PowerOf(int e) {
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), R, unsigned(std::abs(e)));
    return e >= 0 ? mpq_class(p) : mpq_class(1) / mpq_class(p);
}

// A square-root step improves v to v + v (1 - s v) from v's q/2 + 1 digits
// (q = d/2) and s's d/2 + 1, then rounds it to d/2 + 1 digits: the result
// lies within 0.6 of a unit of that last digit of the exact v (1 + e + e^2),
// e = 1 - s v (its e^2 added once at least half of radix^-(d/2), as here).
// With 1 - s v of about g radix^(-q/2), the digits of 1 - s v beyond its
// first q/2 + 1 are worth up to radix^-q of v, as much as the square of the
// step's error; a v e that leaves them out is off by up to lead(v) units.
// So v's leading digit is large here (x of 1 to 4 times an even power), and
// the steps go by full products (d < 128) and by cyclic ones.
TEST(BigNewton, SquareRootStepImprovesVFromEveryDigitOfItsResidual) {
    struct Case {
        int d;
        int g;  // 1 - s v ~ g radix^(-d/4)
        int32_t exponent;
    };
    const Case cases[] = {{32, 3, 0},    {32, -57, -6},  {64, 7, 10},    {64, -2, 0},
                          {128, 3, 0},   {128, -19, 4},  {512, 61, -12}, {512, -5, 0},
                          {1024, 2, 8},  {2048, -9, 0},  {4096, 4, 2},   {4096, -33, -20}};
    std::mt19937_64 rng(20270104);
    for (const Case& c : cases) {
        const int d = c.d, q = d / 2, h = d / 2 + 1, f = d + 2;
        const int c2 = std::max(f / 2 + 1, f - h);
        Num x(f), s(f), v(f), u(f);
        RandomNumber(rng, f, Shape::kRandom, 0, x.data());
        SetBigSign(x.data(), 1);
        SetBigExponent(x.data(), c.exponent);
        x.data()[kFirstDigitWord] = BigWord(1 + int32_t(rng() % 3));
        const mpq_class X = ValueOf(x.data(), f);
        // s: the root of x to f digits, rounded by the step to h.
        const int shift = 2 * (f + 8) - c.exponent;
        const mpq_class scaledX = X * PowerOf(shift);
        mpz_class scaled = scaledX.get_num() / scaledX.get_den();
        mpz_class root;
        mpz_sqrt(root.get_mpz_t(), scaled.get_mpz_t());
        SetTruncated(mpq_class(root) / PowerOf(shift / 2), f, s.data());
        BigRound(f, R, h, s.data());
        const mpq_class s0 = ValueOf(s.data(), f);
        // v: (1 - g radix^(-q/2)) / s to its q/2 + 1 digits.
        SetTruncated((1 - c.g * PowerOf(-q / 2)) / s0, f, v.data());
        BigRound(f, R, q / 2 + 1, v.data());
        const mpq_class v0 = ValueOf(v.data(), f);
        ASSERT_GE(v.digit(0), 4000) << "d " << d;
        const mpq_class e = 1 - s0 * v0;
        ASSERT_GE(2 * e * e, PowerOf(-(h - 1))) << "d " << d;
        const mpq_class want = v0 * (1 + e + e * e);

        Workspace ws(d);
        Doubles A1(size_t(d + 2)), A2(size_t(d + 2));
        int marker = 0;
        BigSqrtStep(f, R, x.data(), s.data(), v.data(), u.data(), d,
                    ws.Context(A1.data(), A2.data()), marker);
        const mpq_class got = ValueOf(v.data(), c2);
        const mpq_class unit = PowerOf(v.exponent() - (h - 1));
        EXPECT_LT(abs(got - want), mpq_class(3, 5) * unit)
            << "d " << d << " g " << c.g << ": v off by " << mpf_class(abs(got - want) / unit)
            << " units of its last digit";
        EXPECT_TRUE(x.GuardsIntact() && s.GuardsIntact() && v.GuardsIntact() && u.GuardsIntact());
    }
}

// The Newton drivers with every product checked and a checked product of
// theirs pushed off its integers, one gather at a time.
struct Fallbacks {
    struct Gather {
        int nfft;
        // The largest distance of the array's coefficients from their
        // integers, as the test measures it, before any push.
        double distance;
    };
    std::vector<Gather> gathers;
    int push = -1;  // the index of the gather to push, or -1

    void Attach(ProductContext& ctx) {
        ctx.largestWholeNfft = 1;
        ctx.beforeGatherContext = this;
        ctx.beforeGather = [](void* self, int nfft, double* D) {
            auto& f = *static_cast<Fallbacks*>(self);
            const double scale = 2.0 / nfft;
            double worst = 0;
            for (int j = 1; j <= nfft; ++j) {
                const double c = scale * D[j];
                const double distance = std::fabs(c - std::nearbyint(c));
                if (!(distance <= worst)) worst = distance;
            }
            // Past the check's limit, short of the rounding limit: a
            // product that is checked is taken again, one that is not
            // would still round to its digits.
            if (int(f.gathers.size()) == f.push) D[std::min(5, nfft)] += 0.1 * (nfft / 2);
            f.gathers.push_back({nfft, worst});
        };
    }
};

struct FallbackCase {
    const char* name;
    bool sqrt;
    int threads;
    bool bestKernel;
    // The transform length: from kParallelMin doubles on, the gathers run on
    // the team, whose ranges would overwrite each other's coefficients where
    // a product gathered into its own array's words overlapped them (at one
    // thread a gather's words lag behind the doubles it has read).
    int nfft = 1024;
};

void PrintTo(const FallbackCase& c, std::ostream* os) {
    *os << c.name;
}

class NewtonFallbacks : public testing::TestWithParam<FallbackCase> {};

// A checked product of a Newton step that fails its check is taken another
// way: a whole product in parts, a residual from full products. Each gets
// the digits the whole one would have, so every forced fallback, at every
// product of every step (the two residuals, v (1 - s v), v (x - s^2) and
// the full products of the short steps; the reciprocal's three), must leave
// the root and v (the reciprocal) bit for bit those of the run without it,
// which GMP holds to its bounds. And the fallback must leave every
// transform it does not own as it was: every other gather of the run then
// finds its coefficients within the check's limit of their integers (a
// held transform overwritten by the fallback's work shows as a gather far
// from them, even where a later check rejects it and the digits come out
// right). The context has no crossProduct, as the compute run's: the steps
// gather their products aside into storage of their own.
TEST_P(NewtonFallbacks, EveryForcedFallbackKeepsEveryDigit) {
    const FallbackCase& c = GetParam();
    const int kNfft = c.nfft;
    const int kLen = kNfft + 2;
    struct Run {
        explicit Run(int len) : out(len), v(len), t(len), u(len) {}
        Num out, v, t, u;
        Fallbacks seams;
        double maxRoundingError = 0;
        bool guards = false;
    };
    Num x(kLen);
    BigFromText(kLen, 4, c.sqrt ? "123456789.123" : "2.7182818284590452353602874713527", x.data());
    const auto run = [&](int push) {
        auto r = std::make_unique<Run>(kLen);
        Workspace ws(kNfft, c.threads > 1 ? SharedTeam(c.threads) : nullptr,
                     c.bestKernel ? SupportedKernels().back() : KernelLevel::kScalar);
        Doubles D1(kNfft + 2), D2(kNfft + 2), D3(kNfft + 2);
        ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
        r->seams.push = push;
        r->seams.Attach(ctx);
        const int status =
            c.sqrt ? BigSqrt(kLen, R, x.data(), r->out.data(), r->v.data(), r->u.data(), kNfft, ctx)
                   : BigInv(kLen, R, x.data(), r->out.data(), r->t.data(), r->u.data(), kNfft, ctx);
        EXPECT_EQ(status, 0);
        r->maxRoundingError = ctx.maxRoundingError;
        r->guards = D1.GuardsIntact() && D2.GuardsIntact() && D3.GuardsIntact() &&
                    x.GuardsIntact() && r->out.GuardsIntact() && r->v.GuardsIntact() &&
                    r->t.GuardsIntact() && r->u.GuardsIntact();
        return r;
    };
    const auto plain = run(-1);
    ASSERT_TRUE(plain->guards);
    const mpq_class X = ValueOf(x.data(), kLen);
    const mpq_class result = ValueOf(plain->out.data(), kLen);
    ASSERT_TRUE(c.sqrt ? SqrtWithin(result, X, Unit(plain->out, 2))
                       : InvWithin(result, X, Unit(plain->out, 2)));
    for (const Fallbacks::Gather& g : plain->seams.gathers)
        ASSERT_LE(g.distance, 0.01);
    const int gathers = int(plain->seams.gathers.size());
    ASSERT_GE(gathers, c.sqrt ? 30 : 20);
    for (int push = 0; push < gathers; ++push) {
        const auto forced = run(push);
        const std::string where = "gather " + std::to_string(push) + " of " +
                                  std::to_string(gathers) + " (length " +
                                  std::to_string(plain->seams.gathers[push].nfft) + ")";
        EXPECT_TRUE(forced->guards) << where;
        // The pushed product was rejected, and taken again.
        EXPECT_LT(forced->maxRoundingError, 0.05) << where;
        EXPECT_GT(forced->seams.gathers.size(), plain->seams.gathers.size()) << where;
        for (size_t k = 0; k < forced->seams.gathers.size(); ++k) {
            EXPECT_LE(forced->seams.gathers[k].distance, 0.01)
                << where << ": gather " << k << " (length " << forced->seams.gathers[k].nfft << ")";
        }
        EXPECT_EQ(forced->out.words(), plain->out.words()) << where;
        if (c.sqrt) {
            EXPECT_EQ(forced->v.words(), plain->v.words()) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, NewtonFallbacks,
                         testing::Values(FallbackCase{"Root", true, 1, false},
                                         FallbackCase{"RootOnThreeThreads", true, 3, true},
                                         FallbackCase{"LongRootOnThreeThreads", true, 3, true,
                                                      1 << 16},
                                         FallbackCase{"Reciprocal", false, 1, false},
                                         FallbackCase{"ReciprocalOnThreeThreads", false, 3, true}),
                         [](const testing::TestParamInfo<FallbackCase>& p) {
                             return p.param.name;
                         });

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
