// The two-pass transforms (rows in chunks, then blocks of columns, or the
// other way round): the same sets as the transform of one chunk, so the same
// bits, at every shape of rows and columns, kernel level and team; against
// the defining sum at odd splits (columns shorter or longer than rows) and,
// by a sample of frequencies, at the lengths where the products take two
// passes; and round trips there.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "exec/ThreadTeam.h"
#include "fft/FftSchedule.h"
#include "fft/fft.h"
#include "tests/reference/NaiveDft.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using test::GuardedBuffer;
using Complex = std::complex<long double>;

std::vector<double> RandomData(int nfft, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> dist(-5000, 5000);
    std::vector<double> data(static_cast<size_t>(nfft));
    for (double& x : data)
        x = dist(rng);
    return data;
}

// The position of value q of nfft/2 complex values in bit-reversed order.
int Reversed(int q, int nfft) {
    int r = 0;
    for (int bit = 1; bit < nfft / 2; bit *= 2) {
        r = 2 * r + (q & 1);
        q >>= 1;
    }
    return r;
}

// The twiddles of transforms up to maxNfft doubles.
struct Tables {
    explicit Tables(int maxNfft)
        : index(size_t(FftTables::ScratchItch(maxNfft)), 0),
          table(size_t(FftTables::TableItch(maxNfft)), 0),
          tables(maxNfft, index.data(), table.data()) {}
    std::vector<int32_t> index;
    std::vector<double> table;
    FftTables tables;
};

// How a transform is cut: the chunk of its row pass and the columns of a
// block of its column pass (0: the schedule's choice).
struct Shape {
    int chunk;
    int columnWidth;
};

detail::Runner RunnerOf(int nfft, KernelLevel kernel, ThreadTeam* team, Shape shape) {
    const Exec exec = Exec{team, kernel}.For(nfft);
    return detail::Runner{&exec.kernels().fft, exec, shape.chunk, shape.columnWidth};
}

// The forms of the stage drivers: the forward transform of bit-reversed
// data (FftComplex's), the backward one of conjugated bit-reversed data, and
// the forward one that leaves bit-reversed order, of whole data, of the
// lower half and of the lower half made by a fill, in linked ranges or in
// pieces as the column pass loads them.
enum Form {
    kForward,
    kBackward,
    kForwardT,
    kForwardTHalf,
    kForwardTFilled,
    kForwardTPieces,
    kFormCount
};

const char* FormName(int form) {
    static const char* const kNames[] = {"forward",         "backward",
                                         "forwardT",        "forwardT lower half",
                                         "forwardT filled", "forwardT filled in pieces"};
    return kNames[form];
}

// Copies the doubles [lo, hi) of the source as the fill of a transform;
// with pieces, one that says any piece costs it no more than a range.
const FftFill* CopyFill(const std::vector<double>& source, FftFill& fill, bool pieces = false) {
    fill = FftFill{[](const void* from, double* to, int lo, int hi, int&) {
                       std::copy(static_cast<const double*>(from) + lo,
                                 static_cast<const double*>(from) + hi, to + lo);
                   },
                   source.data()};
    if (pieces) {
        fill.piecewise = [](const void*, int, int) { return true; };
        fill.prefetch = [](const void* from, int lo, int) {
            __builtin_prefetch(static_cast<const double*>(from) + lo, 0);
        };
    }
    return &fill;
}

void RunForm(int form, const detail::Runner& run, int nfft, const std::vector<double>& input,
             double* data, const double* twiddles) {
    std::copy(input.begin(), input.end(), data);
    switch (form) {
        case kForward:
            detail::ForwardStages(run, nfft, data, twiddles);
            break;
        case kBackward:
            detail::BackwardStages(run, nfft, data, twiddles);
            break;
        case kForwardT:
            detail::ForwardStagesT(run, nfft, data, twiddles, false, nullptr);
            break;
        case kForwardTHalf:
            std::fill(data + nfft / 2 + 1, data + nfft, 4e40);  // never read
            detail::ForwardStagesT(run, nfft, data, twiddles, true, nullptr);
            break;
        case kForwardTFilled:
        case kForwardTPieces: {
            std::fill(data, data + nfft, -7e40);  // all made by the fill or never read
            FftFill fill;
            detail::ForwardStagesT(run, nfft, data, twiddles, true,
                                   CopyFill(input, fill, form == kForwardTPieces));
            break;
        }
        default:
            break;
    }
}

