// The negacyclic product at every kernel level and on one and three
// threads: against the exact negacyclic convolution in integers where it is
// short, and beyond that against the product's value at roots x of
// x^nfft = -1 modulo a prime (a wrong coefficient changes the value at all
// but a few roots), with guards around every array; the same bits on one
// thread and three; and its rounding margins on the largest digits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "exec/ThreadTeam.h"
#include "fft/fft.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using test::GuardedBuffer;

constexpr double kFill = -7.0e99;

// The position in folded data of sample k of nfft.
int Folded(int nfft, int k) {
    const int N = nfft / 2;
    return k < N ? 2 * k : 2 * (k - N) + 1;
}

struct Tables {
    explicit Tables(int maxNfft)
        : index(static_cast<size_t>(FftTables::ScratchItch(maxNfft)), -3),
          table(static_cast<size_t>(FftTables::TableItch(maxNfft)), 7.0e77),
          tables(maxNfft, index.data(), table.data()) {}
    GuardedBuffer<int32_t> index;
    GuardedBuffer<double> table;
    FftTables tables;
};

// Samples of radix-10000 balanced digits, or all -5000 (the largest
// coefficients) when worst.
std::vector<int64_t> Digits(int nfft, std::mt19937_64& rng, bool worst) {
    std::uniform_int_distribution<int64_t> digit(-5000, 4999);
    std::vector<int64_t> x(static_cast<size_t>(nfft));
    for (auto& d : x)
        d = worst ? -5000 : digit(rng);
    return x;
}

GuardedBuffer<double> FoldedData(int nfft, const std::vector<int64_t>& x) {
    GuardedBuffer<double> D(static_cast<size_t>(nfft), kFill);
    for (int k = 0; k < nfft; ++k)
        D[Folded(nfft, k)] = double(x[k]);
    return D;
}

// The product's samples: w = (a b + c d) mod x^nfft + 1 (c, d empty for a b
// alone), rounded, with the largest distance of a coefficient from its
// integer; at one kernel level and thread team.
struct Product {
    std::vector<int64_t> w;
    double distance = 0;
    bool guards = true;
};

Product Negacyclic(int nfft, const std::vector<int64_t>& a, const std::vector<int64_t>& b,
                   const std::vector<int64_t>& c, const std::vector<int64_t>& d, KernelLevel level,
                   ThreadTeam* team) {
    Tables t(nfft);
    const FftWorkspace ws{&t.tables, team, level};
    GuardedBuffer<double> A = FoldedData(nfft, a);
    GuardedBuffer<double> B = FoldedData(nfft, b);
    FftNegacyclicForward(nfft, A.data(), ws);
    FftNegacyclicForward(nfft, B.data(), ws);
    const bool sum = !c.empty();
    FftNegacyclicMul(nfft, A.data(), B.data(), B.data(), false, !sum, ws);
    if (sum) {
        GuardedBuffer<double> C = FoldedData(nfft, c);
        GuardedBuffer<double> E = FoldedData(nfft, d);
        FftNegacyclicForward(nfft, C.data(), ws);
        FftNegacyclicForward(nfft, E.data(), ws);
        FftNegacyclicMul(nfft, C.data(), E.data(), B.data(), true, true, ws);
        EXPECT_TRUE(C.GuardsIntact() && E.GuardsIntact());
    }
    FftNegacyclicBackward(nfft, B.data(), ws);
    Product p;
    p.w.resize(static_cast<size_t>(nfft));
    const double scale = 2.0 / nfft;
    for (int k = 0; k < nfft; ++k) {
        const double v = scale * B[Folded(nfft, k)];
        const double r = std::nearbyint(v);
        p.distance = std::max(p.distance, std::fabs(v - r));
        p.w[k] = int64_t(r);
    }
    p.guards = A.GuardsIntact() && B.GuardsIntact() && t.index.GuardsIntact() &&
               t.table.GuardsIntact();
    return p;
}

// The exact negacyclic convolution, in integers.
std::vector<int64_t> Exact(const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
    const size_t n = a.size();
    std::vector<int64_t> w(n, 0);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            const int64_t p = a[i] * b[j];
            if (i + j < n) {
                w[i + j] += p;
            } else {
                w[i + j - n] -= p;
            }
        }
    }
    return w;
}

