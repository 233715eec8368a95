// The twiddle and cosine tables: values against true trigonometric values,
// layout, prefix property, the regions each build may write, and the rules
// by which FftTables rebuilds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "fft/fft.h"
#include "tests/support/GuardedBuffer.h"

namespace wexal {
namespace {

using test::GuardedBuffer;

constexpr double kPi = std::numbers::pi;
constexpr double kC = 0.7071067811865476;  // cos(pi/4)
constexpr int32_t kWordFill = -77;
constexpr double kTableFill = -1234.5;
// Table entries come from one cos or sin call on an angle rounded once: within
// two units in the last place of values below 1.
constexpr double kTableTolerance = 2.3e-16;

long double Pi() {
    return std::acos(-1.0L);
}

int ReverseBits(int g, int bits) {
    int r = 0;
    for (int b = 0; b < bits; ++b)
        r |= ((g >> b) & 1) << (bits - 1 - b);
    return r;
}

int Log2(int x) {
    int p = 0;
    while ((1 << p) < x)
        ++p;
    return p;
}

// Storage for tables of up to maxLength doubles and their bit-reversal
// scratch, every word and double at a fill value.
struct TableWorkspace {
    explicit TableWorkspace(int maxLength)
        : index(static_cast<size_t>(FftTables::ScratchItch(4 * maxLength)), kWordFill),
          table(static_cast<size_t>(2 * maxLength), kTableFill) {}
    GuardedBuffer<int32_t> index;
    GuardedBuffer<double> table;
};

std::vector<double> Twiddles(int length) {
    TableWorkspace ws(length);
    FftMakeTwiddles(length, ws.table.data(), ws.index.data());
    return std::vector<double>(ws.table.data(), ws.table.data() + length);
}

TEST(FftMakeTwiddles, ExampleRows) {
    const double c8 = std::cos(kPi / 8), s8 = std::sin(kPi / 8);
    const double c16 = std::cos(kPi / 16), s16 = std::sin(kPi / 16);
    const double c316 = std::cos(3 * kPi / 16), s316 = std::sin(3 * kPi / 16);
    const double c38 = std::cos(3 * kPi / 8), s38 = std::sin(3 * kPi / 8);
    const std::vector<std::vector<double>> rows = {
        {1, 0, kC, kC},
        {1, 0, kC, kC, c8, s8, kC, kC},
        {1, 0, kC, kC, c8, s8, kC, kC, c16, s16, c8, s8, c316, s316, c38, s38},
    };
    for (const std::vector<double>& row : rows) {
        const int length = static_cast<int>(row.size());
        SCOPED_TRACE(length);
        const std::vector<double> t = Twiddles(length);
        for (int i = 0; i < length; ++i)
            EXPECT_NEAR(t[i], row[i], kTableTolerance) << "at " << i;
        // The exact values and the kernel constant c are exact.
        EXPECT_EQ(t[0], 1.0);
        EXPECT_EQ(t[1], 0.0);
        EXPECT_EQ(t[2], kC);
        EXPECT_EQ(t[3], kC);
    }
}

// Pair g >= 1 of the table of length L is (w, w^2), w = e^{i pi r / L}, r = g
// reversed over log2(L/4) bits; pair 0 is (1, e^{i pi/4}).
TEST(FftMakeTwiddles, EveryPairIsTheBitReversedBlockTwiddle) {
    for (int length = 4; length <= (1 << 16); length *= 2) {
        SCOPED_TRACE(length);
        const std::vector<double> t = Twiddles(length);
        ASSERT_EQ(t[0], 1.0);
        ASSERT_EQ(t[1], 0.0);
        ASSERT_EQ(t[2], kC);
        ASSERT_EQ(t[3], kC);
        const int bits = Log2(length / 4);
        double worst = 0;
        for (int g = 1; g < length / 4; ++g) {
            const long double angle = Pi() * ReverseBits(g, bits) / length;
            const long double want[4] = {std::cos(angle), std::sin(angle), std::cos(2 * angle),
                                         std::sin(2 * angle)};
            for (int e = 0; e < 4; ++e) {
                worst = std::max(worst, static_cast<double>(std::fabs(t[4 * g + e] - want[e])));
            }
        }
        EXPECT_LE(worst, kTableTolerance);
    }
}

TEST(FftMakeTwiddles, PrefixProperty) {
    std::vector<std::vector<double>> tables;
    for (int length = 4; length <= (1 << 16); length *= 2)
        tables.push_back(Twiddles(length));
    for (size_t big = 1; big < tables.size(); ++big) {
        for (size_t small = 0; small < big; ++small) {
            SCOPED_TRACE(testing::Message()
                         << tables[small].size() << " in " << tables[big].size());
            for (size_t i = 0; i < tables[small].size(); ++i) {
                ASSERT_TRUE(GuardedBuffer<double>::SameBits(tables[small][i], tables[big][i]))
                    << "at " << i;
            }
        }
    }
}

// Scratch words a bit reversal of nfft doubles uses: 2^floor((log2 nfft - 1) / 2).
int ScratchWords(int nfft) {
    return 1 << ((Log2(nfft) - 1) / 2);
}

TEST(FftMakeTwiddles, WrittenRegions) {
    for (int length : {0, 1, 2, 4, 8, 16, 32, 64, 1024, 1 << 13, 1 << 16}) {
        SCOPED_TRACE(length);
        TableWorkspace ws(std::max(length, 4));
        FftMakeTwiddles(length, ws.table.data(), ws.index.data());
        EXPECT_TRUE(ws.index.GuardsIntact());
        EXPECT_TRUE(ws.table.GuardsIntact());
        if (length <= 2) {
            // Nothing written: no table entry and no scratch word.
            EXPECT_TRUE(ws.table.Untouched(0, ws.table.size()));
            EXPECT_TRUE(ws.index.Untouched(0, ws.index.size()));
            continue;
        }
        for (int i = 0; i < length; ++i)
            ASSERT_NE(ws.table[i], kTableFill) << "at " << i;
        EXPECT_TRUE(ws.table.Untouched(length, ws.table.size()));
        // The permutation of the table used its scratch words and no more.
        const int used = ScratchWords(length);
        for (int w = 0; w < used; ++w)
            EXPECT_NE(ws.index[w], kWordFill);
        EXPECT_TRUE(ws.index.Untouched(static_cast<size_t>(used), ws.index.size()));
    }
}

// The cosine table of length doubles, built on its own with guards.
std::vector<double> CosTable(int length);

// Growing the twiddles drops the split table that lay after them: the
// next product builds it anew behind the longer twiddles.
TEST(FftTables, TwiddleGrowthDropsTheSplitTable) {
    TableWorkspace ws(64);
    FftTables tables(256, ws.index.data(), ws.table.data());
    tables.Twiddles(64);
    const SplitTable first = tables.Split(64, SplitOrder::kNatural);
    ASSERT_EQ(first.length, 16);
    ASSERT_EQ(first.values, ws.table.data() + 16);
    tables.Twiddles(256);
    EXPECT_EQ(tables.twiddleLength(), 64);
    EXPECT_EQ(tables.split().length, 0);
    const SplitTable again = tables.Split(64, SplitOrder::kNatural);
    EXPECT_EQ(again.values, ws.table.data() + 64);
    EXPECT_EQ(std::vector<double>(again.values, again.values + 16), CosTable(16));
    EXPECT_TRUE(ws.table.GuardsIntact());
}

// Which table Split returns through a run of products on one FftTables:
// the one held while it covers the product in its order, a new one of
// nfft/4 doubles otherwise, and the small table of its own for short
// products in natural order while the bit-reversed one is held.
TEST(FftTables, SplitRebuildRules) {
    struct Step {
        int nfft;
        SplitOrder order;
        int length;     // of the table returned
        bool own;       // the small table, not the one after the twiddles
        int heldAfter;  // length of the table held afterwards
    };
    constexpr SplitOrder kN = SplitOrder::kNatural;
    constexpr SplitOrder kR = SplitOrder::kBitReversed;
    const Step steps[] = {
        {4, kN, 1, false, 1},          {64, kN, 16, false, 16},       {16, kN, 16, false, 16},
        {1024, kR, 256, false, 256},   {64, kN, 16, true, 256},       {4, kN, 1, true, 256},
        {256, kR, 256, false, 256},    {128, kN, 32, false, 32},      {1024, kN, 256, false, 256},
        {4096, kR, 1024, false, 1024}, {4096, kN, 1024, false, 1024},
    };
    constexpr int kMax = 4096;
    TableWorkspace ws(kMax);
    FftTables tables(kMax, ws.index.data(), ws.table.data());
    tables.Twiddles(kMax);
    const double* after = ws.table.data() + kMax / 4;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.nfft);
        const SplitTable t = tables.Split(step.nfft, step.order);
        EXPECT_EQ(t.order, step.order);
        EXPECT_EQ(t.length, step.length);
        if (step.own) {
            EXPECT_NE(t.values, after);
            EXPECT_EQ(tables.split().order, kR);
        } else {
            EXPECT_EQ(t.values, after);
        }
        EXPECT_EQ(tables.split().length, step.heldAfter);
        if (step.order == kN && step.length > 1) {
            EXPECT_EQ(std::vector<double>(t.values, t.values + step.length), CosTable(step.length));
        }
    }
    EXPECT_TRUE(ws.table.GuardsIntact());
    EXPECT_TRUE(ws.index.GuardsIntact());
}

