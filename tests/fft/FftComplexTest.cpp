// The complex transform: against the defining sum in long double, on inputs
// with known spectra, as forward-then-backward identity, independent of the
// table length, and the rules by which it grows the tables.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "fft/fft.h"
#include "tests/reference/NaiveDft.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using test::GuardedBuffer;

constexpr int32_t kWordFill = -3;
constexpr double kTableFill = 7.0e77;
constexpr double kDataFill = -9.0e99;
constexpr int kForward = 1;
constexpr int kBackward = -1;

int Log2(int x) {
    int p = 0;
    while ((1 << p) < x)
        ++p;
    return p;
}

std::vector<int> PowersOfTwo(int from, int to) {
    std::vector<int> v;
    for (int nfft = from; nfft <= to; nfft *= 2)
        v.push_back(nfft);
    return v;
}

// Tables for transforms of up to maxNfft doubles in storage with guards.
struct Workspace {
    explicit Workspace(int maxNfft)
        : index(static_cast<size_t>(FftTables::ScratchItch(maxNfft)), kWordFill),
          table(static_cast<size_t>(FftTables::TableItch(maxNfft)), kTableFill),
          tables(maxNfft, index.data(), table.data()) {}
    void Transform(int nfft, int direction, double* data) {
        FftComplex(nfft, direction, data, FftWorkspace{&tables});
    }
    int TwiddleLength() const { return tables.twiddleLength(); }
    int SplitLength() const { return tables.split().length; }
    bool Intact() const { return index.GuardsIntact() && table.GuardsIntact(); }
    GuardedBuffer<int32_t> index;
    GuardedBuffer<double> table;
    FftTables tables;
};

GuardedBuffer<double> RandomData(int nfft, std::mt19937_64& rng, double bound = 1) {
    std::uniform_real_distribution<double> dist(-bound, bound);
    GuardedBuffer<double> data(static_cast<size_t>(nfft), kDataFill);
    for (int i = 0; i < nfft; ++i)
        data[i] = dist(rng);
    return data;
}

// ||Z - ref||_2 / ||ref||_2 over the N = nfft/2 complex outputs.
double RelativeError(const double* z, const std::vector<std::complex<long double>>& ref) {
    long double err = 0, norm = 0;
    for (size_t k = 0; k < ref.size(); ++k) {
        err += std::norm(std::complex<long double>(z[2 * k], z[2 * k + 1]) - ref[k]);
        norm += std::norm(ref[k]);
    }
    return static_cast<double>(std::sqrt(err / norm));
}

// Bound on the relative L2 error of one transform of N = nfft/2 points: an
// FFT's rounding error grows like eps * log2 N. Measured: 0.7e-16 at N = 2,
// 1.9e-16 at N = 64, 3.1e-16 at N = 2048.
double TransformBound(int nfft) {
    return 6e-17 * (Log2(nfft / 2) + 2);
}

// Bound on max |backward(forward(x)) / N - x| for x in [-1, 1]. Measured over
// 20000 inputs of each length up to 8192: at most 1.78e-15; 2.44e-15 over 40
// inputs of 2^20; 2.50e-15 for single inputs up to 2^24.
double RoundTripBound(int nfft) {
    if (nfft <= 8192) return 2e-15;
    if (nfft <= (1 << 20)) return 4e-15;
    return 5e-15;
}

const char* DirectionName(int direction) {
    return direction >= 0 ? "forward" : "backward";
}

class FftComplexVsNaiveDft : public testing::TestWithParam<int> {};

