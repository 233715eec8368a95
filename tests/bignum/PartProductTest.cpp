// Checked products and products in parts (one operand split into digits
// of radix 100, two transform products joined into the whole one): the
// check, and the rounding margin of the parts at the first length that
// takes them, for the worst operands. Their digits are checked against GMP
// with the products of the Newton steps (BigProductTest.cpp) and BigMul
// (BigMulTest.cpp).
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

// The check of a checked product: with the limit set between the whole
// distances of random operands and of the worst ones (every balanced digit
// -5000), each form takes the random product whole (its transforms alone)
// and the worst one whole and again in parts, and both give the digits of
// the product taken whole without a check (exact at this length). A held
// square that fails its check squares the number instead.
TEST(CheckedProducts, TakeAgainInPartsOnlyWhatFailsTheCheck) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    constexpr int kNfft = 1 << 14;
    constexpr int len = kNfft + 2;
    Workspace ws(kNfft);
    Doubles D1(size_t(kNfft + 2)), D2(size_t(kNfft + 2)), D3(size_t(kNfft + 2));
    Num cross(len), scratch(len);
    ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
    ctx.crossProduct = cross.data();
    Num worst(len), random(len), other(len);
    for (Num* x : {&worst, &random, &other}) {
        SetBigSign(x->data(), 1);
        SetBigExponent(x->data(), 0);
    }
    for (int k = 0; k < len; ++k) {
        worst.data()[kFirstDigitWord + k] = k == len - 1 ? 5000 : 4999;
        random.data()[kFirstDigitWord + k] = BigWord(int32_t(rng() % R));
        other.data()[kFirstDigitWord + k] = BigWord(int32_t(rng() % R));
    }
    random.data()[kFirstDigitWord] = std::max<BigWord>(random.data()[kFirstDigitWord], 1);
    other.data()[kFirstDigitWord] = std::max<BigWord>(other.data()[kFirstDigitWord], 1);
    const int half = kNfft / 2 + 1;

    // The whole distances, unchecked, and a limit between them.
    ctx.maxRoundingError = 0;
    Num out(len);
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
        // D1 left holding the transform of x by a product that is not
        // checked, and the count of transforms started afresh.
        auto holdX = [&](Num& r) {
            ctx.largestWholeNfft = kNfft;
            BigProduct(half, R, x->data(), y.data(), r.data(), kNfft, D1.data(), D2.data(), ctx);
            ctx.largestWholeNfft = 1;
            ctx.transformDoubles = 0;
        };
        const Form forms[] = {
            {"BigProduct", 3, 3, 5,
             [&](Num& r) {
                 BigProduct(half, R, x->data(), y.data(), r.data(), kNfft, D1.data(), D2.data(),
                            ctx);
             }},
            {"BigProductTransformed", 2, 2, 4,
             [&](Num& r) {
                 holdX(r);
                 BigProductTransformed(half, R, D1.data(), 0, x->data(), r.data(), kNfft, D2.data(),
                                       ctx);
             }},
            {"BigSquare", 2, 2, 5,
             [&](Num& r) { BigSquare(half, R, x->data(), r.data(), kNfft, D1.data(), ctx); }},
            // A held transform cannot be squared in parts: after its failed
            // check x is squared, whole first (failing again) and in parts.
            {"BigSquareHeld", 1, 3, 5,
             [&](Num& r) {
                 holdX(r);
                 BigSquareHeld(half, R, D1.data(), x->data(), r.data(), kNfft, ctx);
             }},
            // The head product fails its check before the cross products.
            {"BigMul", 6, 4, 14,
             [&](Num& r) {
                 BigMul(len, R, x->data(), y.data(), r.data(), scratch.data(), kNfft, ctx);
             }},
        };
        for (const Form& form : forms) {
            ctx.largestWholeNfft = kNfft;  // unchecked
            Num expected(len);
            form.take(expected);
            ctx.largestWholeNfft = 1;
            ctx.wholeDistanceLimit = limit;
            ctx.transformDoubles = 0;
            Num got(len);
            form.take(got);
            EXPECT_EQ(got.words(), expected.words()) << form.name;
            const int64_t transforms =
                fails ? form.failedTransforms + form.partsTransforms : form.wholeTransforms;
            EXPECT_EQ(ctx.transformDoubles, transforms * kNfft) << form.name;
            ctx.wholeDistanceLimit = ProductContext::kWholeDistanceLimit;
        }
    }
}