std::vector<double> CosTable(int length) {
    TableWorkspace ws(std::max(length, 1));
    FftMakeCosineTable(length, ws.table.data());
    EXPECT_TRUE(ws.index.Untouched(0, ws.index.size()));
    EXPECT_TRUE(ws.table.GuardsIntact());
    EXPECT_TRUE(ws.table.Untouched(static_cast<size_t>(std::max(length, 0)), ws.table.size()));
    return std::vector<double>(ws.table.data(), ws.table.data() + std::max(length, 0));
}

TEST(FftMakeCosineTable, ExampleValues) {
    EXPECT_EQ(CosTable(2), (std::vector<double>{0.7071067811865476, 0.3535533905932738}));
    const std::vector<double> c8 = CosTable(8);
    const double want[8] = {0.707107, 0.490393, 0.461940, 0.415735,
                            0.353553, 0.277785, 0.191342, 0.097545};
    for (int j = 0; j < 8; ++j)
        EXPECT_NEAR(c8[j], want[j], 5e-7) << "at " << j;
}

TEST(FftMakeCosineTable, ShortLengthsWriteNothing) {
    for (int length : {0, 1}) {
        SCOPED_TRACE(length);
        TableWorkspace ws(4);
        FftMakeCosineTable(length, ws.table.data());
        EXPECT_TRUE(ws.table.Untouched(0, ws.table.size()));
        EXPECT_TRUE(ws.table.GuardsIntact());
    }
}

