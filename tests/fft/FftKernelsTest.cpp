// The kernel levels and thread teams of the transform: every level against
// the defining sum, every level and team against the single-thread scalar
// transform at the lengths where threads engage (the scalar kernels on a
// team give the same bits), the first stage of every level on its own
// against its definition, and the team's loops themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "exec/ThreadTeam.h"
#include "fft/fft.h"
#include "kernels/LevelKernels.h"
#include "tests/reference/NaiveDft.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using test::GuardedBuffer;

using test::SupportedKernels;

// Tables for transforms of up to maxNfft doubles, run with the given kernel
// level on a team of the given size (1: no team).
struct KernelWorkspace {
    KernelWorkspace(int maxNfft, KernelLevel kernel, int threads)
        : index(size_t(FftTables::ScratchItch(maxNfft)), 0),
          table(size_t(FftTables::TableItch(maxNfft)), 0),
          tables(maxNfft, index.data(), table.data()) {
        if (threads > 1) team = std::make_unique<ThreadTeam>(threads);
        ws = FftWorkspace{&tables, team.get(), kernel};
    }
    std::vector<int32_t> index;
    std::vector<double> table;
    FftTables tables;
    std::unique_ptr<ThreadTeam> team;
    FftWorkspace ws;
};

std::vector<double> RandomData(int nfft, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> dist(-5000, 5000);
    std::vector<double> data(static_cast<size_t>(nfft));
    for (double& x : data)
        x = dist(rng);
    return data;
}

class KernelVsNaiveDft : public testing::TestWithParam<KernelLevel> {};

