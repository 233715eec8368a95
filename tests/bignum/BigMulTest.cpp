// BigMul against GMP's exact products, and the rounding margin of the
// transform products at the run's largest lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bignum/bignum.h"
#include "tests/bignum/ProductSupport.h"
#include "tests/support/TestSupport.h"

namespace wexal::test {
namespace {

constexpr int R = kRadix;

// |result - exact| in units of the last place of result.
double LastPlaceError(const Num& result, const mpq_class& exact) {
    const int len = result.len();
    mpq_class diff = abs(ValueOf(result.data(), len) - exact);
    mpz_class unit;
    const long e = long(result.exponent()) - (len - 1);
    mpz_ui_pow_ui(unit.get_mpz_t(), R, (unsigned long)std::labs(e));
    if (e >= 0)
        diff /= mpq_class(unit);
    else
        diff *= mpq_class(unit);
    return diff.get_d();
}

// BigMul at the run's shape (len = nfft + 2, result written over an operand)
// differs from the exact product only in its last places: the product of
// the two tails is left out and the cross product is rounded at its own
// length. The left-out tail product starts one place below the last digit
// when the leading product takes one place, so it alone may reach about one
// unit of the second-to-last place (R units of the last); the cross
// product's rounding and the digits shifted out of the final sum add a few
// units more. The largest difference seen is printed; 3R is asserted.
// With inParts, at the kernel level and on the team, every product is
// checked and taken in parts, the cross products each gathered into a
// number of their own: the same bound holds. BigMulConsumingB gives the
// same words in both ways.
void BigMulDiffersOnlyInTheLastPlaces(KernelLevel kernel, ThreadTeam* team, bool inParts) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const Shape shapes[] = {Shape::kRandom, Shape::kNines, Shape::kSparse, Shape::kMixedRuns};
    double largest = 0;
    for (int p = 1; p <= 16; ++p) {
        const int nfft = 1 << p;
        const int len = nfft + 2;
        Workspace ws(nfft, team, kernel);
        Doubles D1(size_t(nfft + 2)), D2(size_t(nfft + 2)), D3(size_t(nfft + 2));
        Num cross(len);
        ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
        if (inParts) {
            ctx.largestWholeNfft = 1;
            ctx.wholeDistanceLimit = -1;
            ctx.crossProduct = cross.data();
        }
        const int cases = std::max(2, 40 >> (p / 2)) * TestScale();
        for (int c = 0; c < cases; ++c) {
            Num a(len), b(len), scratch(len);
            RandomNumber(rng, len, shapes[uniform(0, 3)], 30, a.data());
            RandomNumber(rng, len, shapes[uniform(0, 3)], 30, b.data());
            // Small leading digits, as in the run (pi's numbers lead with 1 .. 9):
            // the leading product then takes one place and the left-out tail
            // product reaches the last digit.
            if (uniform(0, 1)) a.data()[kFirstDigitWord] = BigWord(uniform(1, 9));
            if (uniform(0, 1)) b.data()[kFirstDigitWord] = BigWord(uniform(1, 9));
            const mpq_class exact = ValueOf(a.data(), len) * ValueOf(b.data(), len);
            const bool overA = uniform(0, 1) == 0;
            Num result = overA ? a : b;
            BigMul(len, R, overA ? result.data() : a.data(), overA ? b.data() : result.data(),
                   result.data(), scratch.data(), nfft, ctx);
            ASSERT_TRUE(IsNormal(result.data(), len)) << Describe(result.data(), len);
            ASSERT_EQ(result.sign(), a.sign() * b.sign());
            const double error = LastPlaceError(result, exact);
            largest = std::max(largest, error);
            ASSERT_LT(error, 3.0 * R)
                << "nfft " << nfft << " case " << c << "\n a " << Describe(a.data(), len) << "\n b "
                << Describe(b.data(), len);
            ASSERT_TRUE(result.GuardsIntact() && scratch.GuardsIntact() && cross.GuardsIntact() &&
                        D1.GuardsIntact() && D2.GuardsIntact() && D3.GuardsIntact());
            // BigMulConsumingB gives the same words with b's words for work
            // space, and no crossProduct (the run's is shorter than len).
            Num over = a, spent = b, scratch2(len);
            BigWord* const keptCross = ctx.crossProduct;
            ctx.crossProduct = nullptr;
            BigMulConsumingB(len, R, over.data(), spent.data(), over.data(), scratch2.data(), nfft,
                             ctx);
            ctx.crossProduct = keptCross;
            ASSERT_EQ(over.words(), result.words()) << "nfft " << nfft << " case " << c;
            ASSERT_TRUE(over.GuardsIntact() && spent.GuardsIntact() && scratch2.GuardsIntact() &&
                        D1.GuardsIntact() && D2.GuardsIntact() && D3.GuardsIntact());
        }
    }
    std::printf("largest BigMul difference%s: %.1f units of the last place\n",
                inParts ? " in parts" : "", largest);
}

TEST(BigMul, DiffersFromTheExactProductOnlyInTheLastPlaces) {
    BigMulDiffersOnlyInTheLastPlaces(KernelLevel::kScalar, nullptr, false);
}

class BigMulInParts : public testing::TestWithParam<KernelLevel> {};

TEST_P(BigMulInParts, DiffersFromTheExactProductOnlyInTheLastPlaces) {
    BigMulDiffersOnlyInTheLastPlaces(GetParam(), nullptr, true);
    BigMulDiffersOnlyInTheLastPlaces(GetParam(), SharedTeam(2), true);
}

INSTANTIATE_TEST_SUITE_P(Levels, BigMulInParts, testing::ValuesIn(SupportedKernels()),
                         LevelParamName);

// Operands whose digits from nfft/2 + 1 on are all zero have no tails: the
// result is the exact product of the heads.
TEST(BigMul, WithoutTailsGivesTheExactHeadProduct) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    for (int p = 1; p <= 12; ++p) {
        const int nfft = 1 << p;
        const int len = nfft + 2;
        Workspace ws(nfft);
        Doubles D1(size_t(nfft + 2)), D2(size_t(nfft + 2)), D3(size_t(nfft + 2));
        Num a(len), b(len), scratch(len), expected(len);
        RandomNumber(rng, len, Shape::kRandom, 30, a.data());
        RandomNumber(rng, len, Shape::kRandom, 30, b.data());
        for (int k = nfft / 2 + 1; k < len; ++k)
            a.data()[kFirstDigitWord + k] = b.data()[kFirstDigitWord + k] = 0;
        SetTruncated(ValueOf(a.data(), len) * ValueOf(b.data(), len), len, expected.data());
        BigMul(len, R, a.data(), b.data(), a.data(), scratch.data(), nfft,
               ws.Context(D1.data(), D2.data(), D3.data()));
        ASSERT_EQ(a.words(), expected.words()) << "nfft " << nfft;
    }
}