TEST_P(FftComplexVsNaiveDft, RandomInputs) {
    const int nfft = GetParam();
    const uint64_t seed = test::TestSeed();
    SCOPED_TRACE(test::SeedTrace(seed));
    std::mt19937_64 rng(seed);
    for (int direction : {kForward, kBackward}) {
        SCOPED_TRACE(DirectionName(direction));
        for (int rep = 0; rep < 2 * test::TestScale(); ++rep) {
            Workspace ws(nfft);
            GuardedBuffer<double> data = RandomData(nfft, rng, 5000);
            const auto ref = test::NaiveDft(data.data(), nfft / 2, direction);
            ws.Transform(nfft, direction, data.data());
            EXPECT_LE(RelativeError(data.data(), ref), TransformBound(nfft));
            EXPECT_TRUE(data.GuardsIntact());
            EXPECT_TRUE(ws.Intact());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(UpTo4096, FftComplexVsNaiveDft, testing::ValuesIn(PowersOfTwo(2, 4096)));

class FftComplexKnownSpectra : public testing::TestWithParam<int> {};

// z_0 = 1 transforms to Z_k = 1 for every k. Only exact operations on 0 and 1
// are involved, so the result is exact.
TEST_P(FftComplexKnownSpectra, Impulse) {
    const int nfft = GetParam();
    for (int direction : {kForward, kBackward}) {
        SCOPED_TRACE(DirectionName(direction));
        Workspace ws(nfft);
        std::vector<double> data(static_cast<size_t>(nfft), 0.0);
        data[0] = 1;
        ws.Transform(nfft, direction, data.data());
        for (int k = 0; k < nfft / 2; ++k) {
            ASSERT_EQ(data[2 * k], 1.0) << "at " << k;
            ASSERT_EQ(data[2 * k + 1], 0.0) << "at " << k;
        }
    }
}

// z_j = e^{2 pi i jm/N}: the backward transform is N at k = m, the forward one
// N at k = (N - m) mod N, and zero elsewhere.
TEST_P(FftComplexKnownSpectra, PureFrequencies) {
    const int nfft = GetParam();
    const int N = nfft / 2;
    const uint64_t seed = test::TestSeed();
    SCOPED_TRACE(test::SeedTrace(seed));
    std::mt19937_64 rng(seed);
    const long double pi = std::acos(-1.0L);
    Workspace ws(nfft);
    // The long lengths take two: one low and one at random.
    std::vector<int> frequencies = {3 % N};
    if (nfft <= (1 << 16)) {
        frequencies = {0, 1, N / 2, N - 1};
        if (N > 2) frequencies.push_back(3 % N);
    }
    frequencies.push_back(static_cast<int>(rng() % static_cast<uint64_t>(N)));
    for (int m : frequencies) {
        std::vector<double> input(static_cast<size_t>(nfft));
        for (int j = 0; j < N; ++j) {
            const long double angle = 2 * pi * static_cast<long double>((int64_t{j} * m) % N) / N;
            input[2 * j] = static_cast<double>(std::cos(angle));
            input[2 * j + 1] = static_cast<double>(std::sin(angle));
        }
        for (int direction : {kForward, kBackward}) {
            SCOPED_TRACE(testing::Message() << "m = " << m << ", " << DirectionName(direction));
            std::vector<double> data = input;
            ws.Transform(nfft, direction, data.data());
            const int peak = direction < 0 ? m : (N - m) % N;
            long double err = 0;
            for (int k = 0; k < N; ++k) {
                const long double want = k == peak ? N : 0;
                err +=
                    (data[2 * k] - want) * (data[2 * k] - want) + data[2 * k + 1] * data[2 * k + 1];
            }
            // The input itself carries rounding errors of half an ulp.
            EXPECT_LE(std::sqrt(err) / N, TransformBound(nfft) + 1e-16);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(UpTo65536, FftComplexKnownSpectra,
                         testing::ValuesIn(PowersOfTwo(4, 1 << 16)));
// Lengths whose twiddles come from the low table and its steps: beyond 2^20
// doubles in the first stage, beyond 2^23 in the middle stages too.
#ifdef WEXAL_SANITIZED
INSTANTIATE_TEST_SUITE_P(LongLengths, FftComplexKnownSpectra, testing::Values(1 << 21));
#else
INSTANTIATE_TEST_SUITE_P(LongLengths, FftComplexKnownSpectra, testing::Values(1 << 21, 1 << 24));
#endif

TEST(FftComplexSmall, LengthTwoLeavesDataUnchanged) {
    for (int direction : {kForward, kBackward}) {
        Workspace ws(2);
        std::vector<double> data = {0.25, -3.5};
        ws.Transform(2, direction, data.data());
        EXPECT_EQ(data, (std::vector<double>{0.25, -3.5}));
        EXPECT_TRUE(ws.Intact());
    }
}

TEST(FftComplexSmall, LengthFourIsTheTwoPointTransformBothWays) {
    for (int direction : {kForward, kBackward}) {
        Workspace ws(4);
        std::vector<double> data = {1.5, -2.25, 0.5, 4.0};
        ws.Transform(4, direction, data.data());
        EXPECT_EQ(data, (std::vector<double>{2.0, 1.75, 1.0, -6.25}));
        EXPECT_TRUE(ws.Intact());
    }
}

class FftComplexRoundTrip : public testing::TestWithParam<int> {};

// backward(forward(x)) = N x up to rounding.
TEST_P(FftComplexRoundTrip, ReturnsNTimesTheInput) {
    const int nfft = GetParam();
    const uint64_t seed = test::TestSeed();
    SCOPED_TRACE(test::SeedTrace(seed));
    std::mt19937_64 rng(seed);
    const int reps = (nfft <= 8192 ? 8 : 1) * test::TestScale();
    const double N = nfft / 2;
    Workspace ws(nfft);
    double worst = 0;
    for (int rep = 0; rep < reps; ++rep) {
        GuardedBuffer<double> data = RandomData(nfft, rng);
        const std::vector<double> original(data.data(), data.data() + nfft);
        ws.Transform(nfft, kForward, data.data());
        ws.Transform(nfft, kBackward, data.data());
        for (int i = 0; i < nfft; ++i)
            worst = std::max(worst, std::fabs(data[i] / N - original[i]));
        ASSERT_TRUE(data.GuardsIntact());
    }
    EXPECT_LE(worst, RoundTripBound(nfft));
    // The transform wrote its table and scratch within the stated sizes and
    // nothing after the twiddle table.
    EXPECT_TRUE(ws.Intact());
    EXPECT_TRUE(ws.table.Untouched(static_cast<size_t>(ws.TwiddleLength()), ws.table.size()));
}

INSTANTIATE_TEST_SUITE_P(AllLengths, FftComplexRoundTrip,
                         testing::ValuesIn(PowersOfTwo(4, 1 << 24)));

// A table built for a larger transform gives bit-identical results.
TEST(FftComplexTables, ResultsDoNotDependOnTheTableLength) {
    const uint64_t seed = test::TestSeed();
    SCOPED_TRACE(test::SeedTrace(seed));
    std::mt19937_64 rng(seed);
    constexpr int kLarge = 1 << 16;
    Workspace large(kLarge);
    {
        std::vector<double> zeros(kLarge, 0.0);
        large.Transform(kLarge, kForward, zeros.data());
    }
    ASSERT_EQ(large.TwiddleLength(), kLarge / 4);
    for (int nfft = 2; nfft <= kLarge; nfft *= 2) {
        for (int direction : {kForward, kBackward}) {
            SCOPED_TRACE(testing::Message() << nfft << " " << DirectionName(direction));
            GuardedBuffer<double> a = RandomData(nfft, rng);
            GuardedBuffer<double> b = a;
            Workspace fresh(nfft);
            fresh.Transform(nfft, direction, a.data());
            large.Transform(nfft, direction, b.data());
            ASSERT_EQ(fresh.TwiddleLength(), nfft / 4);
            for (int i = 0; i < nfft; ++i) {
                ASSERT_TRUE(GuardedBuffer<double>::SameBits(a[i], b[i])) << "at " << i;
            }
        }
    }
    EXPECT_EQ(large.TwiddleLength(), kLarge / 4);
}

// The tables through a run of calls: growth rebuilds the twiddle table with
// nfft/4 and drops the cosine table after it; no other call changes either
// length or any table value.
TEST(FftComplexTables, RebuildRules) {
    struct Step {
        int nfft;
        bool buildCosTable;  // build the cosine table for nfft after the call
        int32_t twiddleLength;
        int32_t splitLength;
    };
    const Step steps[] = {
        {4, false, 1, 0},        {8, false, 2, 0},       {16, false, 4, 0},
        {16, true, 4, 4},        {8, false, 4, 4},       {4, false, 4, 4},
        {2, false, 4, 4},        {64, false, 16, 0},     {64, true, 16, 16},
        {1024, false, 256, 0},   {1024, true, 256, 256}, {256, false, 256, 256},
        {1024, false, 256, 256}, {4096, false, 1024, 0},
    };
    constexpr int kMax = 4096;
    Workspace ws(kMax);
    std::mt19937_64 rng(1);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.nfft);
        const std::vector<double> tableBefore(ws.table.data(), ws.table.data() + kMax / 2);
        const int32_t twiddleBefore = ws.TwiddleLength();
        GuardedBuffer<double> data = RandomData(step.nfft, rng);
        ws.Transform(step.nfft, kForward, data.data());
        ws.Transform(step.nfft, kBackward, data.data());
        if (ws.TwiddleLength() == twiddleBefore) {
            // No rebuild: the whole table, cosine part included, is as it was.
            for (int i = 0; i < kMax / 2; ++i) {
                ASSERT_TRUE(GuardedBuffer<double>::SameBits(ws.table[i], tableBefore[i]));
            }
        }
        if (step.buildCosTable) {
            const SplitTable built = ws.tables.Split(step.nfft, SplitOrder::kNatural);
            EXPECT_EQ(built.values, ws.table.data() + ws.TwiddleLength());
        }
        EXPECT_EQ(ws.TwiddleLength(), step.twiddleLength);
        EXPECT_EQ(ws.SplitLength(), step.splitLength);
        EXPECT_TRUE(ws.Intact());
    }
}

TEST(FftComplexTables, FirstCallOfLengthTwoBuildsAnEmptyTable) {
    Workspace ws(2);
    std::vector<double> data = {1, 2};
    ws.Transform(2, kForward, data.data());
    EXPECT_EQ(ws.TwiddleLength(), 0);
    EXPECT_EQ(ws.SplitLength(), 0);
    EXPECT_TRUE(ws.table.Untouched(0, ws.table.size()));
}

}  // namespace
}  // namespace wexal