// Element 0 is cos(pi/4) itself, element j >= 1 is 0.5 cos(j pi / (2C)).
TEST(FftMakeCosineTable, EveryElementAgainstTrueCosines) {
    for (int length = 2; length <= (1 << 16); length *= 2) {
        SCOPED_TRACE(length);
        const std::vector<double> c = CosTable(length);
        ASSERT_EQ(c[0], kC);
        ASSERT_EQ(c[length / 2], 0.5 * kC);
        double worst = 0;
        for (int j = 1; j < length; ++j) {
            const long double want = 0.5L * std::cos(Pi() * j / (2.0L * length));
            worst = std::max(worst, static_cast<double>(std::fabs(c[j] - want)));
        }
        EXPECT_LE(worst, kTableTolerance / 2);
    }
}

// The tables of the long lengths, against the true roots: every twiddle
// pair, split root and cosine element that a transform or product of nfft
// doubles reads, from the low table and its step as the kernels form them
// (low + low step, in long double here), within the tolerance of a table
// entry; and the tables of each length within FftTables::TableItch, the
// storage beyond them untouched, every length up to the longest of a run.
struct LongTables {
    explicit LongTables(int maxNfft)
        : index(static_cast<size_t>(FftTables::ScratchItch(maxNfft)), kWordFill),
          table(static_cast<size_t>(FftTables::TableItch(maxNfft)), kTableFill),
          tables(maxNfft, index.data(), table.data()) {}
    GuardedBuffer<int32_t> index;
    GuardedBuffer<double> table;
    FftTables tables;

    // The split table of products of nfft doubles in order, built after the
    // twiddles as the products build it; it ends within the table storage,
    // whose doubles after it are left untouched.
    SplitTable SplitAfterTwiddles(int nfft, SplitOrder order) {
        tables.Twiddles(nfft);
        const SplitTable split = tables.Split(nfft, order);
        const size_t end = size_t(split.values - table.data()) +
                           size_t(FftTables::SplitDoubles(order, split.length));
        EXPECT_LE(end, size_t(FftTables::TableItch(nfft)));
        EXPECT_TRUE(table.Untouched(end, table.size()));
        return split;
    }
};

using LongComplex = std::complex<long double>;

// low + low step, the kernels' product, in long double.
LongComplex Stepped(const double* low, const double* step) {
    const LongComplex l(low[0], low[1]);
    return l + l * LongComplex(step[0], step[1]);
}

#ifdef WEXAL_SANITIZED
constexpr int kLongTables = 1 << 22;
#else
constexpr int kLongTables = 1 << 24;
#endif