// The relative L2 error of the scalar transform's bound (eps log2 N), with
// room for the different rounding of fused multiply-adds.
TEST_P(KernelVsNaiveDft, UpTo4096) {
    const uint64_t seed = test::TestSeed();
    SCOPED_TRACE(test::SeedTrace(seed));
    std::mt19937_64 rng(seed);
    for (int nfft = 2; nfft <= 4096; nfft *= 2) {
        for (int direction : {1, -1}) {
            KernelWorkspace k(nfft, GetParam(), 1);
            GuardedBuffer<double> data(size_t(nfft), -9e99);
            const std::vector<double> input = RandomData(nfft, rng);
            std::copy(input.begin(), input.end(), data.data());
            const auto ref = test::NaiveDft(data.data(), nfft / 2, direction);
            FftComplex(nfft, direction, data.data(), k.ws);
            long double err = 0, norm = 0;
            for (size_t q = 0; q < ref.size(); ++q) {
                err += std::norm(std::complex<long double>(data[2 * q], data[2 * q + 1]) - ref[q]);
                norm += std::norm(ref[q]);
            }
            const double relative = double(std::sqrt(err / norm));
            EXPECT_LE(relative, 1e-16 * (std::log2(nfft / 2.0) + 2))
                << "nfft " << nfft << " direction " << direction;
            EXPECT_TRUE(data.GuardsIntact());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, KernelVsNaiveDft, testing::ValuesIn(SupportedKernels()),
                         test::LevelParamName);

struct LevelAndTeam {
    KernelLevel kernel;
    int threads;
};

// The largest difference of got from expected, and in largest the largest
// magnitude of expected.
double WorstDistance(const std::vector<double>& got, const std::vector<double>& expected,
                     double& largest) {
    double worst = 0;
    largest = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        largest = std::max(largest, std::fabs(expected[i]));
        worst = std::max(worst, std::fabs(got[i] - expected[i]));
    }
    return worst;
}

// The longest transforms of the tests where teams engage.
#ifdef WEXAL_SANITIZED
constexpr int kLongestTeamLength = 1 << 16;
#else
constexpr int kLongestTeamLength = 1 << 19;
#endif

class KernelVsScalar : public testing::TestWithParam<LevelAndTeam> {};

// At the lengths where teams engage, every level and team gives the scalar
// spectrum up to rounding, and the scalar kernels give it bit for bit.
TEST_P(KernelVsScalar, LongTransforms) {
    const LevelAndTeam c = GetParam();
    const uint64_t seed = test::TestSeed();
    SCOPED_TRACE(test::SeedTrace(seed));
    std::mt19937_64 rng(seed);
    for (int nfft = kParallelMin; nfft <= kLongestTeamLength; nfft *= 2) {
        for (int direction : {1, -1}) {
            const std::vector<double> input = RandomData(nfft, rng);
            std::vector<double> expected = input, got = input;
            KernelWorkspace scalar(nfft, KernelLevel::kScalar, 1);
            KernelWorkspace k(nfft, c.kernel, c.threads);
            FftComplex(nfft, direction, expected.data(), scalar.ws);
            FftComplex(nfft, direction, got.data(), k.ws);
            if (c.kernel == KernelLevel::kScalar) {
                ASSERT_TRUE(got == expected) << "nfft " << nfft << " direction " << direction;
                continue;
            }
            double largest = 0;
            const double worst = WorstDistance(got, expected, largest);
            // Both differ from the true spectrum by about eps log2 N of its size.
            EXPECT_LE(worst, 1e-14 * largest) << "nfft " << nfft << " direction " << direction;
        }
    }
}

// Every supported level with each of the thread counts.
std::vector<LevelAndTeam> LevelsAndTeams(std::initializer_list<int> threadCounts = {1, 2, 3}) {
    std::vector<LevelAndTeam> cases;
    for (KernelLevel k : SupportedKernels()) {
        for (int threads : threadCounts)
            cases.push_back({k, threads});
    }
    return cases;
}

std::string LevelAndTeamName(const testing::TestParamInfo<LevelAndTeam>& p) {
    return std::string(KernelLevelName(p.param.kernel)) + "_" + std::to_string(p.param.threads) +
           "threads";
}

INSTANTIATE_TEST_SUITE_P(LevelsAndTeams, KernelVsScalar, testing::ValuesIn(LevelsAndTeams()),
                         LevelAndTeamName);

// The position of value q of nfft/2 complex values in bit-reversed order.
int Reversed(int q, int nfft) {
    int r = 0;
    for (int bit = 1; bit < nfft / 2; bit *= 2) {
        r = 2 * r + (q & 1);
        q >>= 1;
    }
    return r;
}

class NeverPermuting : public testing::TestWithParam<LevelAndTeam> {};

// The forward transform that leaves bit-reversed order gives the scalar
// spectrum with value q at position rev(q); the backward one takes the
// conjugated spectrum in that order and gives the scalar backward transform
// in natural order. Lengths from the shortest to those where teams engage.
TEST_P(NeverPermuting, MatchTheScalarTransformsUpToOrder) {
    const LevelAndTeam c = GetParam();
    const uint64_t seed = test::TestSeed();
    SCOPED_TRACE(test::SeedTrace(seed));
    std::mt19937_64 rng(seed);
#ifdef WEXAL_SANITIZED
    constexpr int kLongest = 1 << 16;
#else
    constexpr int kLongest = 1 << 18;
#endif
    for (int nfft = 16; nfft <= kLongest; nfft *= 2) {
        const std::vector<double> input = RandomData(nfft, rng);
        KernelWorkspace scalar(nfft, KernelLevel::kScalar, 1);
        KernelWorkspace k(nfft, c.kernel, c.threads);

        std::vector<double> spectrum = input;
        FftComplex(nfft, 1, spectrum.data(), scalar.ws);
        GuardedBuffer<double> data(size_t(nfft), -9e99);
        std::copy(input.begin(), input.end(), data.data());
        FftForwardToBitReversed(nfft, data.data(), k.ws);
        EXPECT_TRUE(data.GuardsIntact());
        std::vector<double> got(static_cast<size_t>(nfft));
        for (int q = 0; q < nfft / 2; ++q) {
            const int p = Reversed(q, nfft);
            got[size_t(2 * q)] = data[size_t(2 * p)];
            got[size_t(2 * q + 1)] = data[size_t(2 * p + 1)];
        }
        double largest = 0;
        double worst = WorstDistance(got, spectrum, largest);
        EXPECT_LE(worst, 1e-14 * largest) << "forward, nfft " << nfft;

        // A product's operand: only doubles 0 .. nfft/2 are data (the last
        // one a real value), the rest zero and never read.
        if (nfft >= 64) {
            std::vector<double> half = input;
            std::fill(half.begin() + nfft / 2 + 1, half.end(), 0.0);
            FftComplex(nfft, 1, half.data(), scalar.ws);
            // The lower half given before the transform, or made by a fill
            // as the transform reads it.
            const FftFill fill{[](const void* from, double* to, int lo, int hi, int&) {
                                   std::copy(static_cast<const double*>(from) + lo,
                                             static_cast<const double*>(from) + hi, to + lo);
                               },
                               input.data()};
            for (const FftFill* f : {static_cast<const FftFill*>(nullptr), &fill}) {
                std::fill(data.data(), data.data() + nfft, 3e10);
                if (!f) std::copy(input.begin(), input.begin() + nfft / 2 + 1, data.data());
                FftForwardToBitReversed(nfft, data.data(), k.ws, true, f);
                for (int q = 0; q < nfft / 2; ++q) {
                    const int p = Reversed(q, nfft);
                    got[size_t(2 * q)] = data[size_t(2 * p)];
                    got[size_t(2 * q + 1)] = data[size_t(2 * p + 1)];
                }
                worst = WorstDistance(got, half, largest);
                EXPECT_LE(worst, 1e-14 * largest)
                    << "forward of the lower half, nfft " << nfft << (f ? ", filled" : "");
            }
        }

        std::vector<double> expected = input;
        FftComplex(nfft, -1, expected.data(), scalar.ws);
        for (int q = 0; q < nfft / 2; ++q) {
            const int p = Reversed(q, nfft);
            data[size_t(2 * p)] = input[size_t(2 * q)];
            data[size_t(2 * p + 1)] = -input[size_t(2 * q + 1)];
        }
        FftBackwardFromBitReversed(nfft, data.data(), k.ws);
        EXPECT_TRUE(data.GuardsIntact());
        got.assign(data.data(), data.data() + nfft);
        worst = WorstDistance(got, expected, largest);
        EXPECT_LE(worst, 1e-14 * largest) << "backward, nfft " << nfft;
    }
}

INSTANTIATE_TEST_SUITE_P(LevelsAndTeams, NeverPermuting, testing::ValuesIn(LevelsAndTeams()),
                         LevelAndTeamName);

class TeamsAndOneThread : public testing::TestWithParam<LevelAndTeam> {};

// A team runs every set of a transform as one thread does, only grouped
// otherwise (chunks of other lengths, parts of stages), so at every level
// each transform gives the one-thread result bit for bit.
TEST_P(TeamsAndOneThread, GiveTheSameBits) {
    const LevelAndTeam c = GetParam();
    const uint64_t seed = test::TestSeed();
    SCOPED_TRACE(test::SeedTrace(seed));
    std::mt19937_64 rng(seed);
    for (int nfft = kParallelMin; nfft <= kLongestTeamLength; nfft *= 2) {
        const std::vector<double> input = RandomData(nfft, rng);
        KernelWorkspace alone(nfft, c.kernel, 1);
        KernelWorkspace team(nfft, c.kernel, c.threads);
        const auto transforms = {
            +[](int doubles, double* d, const FftWorkspace& ws) { FftComplex(doubles, 1, d, ws); },
            +[](int doubles, double* d, const FftWorkspace& ws) { FftComplex(doubles, -1, d, ws); },
            +[](int doubles, double* d, const FftWorkspace& ws) {
                FftForwardToBitReversed(doubles, d, ws);
            },
            +[](int doubles, double* d, const FftWorkspace& ws) {
                FftForwardToBitReversed(doubles, d, ws, true);
            },
            +[](int doubles, double* d, const FftWorkspace& ws) {
                FftBackwardFromBitReversed(doubles, d, ws);
            },
        };
        int form = 0;
        for (auto transform : transforms) {
            std::vector<double> expected = input, got = input;
            transform(nfft, expected.data(), alone.ws);
            transform(nfft, got.data(), team.ws);
            ASSERT_TRUE(got == expected) << "nfft " << nfft << ", form " << form;
            ++form;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LevelsAndTeams, TeamsAndOneThread,
                         testing::ValuesIn(LevelsAndTeams({2, 3, 4})), LevelAndTeamName);

// The split table: entry i is e^{i pi rev(i) / h} for h = length/2 entries,
// to a few units of the last place.
TEST(FftSplitTable, HoldsTheRootsInBitReversedOrder) {
    for (int length = 8; length <= (1 << 16); length *= 4) {
        std::vector<int32_t> index(size_t(FftTables::ScratchItch(4 * length)), 0);
        std::vector<double> table(size_t(length), 0);
        FftMakeSplitTable(length, table.data(), index.data());
        const int h = length / 2;
        for (int i = 0; i < h; ++i) {
            const int r = Reversed(i, 2 * h);
            const long double angle = acosl(-1.0L) * r / h;
            EXPECT_NEAR(table[size_t(2 * i)], double(cosl(angle)), 4e-16) << length << " " << i;
            EXPECT_NEAR(table[size_t(2 * i + 1)], double(sinl(angle)), 4e-16) << length << " " << i;
        }
    }
}

const detail::FftKernelTable& KernelTable(KernelLevel kernel) {
    return KernelsOf(kernel).fft;
}

// The eight outputs of set g of the first stage of a transform of nfft
// doubles by their definition, in long double, with w = e^{i pi r / (nfft/4)}
// the true twiddle of the set (r = g reversed over log2(nfft/16) bits; 1 for
// g = 0), whatever the tables hold, and F the 8-point forward DFT: w^k times
// output k of F applied to the set read in bit-reversed order, or in the
// transposed form, output rev(m) of F applied to the values w^j u_j.
std::vector<std::complex<long double>> FirstStageSet(const double* set, int nfft, int g,
                                                     bool transposed) {
    int r = 0;
    for (int bit = 1, q = g; bit < nfft / 16; bit *= 2, q >>= 1)
        r = 2 * r + (q & 1);
    const std::complex<long double> w = std::polar(1.0L, acosl(-1.0L) * r / (nfft / 4));
    std::complex<long double> u[8], powers[8];
    for (int j = 0; j < 8; ++j) {
        powers[j] = j == 0 ? 1 : powers[j - 1] * w;
        const int from = transposed ? j : Reversed(j, 16);
        u[j] = std::complex<long double>(set[2 * from], set[2 * from + 1]);
        if (transposed) u[j] *= powers[j];
    }
    static const std::vector<std::complex<long double>> roots = [] {
        std::vector<std::complex<long double>> r(8);
        for (int m = 0; m < 8; ++m)
            r[size_t(m)] = std::polar(1.0L, acosl(-1.0L) * m / 4);
        return r;
    }();
    std::vector<std::complex<long double>> out(8);
    for (int k = 0; k < 8; ++k) {
        std::complex<long double> sum = 0;
        for (int j = 0; j < 8; ++j)
            sum += u[j] * roots[size_t((j * k) % 8)];
        if (transposed) {
            out[size_t(Reversed(k, 16))] = sum;
        } else {
            out[size_t(k)] = powers[k] * sum;
        }
    }
    return out;
}

struct FirstStageForm {
    KernelLevel kernel;
    bool transposed;
};

class FirstStage : public testing::TestWithParam<FirstStageForm> {};

// Every level's first stage, plain and transposed, against its definition,
// run over the whole array and over pieces cut at sets that start and end
// vectors unevenly (so the sets left to the scalar kernel at the ends of a
// range are run too, and a set run twice, never or outside its piece shows).
// Each output is within a few rounding errors of the sum of its set's
// magnitudes: at most 4.2 eps for every level and form over many seeds
// against the table's own twiddles, and 4.4 over a few seeds against the
// true ones,
// up to the lengths whose twiddles come from the low table and its steps.
TEST_P(FirstStage, AgainstItsDefinition) {
    const FirstStageForm form = GetParam();
    const detail::FftKernelTable& kernels = KernelTable(form.kernel);
    const auto stage = form.transposed ? kernels.firstSetsT : kernels.firstSets;
    const uint64_t seed = test::TestSeed();
    SCOPED_TRACE(test::SeedTrace(seed));
    std::mt19937_64 rng(seed);
    for (int nfft : {16, 32, 64, 128, 256, 2048, 1 << 15, 1 << 17, 1 << 21}) {
        KernelWorkspace tables(nfft, KernelLevel::kScalar, 1);
        const double* fftTable = tables.tables.Twiddles(nfft);
        const int sets = nfft / 16;
        // Cuts also at the first set beyond the low twiddle table and the
        // sets around it.
        const int beyond = FftTables::kTwiddleLowPairs;
        std::vector<int> cuts = {0, 1, 2, 3, 5, 6, 11, sets / 2 + 1, sets - 1, sets,
                                 beyond - 1, beyond + 1, beyond + 6, 2 * beyond - 3};
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        while (cuts.back() > sets)
            cuts.pop_back();
        const std::vector<double> input = RandomData(nfft, rng);
        for (bool inPieces : {false, true}) {
            GuardedBuffer<double> data(size_t(nfft), -9e99);
            std::copy(input.begin(), input.end(), data.data());
            if (inPieces) {
                for (size_t i = 0; i + 1 < cuts.size(); ++i)
                    stage(data.data(), fftTable, 16 * cuts[i], 16 * cuts[i + 1]);
            } else {
                stage(data.data(), fftTable, 0, nfft);
            }
            ASSERT_TRUE(data.GuardsIntact()) << "nfft " << nfft << " pieces " << inPieces;
            double worst = 0;  // in units of eps times the set's sum of magnitudes
            for (int g = 0; g < sets; ++g) {
                const double* set = input.data() + 16 * g;
                long double size = 0;
                for (int m = 0; m < 8; ++m)
                    size += std::abs(std::complex<long double>(set[2 * m], set[2 * m + 1]));
                const auto expected = FirstStageSet(set, nfft, g, form.transposed);
                for (int k = 0; k < 8; ++k) {
                    const std::complex<long double> got(data[size_t(16 * g + 2 * k)],
                                                        data[size_t(16 * g + 2 * k + 1)]);
                    const long double error = std::abs(got - expected[size_t(k)]);
                    worst = std::max(worst, double(error / size) / 0x1p-52);
                }
            }
            EXPECT_LE(worst, 8.0) << "nfft " << nfft << " pieces " << inPieces;
        }
    }
}

std::vector<FirstStageForm> FirstStageForms() {
    std::vector<FirstStageForm> forms;
    for (KernelLevel k : SupportedKernels()) {
        for (bool transposed : {false, true})
            forms.push_back({k, transposed});
    }
    return forms;
}

INSTANTIATE_TEST_SUITE_P(LevelsAndForms, FirstStage, testing::ValuesIn(FirstStageForms()),
                         [](const testing::TestParamInfo<FirstStageForm>& p) {
                             return std::string(KernelLevelName(p.param.kernel)) +
                                    (p.param.transposed ? "_transposed" : "_plain");
                         });

// Every index of every loop is visited exactly once, loop after loop, whatever
// the team size and the count (fewer, as many or more than threads).
TEST(ThreadTeam, VisitsEveryIndexOnceInEveryLoop) {
    for (int size = 1; size <= 4; ++size) {
        ThreadTeam team(size);
        EXPECT_EQ(team.size(), size);
        std::vector<std::atomic<int>> visits(64);
        for (int loop = 0; loop < 300; ++loop) {
            const int count = loop % 64;
            for (auto& v : visits)
                v.store(0);
            team.ForEach(count, [&](int i) { visits[size_t(i)].fetch_add(1); });
            for (int i = 0; i < 64; ++i) {
                ASSERT_EQ(visits[size_t(i)].load(), i < count ? 1 : 0)
                    << "size " << size << " loop " << loop << " index " << i;
            }
        }
    }
}

}  // namespace
}  // namespace wexal