struct LevelAndTeam {
    KernelLevel kernel;
    int threads;
};

std::vector<LevelAndTeam> LevelsAndTeams() {
    std::vector<LevelAndTeam> cases;
    for (KernelLevel k : test::SupportedKernels()) {
        for (int threads : {1, 3})
            cases.push_back({k, threads});
    }
    return cases;
}

std::string LevelAndTeamName(const testing::TestParamInfo<LevelAndTeam>& p) {
    return std::string(KernelLevelName(p.param.kernel)) + "_" + std::to_string(p.param.threads) +
           "threads";
}

class TwoPassShapes : public testing::TestWithParam<LevelAndTeam> {};

// Every cut into rows and columns runs every set of the transform as the
// transform of one chunk does (nothing but the grouping and the scratch
// differs), so at every level each form gives its bits.
TEST_P(TwoPassShapes, GiveTheBitsOfOneChunk) {
    const LevelAndTeam c = GetParam();
    const uint64_t seed = test::TestSeed();
    SCOPED_TRACE(test::SeedTrace(seed));
    std::mt19937_64 rng(seed);
    std::unique_ptr<ThreadTeam> team;
    if (c.threads > 1) team = std::make_unique<ThreadTeam>(c.threads);
    for (int nfft : {128, 256, 1024, 4096, 1 << 13, 1 << 15, 1 << 16}) {
        Tables t(nfft);
        const double* twiddles = t.tables.Twiddles(nfft);
        const std::vector<double> input = RandomData(nfft, rng);
        for (int form = 0; form < kFormCount; ++form) {
            if (form >= kForwardTHalf && nfft < 64) continue;
            std::vector<double> expected(static_cast<size_t>(nfft));
            RunForm(form, RunnerOf(nfft, c.kernel, nullptr, {nfft, 0}), nfft, input,
                    expected.data(), twiddles);
            // From 64 doubles on, where a chunk's first stage starts and
            // ends whole vectors of sets at every level.
            for (int chunk = 64; chunk < nfft; chunk *= 2) {
                for (int width : {0, 8, 16}) {
                    GuardedBuffer<double> got(size_t(nfft), -9e99);
                    RunForm(form, RunnerOf(nfft, c.kernel, team.get(), {chunk, width}), nfft,
                            input, got.data(), twiddles);
                    ASSERT_TRUE(got.GuardsIntact());
                    for (int i = 0; i < nfft; ++i) {
                        ASSERT_TRUE(GuardedBuffer<double>::SameBits(got[size_t(i)],
                                                                    expected[size_t(i)]))
                            << FormName(form) << ", nfft " << nfft << ", chunk " << chunk
                            << ", columns " << width << ", at " << i;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LevelsAndTeams, TwoPassShapes, testing::ValuesIn(LevelsAndTeams()),
                         LevelAndTeamName);

// ||got - ref||_2 / ||ref||_2.
double RelativeError(const std::vector<Complex>& got, const std::vector<Complex>& ref) {
    long double err = 0, norm = 0;
    for (size_t k = 0; k < ref.size(); ++k) {
        err += std::norm(got[k] - ref[k]);
        norm += std::norm(ref[k]);
    }
    return double(std::sqrt(err / norm));
}

class TwoPassSplits : public testing::TestWithParam<KernelLevel> {};

// Against the defining sum, at splits with columns longer than rows, as long
// and shorter, in both orders of the passes: the forward transform that
// leaves bit-reversed order (columns, then rows), FftComplex's forward
// transform and the backward one of products (rows, then columns).
TEST_P(TwoPassSplits, AgainstTheDefiningSum) {
    const KernelLevel kernel = GetParam();
    const uint64_t seed = test::TestSeed();
    SCOPED_TRACE(test::SeedTrace(seed));
    std::mt19937_64 rng(seed);
    for (int nfft : {256, 1024, 4096}) {
        Tables t(nfft);
        const double* twiddles = t.tables.Twiddles(nfft);
        const std::vector<double> input = RandomData(nfft, rng);
        const auto forward = test::NaiveDft(input.data(), nfft / 2, 1);
        const auto backward = test::NaiveDft(input.data(), nfft / 2, -1);
        const double bound = 1e-16 * (std::log2(nfft / 2.0) + 2);
        for (int chunk : {16, 128, 1024}) {
            if (chunk >= nfft) continue;
            SCOPED_TRACE(testing::Message() << "nfft " << nfft << ", chunk " << chunk);
            const detail::Runner run = RunnerOf(nfft, kernel, nullptr, {chunk, 0});
            std::vector<Complex> got(size_t(nfft / 2));
            // Natural order in, bit-reversed order out.
            std::vector<double> data = input;
            detail::ForwardStagesT(run, nfft, data.data(), twiddles, false, nullptr);
            for (int q = 0; q < nfft / 2; ++q) {
                const int p = Reversed(q, nfft);
                got[size_t(q)] = Complex(data[size_t(2 * p)], data[size_t(2 * p + 1)]);
            }
            EXPECT_LE(RelativeError(got, forward), bound) << "forwardT";
            // Bit-reversed order in, natural order out, both directions.
            for (int direction : {1, -1}) {
                data = input;
                std::vector<int32_t> scratch(size_t(FftTables::ScratchItch(nfft)));
                if (direction > 0) {
                    FftBitReverse(nfft, scratch.data(), data.data());
                    detail::ForwardStages(run, nfft, data.data(), twiddles);
                } else {
                    FftBitReverseConj(nfft, scratch.data(), data.data());
                    detail::BackwardStages(run, nfft, data.data(), twiddles);
                }
                for (int q = 0; q < nfft / 2; ++q)
                    got[size_t(q)] = Complex(data[size_t(2 * q)], data[size_t(2 * q + 1)]);
                EXPECT_LE(RelativeError(got, direction > 0 ? forward : backward), bound)
                    << (direction > 0 ? "forward" : "backward");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, TwoPassSplits, testing::ValuesIn(test::SupportedKernels()),
                         test::LevelParamName);

#ifdef WEXAL_SANITIZED
constexpr int kLongest = 1 << 20;
#else
constexpr int kLongest = 1 << 22;
#endif

// Output q of the forward transform of the nfft/2 complex values at data.
Complex DefiningSum(const std::vector<double>& data, int q) {
    const int64_t n = int64_t(data.size()) / 2;
    const long double step = 2 * std::acos(-1.0L) / static_cast<long double>(n);
    long double re = 0, im = 0;
    for (int64_t j = 0; j < n; ++j) {
        const long double angle = step * static_cast<long double>((j * q) % n);
        const long double c = std::cos(angle), s = std::sin(angle);
        re += data[size_t(2 * j)] * c - data[size_t(2 * j + 1)] * s;
        im += data[size_t(2 * j)] * s + data[size_t(2 * j + 1)] * c;
    }
    return {re, im};
}

// At the lengths where products take two passes, with the schedule's own
// rows and columns, every level and team: the products' forward transform
// against the defining sum at a sample of frequencies (the first, the last
// and random ones), against the one-thread scalar spectrum, and the round
// trip through the products' backward transform giving N times the input.
TEST(TwoPassLongLengths, SampledSpectrumAndRoundTrip) {
    const uint64_t seed = test::TestSeed();
    SCOPED_TRACE(test::SeedTrace(seed));
    std::mt19937_64 rng(seed);
    std::unique_ptr<ThreadTeam> team = std::make_unique<ThreadTeam>(3);
    for (int nfft = 1 << 20; nfft <= kLongest; nfft *= 2) {
        Tables t(nfft);
        FftWorkspace scalar{&t.tables, nullptr, KernelLevel::kScalar};
        std::vector<double> input = RandomData(nfft, rng);
        std::vector<int> sample = {0, 1, nfft / 4, nfft / 2 - 1};
        for (int i = 0; i < 4; ++i)
            sample.push_back(int(rng() % uint64_t(nfft / 2)));
        std::vector<Complex> exact;
        long double norm = 0;
        for (int q : sample) {
            exact.push_back(DefiningSum(input, q));
            norm += std::norm(exact.back());
        }
        std::vector<double> reference = input;
        FftForwardToBitReversed(nfft, reference.data(), scalar);
        for (KernelLevel kernel : test::SupportedKernels()) {
            for (ThreadTeam* on : {static_cast<ThreadTeam*>(nullptr), team.get()}) {
                SCOPED_TRACE(testing::Message() << "nfft " << nfft << ", " << KernelLevelName(kernel)
                                                << (on ? ", 3 threads" : ", 1 thread"));
                const FftWorkspace ws{&t.tables, on, kernel};
                std::vector<double> data = input;
                FftForwardToBitReversed(nfft, data.data(), ws);
                long double err = 0;
                for (size_t s = 0; s < sample.size(); ++s) {
                    const int p = Reversed(sample[s], nfft);
                    err += std::norm(Complex(data[size_t(2 * p)], data[size_t(2 * p + 1)]) -
                                     exact[s]);
                }
                EXPECT_LE(double(std::sqrt(err / norm)), 1e-16 * (std::log2(nfft / 2.0) + 2));
                double worst = 0, largest = 0;
                for (int i = 0; i < nfft; ++i) {
                    worst = std::max(worst, std::fabs(data[size_t(i)] - reference[size_t(i)]));
                    largest = std::max(largest, std::fabs(reference[size_t(i)]));
                }
                EXPECT_LE(worst, 1e-14 * largest) << "against the scalar spectrum";
                for (int q = 0; q < nfft / 2; ++q)
                    data[size_t(2 * q + 1)] = -data[size_t(2 * q + 1)];
                FftBackwardFromBitReversed(nfft, data.data(), ws);
                worst = 0;
                for (int i = 0; i < nfft; ++i) {
                    worst = std::max(worst,
                                     std::fabs(data[size_t(i)] / (nfft / 2) - input[size_t(i)]));
                }
                // The inputs lie in [-5000, 5000]: the bound of the round trip
                // of inputs in [-1, 1] at these lengths, 5e-15, scaled.
                EXPECT_LE(worst, 5000 * 5e-15) << "round trip";
            }
        }
    }
}

}  // namespace
}  // namespace wexal

namespace wexal {
namespace {

// What a fill saw: its calls, and those that came without the link of the
// range above (-1), each of which may cost the fill a read through the rest
// of its source.
struct CountedFill {
    const double* from;
    std::atomic<int> calls{0};
    std::atomic<int> unlinked{0};
    std::atomic<int64_t> doubles{0};
};

// The transform that fills its lower half makes every double of it once,
// and gives a fill without the link of the range above only a few times a
// thread (at the top of each run of ranges), at the lengths it takes in one
// pass and in two: a fill of many small pieces apart from each other, each
// unlinked, reads a number whose digits pass their carries on once per piece.
TEST(TwoPassFill, PassesItsLinksOn) {
    std::mt19937_64 rng(7);
    std::unique_ptr<ThreadTeam> team = std::make_unique<ThreadTeam>(3);
    for (int nfft : {1 << 16, 1 << 18, 1 << 20, kLongest}) {
        Tables t(nfft);
        const std::vector<double> input = RandomData(nfft, rng);
        for (ThreadTeam* on : {static_cast<ThreadTeam*>(nullptr), team.get()}) {
            SCOPED_TRACE(testing::Message() << "nfft " << nfft << (on ? ", 3 threads" : ""));
            CountedFill counted{input.data()};
            const FftFill fill{[](const void* context, double* to, int lo, int hi, int& link) {
                                   auto& c = *static_cast<CountedFill*>(const_cast<void*>(context));
                                   ++c.calls;
                                   if (link < 0) ++c.unlinked;
                                   c.doubles += hi - lo;
                                   std::copy(c.from + lo, c.from + hi, to + lo);
                                   link = 0;
                               },
                               &counted};
            std::vector<double> data(size_t(nfft), 0.0);
            FftForwardToBitReversed(nfft, data.data(), FftWorkspace{&t.tables, on, KernelLevel::kScalar},
                                    true, &fill);
            EXPECT_EQ(counted.doubles.load(), nfft / 2 + 1);
            // Ranges per thread: 4 runs of each of at most 4 radix-8 quarters.
            EXPECT_LE(counted.unlinked.load(), 1 + 16 * (on ? 3 : 1) * 4)
                << counted.calls.load() << " calls";
            // A fill that takes pieces as they come is asked for each double
            // once too, and gives the same spectrum.
            CountedFill pieces{input.data()};
            FftFill piecewise = fill;
            piecewise.context = &pieces;
            piecewise.piecewise = [](const void*, int, int) { return true; };
            std::vector<double> inPieces(size_t(nfft), 0.0);
            FftForwardToBitReversed(nfft, inPieces.data(),
                                    FftWorkspace{&t.tables, on, KernelLevel::kScalar}, true,
                                    &piecewise);
            EXPECT_EQ(pieces.doubles.load(), nfft / 2 + 1);
            EXPECT_TRUE(inPieces == data);
        }
    }
}

}  // namespace
}  // namespace wexal