TEST(FftTablesLong, TwiddlePairsFromTheLowTableAndTheSteps) {
    for (int nfft = 1 << 16; nfft <= kLongTables; nfft *= 4) {
        SCOPED_TRACE(nfft);
        LongTables t(nfft);
        const double* tw = t.tables.Twiddles(nfft);
        EXPECT_EQ(t.tables.twiddleLength(), FftTables::TwiddleDoubles(nfft));
        EXPECT_TRUE(t.table.Untouched(size_t(FftTables::TwiddleDoubles(nfft)), t.table.size()));
        EXPECT_TRUE(t.table.GuardsIntact());
        const int pairs = nfft / 16;
        const int bits = Log2(pairs);
        const double one[4] = {1, 0, 1, 0};
        double worst = 0;
        for (int g = 1; g < pairs; ++g) {
            const int m = g % FftTables::kTwiddleLowPairs;
            const int k = g / FftTables::kTwiddleLowPairs;
            const long double angle = Pi() * ReverseBits(g, bits) / (nfft / 4);
            const LongComplex want[2] = {std::polar(1.0L, angle), std::polar(1.0L, 2 * angle)};
            for (int e = 0; e < 2; ++e) {
                LongComplex got;
                if (k == 0) {
                    got = LongComplex(tw[4 * g + 2 * e], tw[4 * g + 2 * e + 1]);
                } else {
                    const double* low = m == 0 ? one : tw + 4 * m;
                    got = Stepped(low + 2 * e, tw + FftTables::kTwiddleLowDoubles + 4 * k + 2 * e);
                }
                worst = std::max(worst, double(std::abs(got - want[e])));
            }
        }
        EXPECT_LE(worst, kTableTolerance);
    }
}

TEST(FftTablesLong, SplitRootsFromTheLowTableAndTheSteps) {
    for (int nfft = 1 << 16; nfft <= kLongTables; nfft *= 4) {
        SCOPED_TRACE(nfft);
        LongTables t(nfft);
        const SplitTable split = t.SplitAfterTwiddles(nfft, SplitOrder::kBitReversed);
        ASSERT_EQ(split.length, nfft / 4);
        const double* R = split.values;
        const int roots = nfft / 8;
        const int bits = Log2(roots);
        double worst = 0;
        for (int i = 0; i < roots; ++i) {
            const int m = i % FftTables::kSplitLowRoots;
            const int k = i / FftTables::kSplitLowRoots;
            const LongComplex got = k == 0 ? LongComplex(R[2 * i], R[2 * i + 1])
                                           : Stepped(R + 2 * m, R + FftTables::kSplitLowDoubles + 2 * k);
            const LongComplex want = std::polar(1.0L, Pi() * ReverseBits(i, bits) / roots);
            worst = std::max(worst, double(std::abs(got - want)));
        }
        EXPECT_LE(worst, kTableTolerance);
    }
}

TEST(FftTablesLong, CosinesFromTheLowTableAndTheSteps) {
    for (int nfft = 1 << 16; nfft <= kLongTables; nfft *= 4) {
        SCOPED_TRACE(nfft);
        LongTables t(nfft);
        const SplitTable cosines = t.SplitAfterTwiddles(nfft, SplitOrder::kNatural);
        const int nc = nfft / 4;
        ASSERT_EQ(cosines.length, nc);
        constexpr int kLow = FftTables::kCosineLowLength;
        const double* C = cosines.values;
        double worst = 0;
        for (int kk = 1; kk < nc; ++kk) {
            LongComplex got;
            if (nc <= kLow) {
                got = LongComplex(C[kk], C[nc - kk]);
            } else {
                const int c = kk / (nc / kLow);
                const double low[2] = {c == 0 ? 0.5 : C[c], c == 0 ? 0.0 : C[kLow - c]};
                got = Stepped(low, C + kLow + 2 * (kk % (nc / kLow)));
            }
            const LongComplex want = std::polar(0.5L, Pi() * kk / (2.0L * nc));
            worst = std::max(worst, double(std::abs(got - want)));
        }
        EXPECT_LE(worst, kTableTolerance / 2);
    }
}

// The tables of a run take a few MiB at every length, where the
// whole-length tables took nfft/2 doubles: at most 4.1 MiB up to 2^29
// doubles, and never more than those.
TEST(FftTablesLong, StayShortAtEveryLength) {
    for (int p = 2; p <= 29; ++p) {
        const int nfft = 1 << p;
        SCOPED_TRACE(nfft);
        EXPECT_LE(FftTables::TableItch(nfft), std::max(nfft / 2, 1));
        EXPECT_LE(8.0 * FftTables::TableItch(nfft), 4.1 * (1 << 20));
    }
}

}  // namespace
}  // namespace wexal
