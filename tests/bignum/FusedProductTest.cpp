// The fused products (the forward rows of the fresh operands, the split step
// and the backward rows, chunk couple by chunk couple) against the products
// that run each stage as a pass of its own: the same bits in every array,
// for every form, at lengths around the two-pass threshold and at odd cuts
// into rows and columns, at every kernel level, on one thread and several;
// and the chunk couples against the couples of the split step.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bignum/ProductDriver.h"
#include "bignum/bignum.h"
#include "tests/bignum/ProductSupport.h"
#include "tests/support/TestSupport.h"

namespace wexal::test {
namespace {

using detail::ChunkCouple;
using detail::ChunkCoupleOf;
using detail::ChunkCouples;
using detail::FormId;
using detail::kForms;
using detail::Operand;
using detail::ProductPath;

// Every couple of the split step (c = 1 .. N/2 - 1: positions half + c and
// 5 half - 1 - c, half the largest power of two up to c) lies in exactly one
// chunk couple, both its positions in that couple's chunks; every chunk
// belongs to one couple, and chunk 0 with values 0 and N/2 to couple 0.
TEST(ChunkCouples, HoldEveryCoupleOfTheSplitStepOnce) {
    for (int nfft = 128; nfft <= 1 << 16; nfft *= 2) {
        for (int chunk = 64; chunk < nfft; chunk *= 2) {
            SCOPED_TRACE(testing::Message() << "nfft " << nfft << ", chunk " << chunk);
            const int C = chunk / 2;
            std::vector<int> unitOf(size_t(nfft / 4), -1);
            std::vector<int> chunkSeen(size_t(nfft / chunk), 0);
            const int units = ChunkCouples(nfft, chunk);
            for (int u = 0; u < units; ++u) {
                const ChunkCouple cc = ChunkCoupleOf(u, chunk);
                ASSERT_LT(cc.cBegin, cc.cEnd);
                ASSERT_LE(cc.cEnd, nfft / 4);
                ++chunkSeen[size_t(cc.first)];
                if (cc.second != cc.first) ++chunkSeen[size_t(cc.second)];
                for (int c = cc.cBegin; c < cc.cEnd; ++c) {
                    ASSERT_EQ(unitOf[size_t(c)], -1) << "couple " << c;
                    unitOf[size_t(c)] = u;
                    int half = 1;
                    while (2 * half <= c)
                        half *= 2;
                    for (int p : {half + c, 5 * half - 1 - c}) {
                        ASSERT_TRUE(p / C == cc.first || p / C == cc.second)
                            << "couple " << c << " at position " << p << ", unit " << u;
                    }
                }
            }
            for (int c = 1; c < nfft / 4; ++c)
                ASSERT_NE(unitOf[size_t(c)], -1) << "couple " << c;
            for (int q = 0; q < nfft / chunk; ++q)
                ASSERT_EQ(chunkSeen[size_t(q)], 1) << "chunk " << q;
            EXPECT_EQ(ChunkCoupleOf(0, chunk).first, 0);
            EXPECT_EQ(ChunkCoupleOf(0, chunk).second, 0);
        }
    }
}

// How a fresh operand comes: its lower half made by the transform's fill
// from digits, spread before (the lower half read), or whole.
enum class Spread { kFilled, kSpread, kWhole };

// The arrays of one product and what it reads, set up once and copied for
// each way of running it.
struct ProductInput {
    std::vector<double> a, b, z;
    Spread aSpread = Spread::kSpread, bSpread = Spread::kSpread;
};

struct Case {
    int nfft;
    int chunk;        // 0: the schedule's
    int columnWidth;  // 0: the schedule's; -1: each long stage a pass of its own
};

// Lengths around the two-pass threshold with the schedule's own cuts (one
// thread fuses from 2^17 doubles, a team from 2^15), and odd cuts into rows
// of one to 2^12 vectors and columns of 16, the schedule's or none.
constexpr Case kCases[] = {
    {128, 64, 0},        {256, 64, 16},        {256, 128, -1},      {1024, 64, 0},
    {1024, 256, 16},     {4096, 512, -1},      {4096, 1024, 0},     {1 << 13, 2048, 16},
    {1 << 15, 64, 16},   {1 << 15, 1024, 0},   {1 << 15, 4096, -1}, {1 << 15, 0, 0},
    {1 << 16, 0, 0},     {1 << 16, 16384, 16}, {1 << 17, 0, 0},     {1 << 17, 8192, -1},
    {1 << 18, 0, 0},
};

const char* const kFormNames[] = {"MulPair", "MulHeld", "MulIntoHeld", "MulSpectral",
                                  "MulAccumulate", "Square", "SquareHeld"};

struct LevelAndTeam {
    KernelLevel kernel;
    int threads;
};

std::vector<LevelAndTeam> LevelsAndTeams() {
    std::vector<LevelAndTeam> cases;
    for (KernelLevel k : SupportedKernels()) {
        for (int threads : {1, 3})
            cases.push_back({k, threads});
    }
    return cases;
}

class FusedProducts : public testing::TestWithParam<LevelAndTeam> {};

// A random number of len digits.
std::vector<BigWord> Digits(std::mt19937_64& rng, int len) {
    Num x(len);
    RandomNumber(rng, len, Shape::kRandom, 3, x.data());
    return x.words();
}

TEST_P(FusedProducts, GiveTheBitsOfTheStagesApart) {
    const LevelAndTeam lt = GetParam();
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    ThreadTeam* team = lt.threads > 1 ? SharedTeam(lt.threads) : nullptr;
    int fused = 0;
    for (const Case& c : kCases) {
        const int nfft = c.nfft;
        Workspace w(nfft, team, lt.kernel);
        FftWorkspace ws = w.fft();
        ws.chunk = c.chunk;
        ws.columnWidth = c.columnWidth;
        if (!detail::FusedPathRuns(nfft, ws)) continue;
        ++fused;
        if (lt.kernel != KernelLevel::kScalar && c.chunk == 0 && c.columnWidth == 0) {
            EXPECT_EQ(detail::ProductPathFor(nfft, ws), ProductPath::kFused) << nfft;
            FftWorkspace apart = ws;
            apart.fuseProducts = false;
            EXPECT_EQ(detail::ProductPathFor(nfft, apart), ProductPath::kBitReversed) << nfft;
        }
        const size_t size = size_t(nfft + 2);
        const int m = nfft / 2 + 1;
        const std::vector<BigWord> x = Digits(rng, m), y = Digits(rng, m);
        for (int id = 0; id < detail::kFormCount; ++id) {
            SCOPED_TRACE(testing::Message()
                         << kFormNames[id] << ", nfft " << nfft << ", chunk " << c.chunk
                         << ", columns " << c.columnWidth);
            const detail::Form f = kForms[id];
            // The operands: fresh ones spread one of the three ways, held
            // ones (and the spectrum z) made by a spectral product of two
            // fresh operands, which leaves one held and the other spectral.
            ProductInput in;
            in.a.assign(size, 0.0);
            in.b.assign(size, 0.0);
            in.z.assign(size, 0.0);
            auto spread = [&](std::vector<double>& D, const std::vector<BigWord>& digits,
                              Spread how) {
                switch (how) {
                    case Spread::kWhole:
                        for (double& v : D)
                            v = double(int(rng() % 10000) - 5000);
                        return;
                    case Spread::kSpread:
                    case Spread::kFilled:
                        BigToFftArray(m, kRadix, nfft, 0, digits.data(), D.data());
                        return;
                }
            };
            auto sourceOf = [&](std::vector<double>& D, const std::vector<BigWord>& digits,
                                Spread how) {
                SpreadSource s;
                if (how == Spread::kWhole) s.whole = true;
                if (how == Spread::kFilled) {
                    s = SpreadOf(m, kRadix, nfft, 0, digits.data(), D.data(), lt.kernel);
                    std::fill(D.begin() + 1, D.end() - 1, -7e40);  // made by the fill
                }
                return s;
            };
            auto held = [&](std::vector<double>& H, std::vector<double>* spectrum) {
                std::vector<double> other(size);
                BigToFftArray(m, kRadix, nfft, 0, x.data(), H.data());
                BigToFftArray(m, kRadix, nfft, 0, y.data(), other.data());
                detail::kProductDrivers[detail::kMulSpectral](nfft, {H.data(), other.data()}, ws,
                                                              {}, {}, ProductPath::kBitReversed);
                if (spectrum) *spectrum = other;
            };
            const Spread ways[3] = {Spread::kFilled, Spread::kSpread, Spread::kWhole};
            in.aSpread = ways[rng() % 3];
            in.bSpread = ways[rng() % 3];
            if (f.a == Operand::kHeld) {
                held(in.a, f.target == detail::Target::kZ ? &in.z : nullptr);
            } else {
                spread(in.a, x, in.aSpread);
            }
            if (f.b == Operand::kHeld) {
                held(in.b, nullptr);
            } else if (f.b == Operand::kFresh) {
                spread(in.b, y, in.bSpread);
            }
            Doubles got[2][3] = {{Doubles(size), Doubles(size), Doubles(size)},
                                 {Doubles(size), Doubles(size), Doubles(size)}};
            const ProductPath paths[2] = {ProductPath::kBitReversed, ProductPath::kFused};
            for (int way = 0; way < 2; ++way) {
                std::copy(in.a.begin(), in.a.end(), got[way][0].data());
                std::copy(in.b.begin(), in.b.end(), got[way][1].data());
                std::copy(in.z.begin(), in.z.end(), got[way][2].data());
                std::vector<double> aCopy = in.a, bCopy = in.b;
                SpreadSource as, bs;
                if (detail::IsFresh(f.a)) {
                    as = sourceOf(aCopy, x, in.aSpread);
                    std::copy(aCopy.begin(), aCopy.end(), got[way][0].data());
                }
                if (f.b == Operand::kFresh) {
                    bs = sourceOf(bCopy, y, in.bSpread);
                    std::copy(bCopy.begin(), bCopy.end(), got[way][1].data());
                }
                const detail::ProductArrays arrays{
                    got[way][0].data(), f.b == Operand::kNone ? nullptr : got[way][1].data(),
                    f.target == detail::Target::kZ ? got[way][2].data() : nullptr};
                detail::kProductDrivers[id](nfft, arrays, ws, as, bs, paths[way]);
            }
            for (int k = 0; k < 3; ++k) {
                ASSERT_TRUE(got[0][k].GuardsIntact() && got[1][k].GuardsIntact());
                for (size_t i = 0; i < size; ++i) {
                    ASSERT_TRUE(Doubles::SameBits(got[1][k][i], got[0][k][i]))
                        << "array " << "abz"[k] << " at " << i << ": " << got[1][k][i]
                        << " fused, " << got[0][k][i] << " apart";
                }
            }
        }
    }
    EXPECT_EQ(fused, lt.threads > 1 ? 17 : 15) << "cases that fuse";
}

INSTANTIATE_TEST_SUITE_P(LevelsAndTeams, FusedProducts, testing::ValuesIn(LevelsAndTeams()),
                         [](const testing::TestParamInfo<LevelAndTeam>& p) {
                             return std::string(KernelLevelName(p.param.kernel)) + "_" +
                                    std::to_string(p.param.threads) + "threads";
                         });

}  // namespace
}  // namespace wexal::test
