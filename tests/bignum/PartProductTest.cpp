// Products in parts (one operand split into digits of radix 100, two
// transform products joined into the whole one): against GMP's exact
// products at every length, with the parts taken far below the engine's
// limit; BigMul in parts; and the rounding margin of the parts at the
// first length that takes them, for the worst operands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bignum/bignum.h"
#include "tests/bignum/ProductSupport.h"
#include "tests/support/TestSupport.h"

namespace wexal::test {
namespace {

constexpr int R = kRadix;

bool OneOf(const std::vector<int32_t>& got, const std::vector<std::vector<int32_t>>& allowed) {
    return std::find(allowed.begin(), allowed.end(), got) != allowed.end();
}

// The thread counts the parts are tried with: the joins and spreads of
// 2^15 doubles and more are shared among a team's threads.
struct PartsSetup {
    KernelLevel kernel;
    int threads;
};

std::vector<PartsSetup> Setups() {
    std::vector<PartsSetup> setups;
    for (KernelLevel kernel : SupportedKernels()) {
        setups.push_back({kernel, 1});
    }
    setups.push_back({SupportedKernels().back(), 2});
    return setups;
}

class ProductsInParts : public testing::TestWithParam<PartsSetup> {};

// BigProduct (result over b), BigProductTransformed from the transform it
// left held (random offsets, a run of zeros at one), BigSquare: each the
// exactly rounded product, with coefficients far from the rounding limit.
TEST_P(ProductsInParts, MatchGmpForEveryTransformLength) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const Shape shapes[] = {Shape::kRandom, Shape::kNines, Shape::kSparse, Shape::kMixedRuns};
    const PartsSetup setup = GetParam();
    ThreadTeam* team = setup.threads > 1 ? SharedTeam(setup.threads) : nullptr;
    for (int p = 1; p <= 16; ++p) {
        const int nfft = 1 << p;
        const int half = nfft / 2 + 1;
        Workspace ws(nfft, team, setup.kernel);
        ws.ctx.largestWholeNfft = 1;
        ws.ctx.wholeDistanceLimit = -1;
        Doubles D1(size_t(nfft + 2)), D2(size_t(nfft + 2)), D3(size_t(nfft + 2));
        ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
        const int cases = std::max(2, (32 >> (p / 2))) * TestScale();
        for (int c = 0; c < cases; ++c) {
            const int n = uniform(1, nfft + 4);
            Num a(n), b(n), b2(n);
            RandomNumber(rng, n, shapes[uniform(0, 3)], 50, a.data());
            RandomNumber(rng, n, shapes[uniform(0, 3)], 50, b.data());
            RandomNumber(rng, n, shapes[uniform(0, 3)], 50, b2.data());
            const Part pa = TakePart(a.data(), n, 0, half);
            const Part pb = TakePart(b.data(), n, 0, half);
            const std::string where = "nfft " + std::to_string(nfft) + " n " + std::to_string(n) +
                                      " case " + std::to_string(c);
            ctx.maxRoundingError = 0;

            Num bCopy = b;
            BigProduct(n, R, a.data(), bCopy.data(), bCopy.data(), nfft, D1.data(), D2.data(), ctx);
            ASSERT_TRUE(OneOf(bCopy.words(), ExpectedProducts(pa, pb, n, nfft)))
                << "BigProduct " << where << "\n a " << Describe(a.data(), n) << "\n b "
                << Describe(b.data(), n) << "\n got " << Describe(bCopy.data(), n);

            for (int r = 0; r < 3; ++r) {
                int offset = r == 0 ? 0 : uniform(0, n + 1);
                if (r == 2 && offset < n) b2.data()[2 + offset] = 0;
                int s = offset;
                while (s < n && b2.digit(s) == 0)
                    ++s;
                const Part pt = TakePart(b2.data(), n, s, half);
                Num target = b2;
                BigProductTransformed(n, R, D1.data(), offset, target.data(), target.data(), nfft,
                                      D2.data(), ctx);
                ASSERT_TRUE(OneOf(target.words(), ExpectedProducts(pa, pt, n, nfft)))
                    << "BigProductTransformed offset " << offset << ' ' << where;
            }

            Num square(n);
            BigSquare(n, R, a.data(), square.data(), nfft, D3.data(), ctx);
            ASSERT_TRUE(OneOf(square.words(), ExpectedProducts(pa, pa, n, nfft)))
                << "BigSquare " << where;
            EXPECT_LT(ctx.maxRoundingError, 1e-3) << where;
            ASSERT_TRUE(a.GuardsIntact() && bCopy.GuardsIntact() && square.GuardsIntact() &&
                        D1.GuardsIntact() && D2.GuardsIntact() && D3.GuardsIntact());
        }
    }
}

// BigMul in parts at the run's shape differs from the exact product only in
// its last places, as the whole BigMul does (3 units of the second-to-last
// place at most), with the result over either operand.
TEST_P(ProductsInParts, BigMulDiffersFromTheExactProductOnlyInTheLastPlaces) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const Shape shapes[] = {Shape::kRandom, Shape::kNines, Shape::kSparse, Shape::kMixedRuns};
    const PartsSetup setup = GetParam();
    ThreadTeam* team = setup.threads > 1 ? SharedTeam(setup.threads) : nullptr;
    for (int p = 1; p <= 16; ++p) {
        const int nfft = 1 << p;
        const int n = nfft + 2;
        Workspace ws(nfft, team, setup.kernel);
        ws.ctx.largestWholeNfft = 1;
        ws.ctx.wholeDistanceLimit = -1;
        Doubles D1(size_t(nfft + 2)), D2(size_t(nfft + 2)), D3(size_t(nfft + 2));
        Num cross(n);
        ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
        ctx.crossProduct = cross.data();
        const int cases = std::max(2, 24 >> (p / 2)) * TestScale();
        for (int c = 0; c < cases; ++c) {
            Num a(n), b(n), scratch(n);
            RandomNumber(rng, n, shapes[uniform(0, 3)], 30, a.data());
            RandomNumber(rng, n, shapes[uniform(0, 3)], 30, b.data());
            if (uniform(0, 1)) a.data()[2] = uniform(1, 9);
            if (uniform(0, 1)) b.data()[2] = uniform(1, 9);
            const mpq_class exact = ValueOf(a.data(), n) * ValueOf(b.data(), n);
            const bool overA = uniform(0, 1) == 0;
            Num result = overA ? a : b;
            BigMul(n, R, overA ? result.data() : a.data(), overA ? b.data() : result.data(),
                   result.data(), scratch.data(), nfft, ctx);
            ASSERT_TRUE(IsNormal(result.data(), n)) << Describe(result.data(), n);
            ASSERT_EQ(result.sign(), a.sign() * b.sign());
            mpq_class diff = abs(ValueOf(result.data(), n) - exact);
            // The last place of the result, as a factor of R^(e - n + 1).
            mpz_class unit;
            const long e = long(result.exponent()) - (n - 1);
            mpz_ui_pow_ui(unit.get_mpz_t(), R, (unsigned long)std::labs(e));
            if (e >= 0)
                diff /= mpq_class(unit);
            else
                diff *= mpq_class(unit);
            ASSERT_LT(diff.get_d(), 3.0 * R) << "nfft " << nfft << " case " << c << "\n a "
                                             << Describe(a.data(), n) << "\n b "
                                             << Describe(b.data(), n);
            ASSERT_TRUE(result.GuardsIntact() && scratch.GuardsIntact() && cross.GuardsIntact() &&
                        D1.GuardsIntact() && D2.GuardsIntact() && D3.GuardsIntact());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ProductsInParts, testing::ValuesIn(Setups()),
                         [](const testing::TestParamInfo<PartsSetup>& p) {
                             return std::string(KernelLevelName(p.param.kernel)) + "_" +
                                    std::to_string(p.param.threads) + "threads";
                         });

// The check of a checked product: with the limit set between the whole
// distances of random operands and of the worst ones (every balanced digit
// -5000), each form takes the random product whole (its transforms alone)
// and the worst one whole and again in parts, and both give the digits of
// the product taken whole without a check (exact at this length). A held
// square that fails its check leaves its result as it was and says so.
TEST(CheckedProducts, TakeAgainInPartsOnlyWhatFailsTheCheck) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    constexpr int kNfft = 1 << 14;
    constexpr int n = kNfft + 2;
    Workspace ws(kNfft);
    Doubles D1(size_t(kNfft + 2)), D2(size_t(kNfft + 2)), D3(size_t(kNfft + 2));
    Num cross(n), scratch(n);
    ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
    ctx.crossProduct = cross.data();
    Num worst(n), random(n), other(n);
    for (Num* x : {&worst, &random, &other}) {
        x->data()[0] = 1;
        x->data()[1] = 0;
    }
    for (int k = 0; k < n; ++k) {
        worst.data()[2 + k] = k == n - 1 ? 5000 : 4999;
        random.data()[2 + k] = int32_t(rng() % R);
        other.data()[2 + k] = int32_t(rng() % R);
    }
    random.data()[2] = std::max(random.data()[2], 1);
    other.data()[2] = std::max(other.data()[2], 1);
    const int half = kNfft / 2 + 1;

    // The whole distances, unchecked, and a limit between them.
    ctx.maxRoundingError = 0;
    Num out(n);
    BigSquare(half, R, random.data(), out.data(), kNfft, D1.data(), ctx);
    const double randomDistance = ctx.maxRoundingError;
    ctx.maxRoundingError = 0;
    BigSquare(half, R, worst.data(), out.data(), kNfft, D1.data(), ctx);
    const double worstDistance = ctx.maxRoundingError;
    ASSERT_LT(8 * randomDistance, worstDistance);
    const double limit = std::sqrt(randomDistance * worstDistance);

    for (const Num* x : {&random, &worst}) {
        const bool fails = x == &worst;
        SCOPED_TRACE(fails ? "worst operands" : "random operands");
        // The second operand: the worst coefficients need both operands worst.
        const Num& y = fails ? worst : other;
        struct Form {
            const char* name;
            // Transforms of kNfft doubles: whole when the check passes,
            // whole before a failed check, and in parts.
            int64_t wholeTransforms;
            int64_t failedTransforms;
            int64_t partsTransforms;
            std::function<void(Num& result)> take;
        };
        const Form forms[] = {
            {"BigProduct", 3, 3, 5,
             [&](Num& r) { BigProduct(half, R, x->data(), y.data(), r.data(), kNfft,
                                      D1.data(), D2.data(), ctx); }},
            {"BigProductTransformed", 2, 2, 4,
             [&](Num& r) {
                 // The held transform of x, from a product that is not checked.
                 ctx.largestWholeNfft = kNfft;
                 BigProduct(half, R, x->data(), y.data(), r.data(), kNfft, D1.data(),
                            D2.data(), ctx);
                 ctx.largestWholeNfft = 1;
                 ctx.transformDoubles = 0;
                 BigProductTransformed(half, R, D1.data(), 0, x->data(), r.data(), kNfft,
                                       D2.data(), ctx);
             }},
            {"BigSquare", 2, 2, 5,
             [&](Num& r) { BigSquare(half, R, x->data(), r.data(), kNfft, D1.data(), ctx); }},
            // The head product fails its check before the cross products.
            {"BigMul", 6, 4, 14,
             [&](Num& r) { BigMul(n, R, x->data(), y.data(), r.data(), scratch.data(),
                                  kNfft, ctx); }},
        };
        for (const Form& form : forms) {
            ctx.largestWholeNfft = kNfft;  // unchecked
            Num expected(n);
            form.take(expected);
            ctx.largestWholeNfft = 1;
            ctx.wholeDistanceLimit = limit;
            ctx.transformDoubles = 0;
            Num got(n);
            form.take(got);
            EXPECT_EQ(got.words(), expected.words()) << form.name;
            const int64_t transforms =
                fails ? form.failedTransforms + form.partsTransforms : form.wholeTransforms;
            EXPECT_EQ(ctx.transformDoubles, transforms * kNfft) << form.name;
            ctx.wholeDistanceLimit = ProductContext::kWholeDistanceLimit;
        }

        // The held square: from the transform a product left held.
        ctx.largestWholeNfft = 1;
        ctx.wholeDistanceLimit = limit;
        Num product(half);
        BigProduct(half, R, x->data(), y.data(), product.data(), kNfft, D1.data(), D2.data(),
                   ctx);
        Num square(half, 77);
        const std::vector<int32_t> before = square.words();
        const bool taken = BigSquareTransformed(half, R, D1.data(), square.data(), kNfft, ctx);
        EXPECT_EQ(taken, !fails);
        if (fails) {
            EXPECT_EQ(square.words(), before);
        }
        ctx.wholeDistanceLimit = ProductContext::kWholeDistanceLimit;
    }
}

#ifndef WEXAL_SANITIZED
// The first length the run takes in parts, 2^25 doubles, for the operands
// that take coefficients farthest from their integers: every balanced digit
// -5000 (the whole product's coefficients of 2^24 x 2.5e7 would stray 0.4
// and more), balanced digits alternating 4999 and -5000, all nines, and
// random digits. The product and the square must each stay within 0.15 of
// the integers (their digits are checked against GMP at shorter lengths,
// where the same code runs).
TEST(ProductsInPartsMargin, AtTheFirstLengthInParts) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    constexpr int kNfft = ProductContext::kLargestWholeNfft * 2;
    constexpr int n = kNfft / 2 + 1;
    struct Input {
        const char* name;
        int32_t (*digitAt)(int k, std::mt19937_64& rng);
    };
    const Input inputs[] = {
        {"balanced -5000", [](int k, std::mt19937_64&) { return k == n - 1 ? 5000 : 4999; }},
        {"alternating", [](int k, std::mt19937_64&) { return k % 2 ? 5000 : 4998; }},
        {"nines", [](int, std::mt19937_64&) { return 9999; }},
        {"random",
         [](int k, std::mt19937_64& g) { return k == 0 ? 1 + int32_t(g() % (R - 1)) : int32_t(g() % R); }},
    };
    Workspace ws(kNfft, SharedTeam(2), SupportedKernels().back());
    ASSERT_TRUE(ws.ctx.Checks(kNfft));
    ws.ctx.wholeDistanceLimit = -1;
    std::vector<double> D1(size_t(kNfft + 2)), D2(size_t(kNfft + 2)), D3(size_t(kNfft + 2));
    ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
    Num x(n), y(n), out(n);
    std::mt19937_64 rng(seed);
    for (const Input& input : inputs) {
        x.data()[0] = y.data()[0] = 1;
        x.data()[1] = y.data()[1] = 0;
        for (int k = 0; k < n; ++k) {
            x.data()[2 + k] = input.digitAt(k, rng);
            y.data()[2 + k] = input.digitAt(k, rng);
        }
        x.data()[2] = std::max(x.data()[2], 1);
        y.data()[2] = std::max(y.data()[2], 1);
        ctx.maxRoundingError = 0;
        BigSquare(n, R, x.data(), out.data(), kNfft, D1.data(), ctx);
        const double square = ctx.maxRoundingError;
        ctx.maxRoundingError = 0;
        BigProduct(n, R, x.data(), y.data(), out.data(), kNfft, D1.data(), D2.data(), ctx);
        const double product = ctx.maxRoundingError;
        std::printf("nfft 2^25 in parts %-15s square %.3g product %.3g\n", input.name, square,
                    product);
        EXPECT_LT(square, 0.15) << input.name;
        EXPECT_LT(product, 0.15) << input.name;
    }
}
#endif

}  // namespace
}  // namespace wexal::test