// Arithmetic modulo the prime p = 2^64 - 2^32 + 1, whose group of units
// has the roots of x^nfft = -1 for every length here.
constexpr uint64_t kPrime = 0xFFFFFFFF00000001ull;
__extension__ typedef unsigned __int128 Wide;
uint64_t MulMod(uint64_t a, uint64_t b) {
    return uint64_t((Wide)a * b % kPrime);
}
uint64_t AddMod(uint64_t a, uint64_t b) {
    return uint64_t(((Wide)a + b) % kPrime);
}
uint64_t PowMod(uint64_t a, uint64_t e) {
    uint64_t r = 1;
    for (; e != 0; e >>= 1, a = MulMod(a, a))
        if (e & 1) r = MulMod(r, a);
    return r;
}
uint64_t Residue(int64_t v) {
    return v >= 0 ? uint64_t(v) % kPrime : kPrime - uint64_t(-v) % kPrime;
}
// The value of the polynomial sum x_k r^k modulo p.
uint64_t ValueAt(const std::vector<int64_t>& x, uint64_t r) {
    uint64_t value = 0;
    for (size_t k = x.size(); k-- > 0;)
        value = AddMod(MulMod(value, r), Residue(x[k]));
    return value;
}
// A root r of r^nfft = -1: 7 generates the units, so 7^((p-1)/(2 nfft) odd) is one.
uint64_t RootOfMinusOne(int nfft, std::mt19937_64& rng) {
    const uint64_t odd = 2 * (rng() % (uint64_t(1) << 20)) + 1;
    return PowMod(PowMod(7, (kPrime - 1) / (2 * uint64_t(nfft))), odd);
}

class FftNegacyclicTest : public testing::TestWithParam<KernelLevel> {};

// Short lengths against the exact convolution, every length from 2 samples.
TEST_P(FftNegacyclicTest, ShortProductsAreTheExactConvolution) {
    const uint64_t seed = test::TestSeed();
    SCOPED_TRACE(test::SeedTrace(seed));
    std::mt19937_64 rng(seed);
    ThreadTeam team(3);
    for (int nfft = 2; nfft <= 2048; nfft *= 2) {
        SCOPED_TRACE(nfft);
        for (bool worst : {false, true}) {
            const auto a = Digits(nfft, rng, worst);
            const auto b = Digits(nfft, rng, false);
            const std::vector<int64_t> exact = Exact(a, b);
            for (ThreadTeam* t : {static_cast<ThreadTeam*>(nullptr), &team}) {
                const Product p = Negacyclic(nfft, a, b, {}, {}, GetParam(), t);
                EXPECT_TRUE(p.guards);
                EXPECT_LT(p.distance, 0.05);
                ASSERT_EQ(p.w, exact);
            }
        }
    }
}

// Long lengths, alone and as a sum of two products (the cross products'
// form), against the value at two roots of x^nfft = -1 modulo p; the same
// bits on one thread and three.
TEST_P(FftNegacyclicTest, LongProductsHaveTheProductsValueAtTheRoots) {
    const uint64_t seed = test::TestSeed();
    SCOPED_TRACE(test::SeedTrace(seed));
    std::mt19937_64 rng(seed);
    ThreadTeam team(3);
    const int longest = test::SlowTests() ? 1 << 22 : 1 << 18;
    for (int nfft = 4096; nfft <= longest; nfft *= 4) {
        SCOPED_TRACE(nfft);
        const auto a = Digits(nfft, rng, false);
        const auto b = Digits(nfft, rng, false);
        const auto c = Digits(nfft, rng, false);
        const auto d = Digits(nfft, rng, false);
        const Product one = Negacyclic(nfft, a, b, c, d, GetParam(), nullptr);
        const Product three = Negacyclic(nfft, a, b, c, d, GetParam(), &team);
        EXPECT_TRUE(one.guards && three.guards);
        EXPECT_LT(one.distance, 0.05);
        EXPECT_EQ(one.w, three.w);
        EXPECT_EQ(one.distance, three.distance);
        for (int i = 0; i < 2; ++i) {
            const uint64_t r = RootOfMinusOne(nfft, rng);
            ASSERT_EQ(PowMod(r, uint64_t(nfft)), kPrime - 1);
            const uint64_t expected =
                AddMod(MulMod(ValueAt(a, r), ValueAt(b, r)), MulMod(ValueAt(c, r), ValueAt(d, r)));
            EXPECT_EQ(ValueAt(three.w, r), expected) << "root " << r;
        }
    }
}

// The largest digits at 2^16 and 2^20 samples (the worst operands of a
// half-length product of the run's 2^17 and 2^21 doubles) stay as far from
// the rounding limit as the real product's do at those lengths.
TEST_P(FftNegacyclicTest, WorstDigitsKeepTheirMargin) {
    std::mt19937_64 rng(1);
    ThreadTeam team(3);
    for (int nfft : {1 << 16, 1 << 20}) {
        SCOPED_TRACE(nfft);
        const auto a = Digits(nfft, rng, true);
        const Product p = Negacyclic(nfft, a, a, {}, {}, GetParam(), &team);
        // -5000 everywhere: w_k = 25e6 (2k + 2 - nfft) exactly.
        for (int k = 0; k < nfft; k += nfft / 64)
            ASSERT_EQ(p.w[k], int64_t{25000000} * (2 * k + 2 - nfft)) << k;
        EXPECT_LT(p.distance, 0.2);
        RecordProperty("distance", std::to_string(p.distance));
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, FftNegacyclicTest, testing::ValuesIn(test::SupportedKernels()),
                         test::LevelParamName);

}  // namespace
}  // namespace wexal