// The largest distance of a backward-transformed product coefficient from
// the nearest integer, for the run's largest transform lengths and the
// worst inputs: every balanced digit -5000 (coefficients of the greatest
// size), all digits 9999, and random digits. The gather rounds each
// coefficient to the nearest integer, so this distance must stay well
// below one half; it is the margin on which a long run's correctness rests.
double WorstDistance(int nfft, const double* D) {
    const double scale = 2.0 / nfft;
    double worst = 0;
    for (int j = 1; j <= nfft; ++j) {
        const double c = scale * D[j];
        worst = std::max(worst, std::fabs(c - std::nearbyint(c)));
    }
    return worst;
}

// The margin of every kernel level: within 1.5 times the scalar figure of the
// same inputs (the nines give figures near 2e-9 for every level, where the
// ratio means nothing, hence the small absolute floor).
TEST(ProductRounding, MarginAtTheLargestLengths) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    for (int p : {20, 22, 24}) {
        const int nfft = 1 << p;
        const int len = nfft / 2 + 1;
        WordVector x(size_t(BigWords(len))), y(size_t(BigWords(len)));
        std::vector<double> X(size_t(nfft + 2)), Y(size_t(nfft + 2));
        // Constructed worst cases may use a good part of the margin; digits
        // like those of the run's numbers must stay far from it.
        struct Input {
            const char* name;
            double bound;
            int32_t (*digitAt)(int k, int count, std::mt19937_64& rng);
        };
        const Input inputs[] = {
            {"balanced -5000", 0.25,
             [](int k, int count, std::mt19937_64&) { return k == count - 1 ? 5000 : 4999; }},
            {"nines", 0.01, [](int, int, std::mt19937_64&) { return 9999; }},
            {"random", 0.01,
             [](int k, int, std::mt19937_64& g) {
                 return k == 0 ? 1 + int32_t(g() % (R - 1)) : int32_t(g() % R);
             }},
        };
        for (const Input& input : inputs) {
            std::mt19937_64 rng(seed);
            for (BigWord* z : {x.data(), y.data()}) {
                SetBigSign(z, 1);
                SetBigExponent(z, 0);
            }
            for (int k = 0; k < len; ++k) {
                x[size_t(kFirstDigitWord + k)] = BigWord(input.digitAt(k, len, rng));
                y[size_t(kFirstDigitWord + k)] = BigWord(input.digitAt(k, len, rng));
            }
            double scalarSquare = 0, scalarProduct = 0;
            for (KernelLevel kernel : kKernelLevels) {
                if (!KernelLevelSupported(kernel)) continue;
#ifdef WEXAL_SANITIZED
                // Many times slower under the sanitizers: the vector levels at 2^20 only.
                if (kernel != KernelLevel::kScalar && p > 20) continue;
#endif
                Workspace ws(nfft, nullptr, kernel);
                BigToFftArray(len, R, nfft, 0, x.data(), X.data());
                FftSquare(nfft, X.data(), ws.fft());
                const double square = WorstDistance(nfft, X.data());
                BigToFftArray(len, R, nfft, 0, x.data(), X.data());
                BigToFftArray(len, R, nfft, 0, y.data(), Y.data());
                FftMulPair(nfft, X.data(), Y.data(), ws.fft());
                const double product = WorstDistance(nfft, Y.data());
                std::printf("nfft 2^%d %-6s %-15s square %.3g product %.3g\n", p,
                            KernelLevelName(kernel), input.name, square, product);
                EXPECT_LT(square, input.bound) << "nfft 2^" << p << ' ' << input.name;
                EXPECT_LT(product, input.bound) << "nfft 2^" << p << ' ' << input.name;
                if (kernel == KernelLevel::kScalar) {
                    scalarSquare = square;
                    scalarProduct = product;
                } else {
                    EXPECT_LE(square, std::max(1.5 * scalarSquare, 1e-8))
                        << "nfft 2^" << p << ' ' << input.name << ' ' << KernelLevelName(kernel);
                    EXPECT_LE(product, std::max(1.5 * scalarProduct, 1e-8))
                        << "nfft 2^" << p << ' ' << input.name << ' ' << KernelLevelName(kernel);
                }
            }
        }
    }
}


