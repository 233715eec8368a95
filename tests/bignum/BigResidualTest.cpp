// The residual products against GMP: q - a b and q - a^2 exactly from
// cyclic products, for residuals the Newton steps give and for those they
// must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bignum/bignum.h"
#include "exec/ThreadTeam.h"
#include "tests/bignum/ProductSupport.h"
#include "tests/support/TestSupport.h"

namespace wexal::test {
namespace {

constexpr int R = kRadix;

// The size of the residual a case asks for, in units of the lowest place of
// q and the product: none; a few units; about radix^(L/2); a multiple of
// radix^L (no digit in the cyclic product's places); just inside the bound
// radix^(L + 5) that the products settle; just outside it, where their m is
// exact and refused; q unrelated to the product (refused).
enum class Size { kZero, kUnits, kHalf, kPowerL, kInside, kOutside, kUnrelated };
constexpr Size kSizes[] = {Size::kZero,   Size::kUnits,   Size::kHalf,     Size::kPowerL,
                           Size::kInside, Size::kOutside, Size::kUnrelated};

bool Settles(Size size) {
    return size != Size::kOutside && size != Size::kUnrelated;
}

// The number of radix digits of n > 0.
int RadixDigits(const mpz_class& n) {
    int count = int((mpz_sizeinbase(n.get_mpz_t(), 10) + 3) / 4);
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), R, unsigned(count - 1));
    while (count > 1 && n < power) {
        --count;
        power /= R;
    }
    return count;
}

mpz_class RandomDigits(std::mt19937_64& rng, int count) {
    std::uniform_int_distribution<int> digit(0, R - 1);
    mpz_class n = std::uniform_int_distribution<int>(1, R - 1)(rng);
    for (int i = 1; i < count; ++i)
        n = n * R + digit(rng);
    return n;
}

mpq_class Power(int e) {
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), R, unsigned(e < 0 ? -e : e));
    return e < 0 ? mpq_class(1, p) : mpq_class(p);
}

// q = product + Y, Y of the given size in units of radix^unit (unit at or
// below the product's last place), as a number of exactly its digits;
// returns the digit count.
int NearNumber(std::mt19937_64& rng, const mpq_class& product, int unit, int L, Size size,
               Num& q) {
    mpz_class y;
    switch (size) {
        case Size::kZero: y = 0; break;
        case Size::kUnits: y = std::uniform_int_distribution<int>(1, R - 1)(rng); break;
        case Size::kHalf: y = RandomDigits(rng, L / 2); break;
        case Size::kPowerL: y = RandomDigits(rng, 2) * Power(L).get_num(); break;
        case Size::kInside: y = RandomDigits(rng, L + 4); break;
        case Size::kOutside: y = RandomDigits(rng, L + 6); break;
        case Size::kUnrelated: y = RandomDigits(rng, L + 40); break;
    }
    if (rng() % 2) y = -y;
    mpq_class value = product + mpq_class(y) * Power(unit);
    if (value == 0) value = Power(unit);
    mpq_class units = abs(value) / Power(unit);
    const int count = RadixDigits(units.get_num());
    SetTruncated(value, count, q.data());
    return count;
}

int32_t LowExponent(const BigWord* x, int count) {
    return BigExponent(x) - (count - 1);
}

// Checks one residual: the product settles exactly the residuals it should.
void ExpectResidual(bool settled, const Num& out, int outLen, const mpq_class& expected, Size size,
                    const std::string& where) {
    ASSERT_EQ(settled, Settles(size)) << where;
    if (!settled) return;
    Num want(outLen);
    SetTruncated(expected, outLen, want.data());
    const WordVector got(out.data(), out.data() + BigWords(outLen));
    ASSERT_EQ(got, want.words()) << where << "\n got " << Describe(out.data(), outLen)
                                 << "\n want " << Describe(want.data(), outLen);
    ASSERT_TRUE(out.GuardsIntact()) << where;
}

