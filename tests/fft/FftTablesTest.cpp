// The twiddle and cosine tables: values against true trigonometric values,
// layout, prefix property, state words, and the regions each build may write.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "fft/fft.h"
#include "tests/fft/GuardedBuffer.h"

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

int Log2(int n) {
    int p = 0;
    while ((1 << p) < n)
        ++p;
    return p;
}

// A workspace for tables of up to maxLength doubles, every word and double at a fill value.
struct TableWorkspace {
    explicit TableWorkspace(int maxLength)
        : index(static_cast<size_t>(FftIndexWords(4 * maxLength)), kWordFill),
          table(static_cast<size_t>(2 * maxLength), kTableFill) {}
    GuardedBuffer<int32_t> index;
    GuardedBuffer<double> table;
};

std::vector<double> Twiddles(int length) {
    TableWorkspace ws(length);
    FftMakeTwiddles(length, ws.index.data(), ws.table.data());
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

// Scratch words a bit reversal of n doubles uses: 2^floor((log2 n - 1) / 2).
int ScratchWords(int n) {
    return 1 << ((Log2(n) - 1) / 2);
}

TEST(FftMakeTwiddles, StateWordsAndWrittenRegions) {
    for (int length : {0, 1, 2, 4, 8, 16, 32, 64, 1024, 1 << 13, 1 << 16}) {
        SCOPED_TRACE(length);
        TableWorkspace ws(std::max(length, 4));
        FftMakeTwiddles(length, ws.index.data(), ws.table.data());
        EXPECT_EQ(twiddleLength(ws.index.data()), length);
        EXPECT_EQ(cosineLength(ws.index.data()), 1);
        EXPECT_TRUE(ws.index.GuardsIntact());
        EXPECT_TRUE(ws.table.GuardsIntact());
        if (length <= 2) {
            // Nothing written: no table entry and no scratch word.
            EXPECT_TRUE(ws.table.Untouched(0, ws.table.size()));
            EXPECT_TRUE(ws.index.Untouched(kScratchWord, ws.index.size()));
            continue;
        }
        for (int i = 0; i < length; ++i)
            ASSERT_NE(ws.table[i], kTableFill) << "at " << i;
        EXPECT_TRUE(ws.table.Untouched(length, ws.table.size()));
        // The permutation of the table used its scratch words and no more.
        const int used = ScratchWords(length);
        for (int w = 0; w < used; ++w)
            EXPECT_NE(ws.index[kScratchWord + w], kWordFill);
        EXPECT_TRUE(ws.index.Untouched(static_cast<size_t>(kScratchWord + used), ws.index.size()));
    }
}

TEST(FftMakeTwiddles, RebuildMarksCosineTableStale) {
    TableWorkspace ws(64);
    FftMakeTwiddles(16, ws.index.data(), ws.table.data());
    FftMakeCosTable(16, ws.index.data(), ws.table.data() + 16);
    ASSERT_EQ(cosineLength(ws.index.data()), 16);
    FftMakeTwiddles(64, ws.index.data(), ws.table.data());
    EXPECT_EQ(twiddleLength(ws.index.data()), 64);
    EXPECT_EQ(cosineLength(ws.index.data()), 1);
}

std::vector<double> CosTable(int length) {
    TableWorkspace ws(std::max(length, 1));
    FftMakeCosTable(length, ws.index.data(), ws.table.data());
    EXPECT_EQ(cosineLength(ws.index.data()), length);
    EXPECT_EQ(twiddleLength(ws.index.data()), kWordFill);
    EXPECT_TRUE(ws.index.Untouched(kScratchWord, ws.index.size()));
    EXPECT_TRUE(ws.table.GuardsIntact());
    EXPECT_TRUE(ws.table.Untouched(static_cast<size_t>(std::max(length, 0)), ws.table.size()));
    return std::vector<double>(ws.table.data(), ws.table.data() + std::max(length, 0));
}

TEST(FftMakeCosTable, ExampleValues) {
    EXPECT_EQ(CosTable(2), (std::vector<double>{0.7071067811865476, 0.3535533905932738}));
    const std::vector<double> c8 = CosTable(8);
    const double want[8] = {0.707107, 0.490393, 0.461940, 0.415735,
                            0.353553, 0.277785, 0.191342, 0.097545};
    for (int j = 0; j < 8; ++j)
        EXPECT_NEAR(c8[j], want[j], 5e-7) << "at " << j;
}

TEST(FftMakeCosTable, ShortLengthsOnlySetTheWord) {
    for (int length : {0, 1}) {
        SCOPED_TRACE(length);
        TableWorkspace ws(4);
        FftMakeCosTable(length, ws.index.data(), ws.table.data());
        EXPECT_EQ(cosineLength(ws.index.data()), length);
        EXPECT_TRUE(ws.table.Untouched(0, ws.table.size()));
        EXPECT_TRUE(ws.table.GuardsIntact());
    }
}

// Element 0 is cos(pi/4) itself, element j >= 1 is 0.5 cos(j pi / (2C)).
TEST(FftMakeCosTable, EveryElementAgainstTrueCosines) {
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

}  // namespace
}  // namespace wexal