// Where both operands' tails are zero (numbers of few digits held at the
// run's length), the cross product is zero: the result is the exact
// product of the heads, whatever words the result or the arrays held
// before, on whole arrays and on arrays of half the length. (Gathered at
// its own length only, the zero cross product once left the words beyond
// it to the addition: some results took digits of the result's old words.)
TEST(BigMulZeroTails, GiveTheExactProductWhateverTheResultHeld) {
    std::mt19937_64 rng(5);
    const Shape shapes[] = {Shape::kRandom, Shape::kNines, Shape::kMixedRuns};
    for (int nfft = 32; nfft <= 4096; nfft *= 2) {
        const int len = nfft + 2;
        const int M = nfft / 2;
        for (int c = 0; c < 20; ++c) {
            SCOPED_TRACE(testing::Message() << "nfft " << nfft << " case " << c);
            Num a(len), b(len);
            RandomNumber(rng, len, shapes[rng() % 3], 50, a.data());
            RandomNumber(rng, len, shapes[rng() % 3], 50, b.data());
            for (int k = M + 1; k < len; ++k)
                a.data()[kFirstDigitWord + k] = b.data()[kFirstDigitWord + k] = 0;
            // Every fifth case a zero operand, whose product is a zero of len
            // digits too.
            if (c % 5 == 4) BigZero(len, R, (c % 10 == 4 ? a : b).data());
            Num exact(len);
            SetTruncated(ValueOf(a.data(), len) * ValueOf(b.data(), len), len, exact.data());
            for (int half = 0; half < 2; ++half) {
                for (BigWord fill : {BigWord{0}, BigWord{0x1d1d}, BigWord{9999}}) {
                    const auto doubles = static_cast<size_t>(half ? M + 2 : nfft + 2);
                    Workspace ws(nfft);
                    Doubles D1(doubles), D2(doubles), D3(doubles);
                    ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
                    ctx.arrayDoubles = half ? int(doubles) : 0;
                    Num scratch(len, fill), result(len, fill);
                    BigMul(len, R, a.data(), b.data(), result.data(), scratch.data(), nfft, ctx);
                    EXPECT_EQ(result.words(), exact.words()) << "half " << half << " fill " << fill;
                }
            }
        }
    }
}

}  // namespace
}  // namespace wexal::test