// Random operands at transform lengths from 16 to 2^15, for each size of
// residual: the product with a fresh, with a held (as the product left it),
// and with a held and a third array, which leaves b's whole transform held
// for a square of b; and the square of a whole operand. Operands of either
// sign, b up to 2L digits, q reaching below the product's last place.
void RandomResidualsMatchGmp(KernelLevel kernel, ThreadTeam* team) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const Shape shapes[] = {Shape::kRandom, Shape::kNines, Shape::kSparse, Shape::kMixedRuns};
    for (const int L : {16, 64, 512, 4096, 1 << 15}) {
        Workspace ws(2 * L, team, kernel);
        const int cases = (L >= 1 << 15 ? 1 : 3) * TestScale();
        for (int c = 0; c < cases; ++c) {
            for (const Size size : kSizes) {
                const int aCount = uniform(1, L / 2 + 1);
                const int bCount = uniform(1, 2 * L);
                Num a(aCount), b(bCount);
                RandomNumber(rng, aCount, shapes[uniform(0, 3)], 30, a.data());
                RandomNumber(rng, bCount, shapes[uniform(0, 3)], 30, b.data());
                const mpq_class pa = ValueOf(a.data(), aCount);
                const mpq_class pb = ValueOf(b.data(), bCount);
                const int unit = LowExponent(a.data(), aCount) + LowExponent(b.data(), bCount) -
                                 uniform(0, 3);
                const int outLen = uniform(1, L + 8);
                Num q(3 * L + 60), out(std::max(outLen, L));
                const int qCount = NearNumber(rng, pa * pb, unit, L, size, q);
                const mpq_class expected = ValueOf(q.data(), qCount) - pa * pb;
                Doubles D1(size_t(L + 2)), D2(size_t(L + 2)), D3(size_t(L + 2));
                ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
                const std::string where = "L " + std::to_string(L) + " case " +
                                          std::to_string(c) + " size " +
                                          std::to_string(int(size)) + " a " +
                                          std::to_string(aCount) + " b " + std::to_string(bCount);
                bool settled = BigResidualProduct(outLen, R, q.data(), qCount, nullptr, a.data(),
                                                  aCount, b.data(), bCount, out.data(), L,
                                                  D1.data(), D2.data(), nullptr, ctx);
                ExpectResidual(settled, out, outLen, expected, size, "fresh " + where);
                settled = BigResidualProduct(outLen, R, q.data(), qCount, D1.data(), a.data(),
                                             aCount, b.data(), bCount, out.data(), L, D1.data(),
                                             D2.data(), nullptr, ctx);
                ExpectResidual(settled, out, outLen, expected, size, "held " + where);
                settled = BigResidualProduct(outLen, R, q.data(), qCount, D1.data(), a.data(),
                                             aCount, b.data(), bCount, out.data(), L, D1.data(),
                                             D2.data(), D3.data(), ctx);
                ExpectResidual(settled, out, outLen, expected, size, "third array " + where);

                // The square of b: its transform held in D2, and of a whole operand.
                Num q2(5 * L + 60);
                const int q2Count = NearNumber(rng, pb * pb, 2 * LowExponent(b.data(), bCount),
                                               L, size, q2);
                settled = BigResidualSquare(outLen, R, q2.data(), q2Count, b.data(), bCount,
                                            out.data(), L, D2.data(), true, ctx);
                ExpectResidual(settled, out, outLen, ValueOf(q2.data(), q2Count) - pb * pb, size,
                               "held square " + where);
                settled = BigResidualSquare(outLen, R, q2.data(), q2Count, b.data(), bCount,
                                            out.data(), L, D3.data(), false, ctx);
                ExpectResidual(settled, out, outLen, ValueOf(q2.data(), q2Count) - pb * pb, size,
                               "square " + where);
                ASSERT_TRUE(a.GuardsIntact() && b.GuardsIntact() && q.GuardsIntact() &&
                            D1.GuardsIntact() && D2.GuardsIntact() && D3.GuardsIntact());
            }
        }
    }
}

class BigResiduals : public testing::TestWithParam<KernelLevel> {};

TEST_P(BigResiduals, RandomCasesMatchGmp) {
    RandomResidualsMatchGmp(GetParam(), nullptr);
    RandomResidualsMatchGmp(GetParam(), SharedTeam(2));
}

// A checked residual (every transform longer than largestWholeNfft) is
// settled while its coefficients stay near their integers, and refused when
// one lies further off than the limit: the caller then takes it another way.
// An unchecked one is settled, and reports a fault beyond the rounding limit.
TEST_P(BigResiduals, ACheckedResidualFarFromTheIntegersIsRefused) {
    constexpr int L = 1024;
    std::mt19937_64 rng(7);
    Num a(L / 2 + 1), b(L + 1), out(L + 2);
    RandomNumber(rng, L / 2 + 1, Shape::kRandom, 3, a.data());
    RandomNumber(rng, L + 1, Shape::kRandom, 3, b.data());
    const mpq_class product = ValueOf(a.data(), L / 2 + 1) * ValueOf(b.data(), L + 1);
    Num q(3 * L);
    const int qCount = NearNumber(
        rng, product, LowExponent(a.data(), L / 2 + 1) + LowExponent(b.data(), L + 1), L,
        Size::kHalf, q);
    // Unchecked, a residual beyond the rounding limit is a fault of its
    // gather, which the context's seam hears of.
    struct Case {
        double push;
        bool checked, settles, faults;
    };
    for (const Case c : {Case{0.0, true, true, false}, Case{0.2, true, false, false},
                         Case{0.2, false, true, false}, Case{0.3, false, true, true}}) {
        const double push = c.push;
        Workspace ws(2 * L, nullptr, GetParam());
        Doubles D1(L + 2), D2(L + 2);
        ProductContext& ctx = ws.Context(D1.data(), D2.data());
        if (c.checked) ctx.largestWholeNfft = 1;
        struct Seam {
            double push;
            int faults = 0;
        } seam{push};
        ctx.beforeGatherContext = &seam;
        ctx.beforeGather = [](void* context, int nfft, double* D) {
            D[5] += static_cast<Seam*>(context)->push * (nfft / 2);
        };
        ctx.onFaultContext = &seam;
        ctx.onFault = [](void* context, ArithmeticFault fault) {
            EXPECT_EQ(fault, ArithmeticFault::kRounding);
            ++static_cast<Seam*>(context)->faults;
        };
        const bool settled =
            BigResidualProduct(L + 2, R, q.data(), qCount, nullptr, a.data(), L / 2 + 1, b.data(),
                               L + 1, out.data(), L, D1.data(), D2.data(), nullptr, ctx);
        EXPECT_EQ(settled, c.settles) << "push " << push;
        EXPECT_EQ(seam.faults, c.faults ? 1 : 0) << "push " << push;
        if (settled) {
            Num want(L + 2);
            SetTruncated(ValueOf(q.data(), qCount) - product, L + 2, want.data());
            EXPECT_EQ(out.words(), want.words());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, BigResiduals, testing::ValuesIn(SupportedKernels()),
                         LevelParamName);

}  // namespace
}  // namespace wexal::test