#ifndef WEXAL_SANITIZED
// The lengths the run takes in parts, 2^25 .. 2^28 doubles (the transforms
// of settings 13 to 16), for the operands that take coefficients farthest
// from their integers: every balanced digit -5000 (the whole product's
// coefficients of 2^24 x 2.5e7 would stray 0.4 and more at 2^25), balanced
// digits alternating 4999 and -5000, all nines, and random digits. The
// product and the square must each stay within 0.15 of the integers (their
// digits are checked against GMP at shorter lengths, where the same code
// runs). 2^26 .. 2^28 take minutes and up to 9 GB: only with
// WEXAL_SLOW_TESTS=1.
class ProductsInPartsMargin : public ::testing::TestWithParam<int> {};

TEST_P(ProductsInPartsMargin, StaysWithinTheBound) {
    const int p = GetParam();
    if (p > 25 && !SlowTests()) GTEST_SKIP() << "2^" << p << " is run with WEXAL_SLOW_TESTS=1";
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    const int nfft = 1 << p;
    const int len = nfft / 2 + 1;
    struct Input {
        const char* name;
        int32_t (*digitAt)(int k, int count, std::mt19937_64& rng);
    };
    const Input inputs[] = {
        {"balanced -5000",
         [](int k, int count, std::mt19937_64&) { return k == count - 1 ? 5000 : 4999; }},
        {"alternating", [](int k, int, std::mt19937_64&) { return k % 2 ? 5000 : 4998; }},
        {"nines", [](int, int, std::mt19937_64&) { return 9999; }},
        {"random",
         [](int k, int, std::mt19937_64& g) {
             return k == 0 ? 1 + int32_t(g() % (R - 1)) : int32_t(g() % R);
         }},
    };
    Workspace ws(nfft, SharedTeam(2), SupportedKernels().back());
    ASSERT_TRUE(ws.ctx.Checks(nfft));
    ws.ctx.wholeDistanceLimit = -1;
    std::vector<double> D1(size_t(nfft + 2)), D2(size_t(nfft + 2)), D3(size_t(nfft + 2));
    ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
    Num x(len), y(len), out(len);
    std::mt19937_64 rng(seed);
    for (const Input& input : inputs) {
        SetBigSign(x.data(), 1);
        SetBigSign(y.data(), 1);
        SetBigExponent(x.data(), 0);
        SetBigExponent(y.data(), 0);
        for (int k = 0; k < len; ++k) {
            x.data()[kFirstDigitWord + k] = BigWord(input.digitAt(k, len, rng));
            y.data()[kFirstDigitWord + k] = BigWord(input.digitAt(k, len, rng));
        }
        x.data()[kFirstDigitWord] = std::max<BigWord>(x.data()[kFirstDigitWord], 1);
        y.data()[kFirstDigitWord] = std::max<BigWord>(y.data()[kFirstDigitWord], 1);
        ctx.maxRoundingError = 0;
        BigSquare(len, R, x.data(), out.data(), nfft, D1.data(), ctx);
        const double square = ctx.maxRoundingError;
        ctx.maxRoundingError = 0;
        BigProduct(len, R, x.data(), y.data(), out.data(), nfft, D1.data(), D2.data(), ctx);
        const double product = ctx.maxRoundingError;
        std::printf("nfft 2^%d in parts %-15s square %.3g product %.3g\n", p, input.name, square,
                    product);
        EXPECT_LT(square, 0.15) << input.name;
        EXPECT_LT(product, 0.15) << input.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, ProductsInPartsMargin, ::testing::Range(25, 29));
#endif

}  // namespace
}  // namespace wexal::test
