// The run's numbers do not depend on how it computes: every thread count and
// kernel level gives the numbers of the single-thread scalar run after every
// iteration, and the same pi.dat. A run that rescales its numbers gives the
// same pi.dat. And the rounding guard stops a run whose products stray from
// integers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bignum/bignum.h"
#include "core/core.h"
#include "fft/fft.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using test::ReadFileBytes;
using test::RecordingSink;
using test::ScopedWorkDir;
using test::WriteFileBytes;

MemoryStatus PlentyOfMemory() {
    return {uint64_t{16} << 30, uint64_t{8} << 30};
}

// FNV-1a over the sign, exponent and digits of the four numbers, each
// taken as a 32-bit value, one value per iteration.
uint64_t HashNumbers(int len, const BigWord* const numbers[4]) {
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](int32_t value) {
        h ^= static_cast<uint32_t>(value);
        h *= 1099511628211ull;
    };
    for (int k = 0; k < 4; ++k) {
        mix(BigSign(numbers[k]));
        mix(BigExponent(numbers[k]));
        for (int i = 0; i < len; ++i)
            mix(numbers[k][kFirstDigitWord + i]);
    }
    return h;
}

struct RunResult {
    std::vector<uint64_t> hashes;  // after each iteration
    std::string piDat;
    std::vector<std::string> messages;
    ComputeReport report;
};

// A run of setting with threads and kernel; with largestWholeNfft, its
// products of longer transforms are checked, and with wholeDistanceLimit,
// taken again in parts beyond it; with rescaleExponent, its numbers are
// rescaled from that exponent on.
RunResult RunWith(int setting, int threads, const std::string& kernel, int largestWholeNfft = 0,
                  std::optional<double> wholeDistanceLimit = std::nullopt,
                  int rescaleExponent = 0, bool halfArrays = false) {
    ScopedWorkDir dir;
    RunResult result;
    ComputeHooks hooks;
    hooks.halfArrays = halfArrays;
    hooks.largestWholeNfft = largestWholeNfft;
    hooks.wholeDistanceLimit = wholeDistanceLimit;
    hooks.rescaleExponent = rescaleExponent;
    hooks.observeNumbers = [&](int, int len, const BigWord* const numbers[4]) {
        result.hashes.push_back(HashNumbers(len, numbers));
    };
    RecordingSink sink;
    ComputeOptions options;
    options.threads = threads;
    options.kernel = kernel;
    result.report = ComputePi(
        {.setting = setting, .options = options, .hooks = hooks, .memory = PlentyOfMemory}, sink);
    result.piDat = ReadFileBytes("pi.dat");
    result.messages = sink.Messages();
    return result;
}

using test::SupportedKernels;

class IdenticalNumbers : public ::testing::TestWithParam<int> {};

TEST_P(IdenticalNumbers, ForEveryThreadCountAndKernelLevel) {
    const int setting = GetParam();
    const RunResult reference = RunWith(setting, 1, "scalar");
    ASSERT_EQ(reference.messages, std::vector<std::string>{"Notify: 計算が終了しました。"});
    ASSERT_EQ(reference.hashes.size(), size_t(setting + 11));
    ASSERT_FALSE(reference.piDat.empty());
    EXPECT_EQ(reference.report.kernel, "scalar");
    ASSERT_TRUE(reference.report.maxRoundingError.has_value());
    EXPECT_GT(*reference.report.maxRoundingError, 0.0);
    EXPECT_LT(*reference.report.maxRoundingError, 0.01);
    // The products' work after the initial step, each iteration and the end.
    EXPECT_EQ(reference.report.stageTransformDoubles.size(), size_t(setting + 13));
    for (KernelLevel kernel : SupportedKernels()) {
        for (int threads : {1, 2, 3, 4}) {
            if (kernel == KernelLevel::kScalar && threads == 1) continue;
            SCOPED_TRACE(std::string(KernelLevelName(kernel)) + ", " + std::to_string(threads) +
                         " threads");
            const RunResult run = RunWith(setting, threads, KernelLevelName(kernel));
            EXPECT_EQ(run.report.threads, threads);
            EXPECT_EQ(run.report.kernel, KernelLevelName(kernel));
            EXPECT_EQ(run.messages, reference.messages);
            EXPECT_EQ(run.hashes, reference.hashes);
            EXPECT_EQ(run.report.stageTransformDoubles, reference.report.stageTransformDoubles);
            EXPECT_TRUE(run.piDat == reference.piDat) << "pi.dat differs";
            EXPECT_LT(run.report.maxRoundingError.value_or(1.0), 0.01);
        }
    }
}

// A whole run on product arrays of half the length (every product of the
// run's longest transforms from the half products) gives every number of
// the run on whole arrays, bit for bit, with the same transforms' work, on
// one thread and three, at every kernel level.
class HalfArrays : public ::testing::TestWithParam<int> {};

TEST_P(HalfArrays, GiveEveryNumberOfTheWholeArrays) {
    const int setting = GetParam();
    const RunResult reference = RunWith(setting, 1, "scalar");
    ASSERT_FALSE(reference.piDat.empty());
    for (KernelLevel kernel : SupportedKernels()) {
        for (int threads : {1, 3}) {
            SCOPED_TRACE(std::string(KernelLevelName(kernel)) + ", " + std::to_string(threads) +
                         " threads");
            const RunResult run =
                RunWith(setting, threads, KernelLevelName(kernel), 0, std::nullopt, 0, true);
            EXPECT_EQ(run.messages, reference.messages);
            EXPECT_EQ(run.hashes, reference.hashes);
            // The same transforms up to the last iteration; its end and the
            // final reciprocal take more, where the whole arrays keep a
            // transform held that the half products take again.
            const auto& stages = run.report.stageTransformDoubles;
            const auto& whole = reference.report.stageTransformDoubles;
            ASSERT_EQ(stages.size(), whole.size());
            EXPECT_EQ(std::vector<int64_t>(stages.begin(), stages.end() - 2),
                      std::vector<int64_t>(whole.begin(), whole.end() - 2));
            EXPECT_GE(stages.back(), whole.back());
            EXPECT_TRUE(run.piDat == reference.piDat) << "pi.dat differs";
            ASSERT_TRUE(run.report.maxRoundingError.has_value());
            EXPECT_LT(*run.report.maxRoundingError, 0.01);
        }
    }
}

#ifdef WEXAL_SANITIZED
// Under the sanitizers every run is many times slower: the small settings.
INSTANTIATE_TEST_SUITE_P(Settings, IdenticalNumbers, ::testing::Range(0, 4));
#else
INSTANTIATE_TEST_SUITE_P(Settings, IdenticalNumbers, ::testing::Range(0, 9));
#endif
#ifdef WEXAL_SANITIZED
INSTANTIATE_TEST_SUITE_P(Settings, HalfArrays, ::testing::Range(0, 4));
#else
INSTANTIATE_TEST_SUITE_P(Settings, HalfArrays, ::testing::Range(0, 9));
#endif

// The checked products of a run. Checked with the run's own limit, its
// products of more than 2^10 doubles pass their checks, so the run's
// numbers are the whole run's. All taken in parts (the Newton steps' long
// products, the full-length products with BigMul's cross product in its
// own number, the squares of the square root's numbers instead of their
// held transforms), the run computes the digits of pi: pi.dat is the whole
// run's, checked against the digest, and the run's numbers are again the
// same for every thread count and kernel level.
class RunInParts : public ::testing::TestWithParam<int> {};

TEST_P(RunInParts, GivesPiAndIdenticalNumbersEverywhere) {
    const int setting = GetParam();
    constexpr int kLargestWhole = 1 << 10;
    const RunResult whole = RunWith(setting, 1, "scalar");
    const RunResult checked = RunWith(setting, 1, "scalar", kLargestWhole);
    EXPECT_EQ(checked.hashes, whole.hashes);
    EXPECT_TRUE(checked.piDat == whole.piDat) << "pi.dat differs from the whole run's";

    const RunResult reference = RunWith(setting, 1, "scalar", kLargestWhole, -1.0);
    ASSERT_EQ(reference.messages, whole.messages);
    EXPECT_TRUE(reference.report.verified);
    EXPECT_TRUE(reference.piDat == whole.piDat) << "pi.dat differs from the whole run's";
    EXPECT_EQ(reference.hashes.size(), whole.hashes.size());
    EXPECT_LT(reference.report.maxRoundingError.value_or(1.0), 1e-3);
    // Taking products in parts costs more transforms.
    EXPECT_GT(reference.report.stageTransformDoubles.back(),
              whole.report.stageTransformDoubles.back());
    for (KernelLevel kernel : SupportedKernels()) {
        for (int threads : {1, 2}) {
            if (kernel == KernelLevel::kScalar && threads == 1) continue;
            SCOPED_TRACE(std::string(KernelLevelName(kernel)) + ", " + std::to_string(threads) +
                         " threads");
            const RunResult run =
                RunWith(setting, threads, KernelLevelName(kernel), kLargestWhole, -1.0);
            EXPECT_EQ(run.messages, reference.messages);
            EXPECT_EQ(run.hashes, reference.hashes);
            EXPECT_TRUE(run.piDat == reference.piDat) << "pi.dat differs";
        }
    }
}

#ifdef WEXAL_SANITIZED
INSTANTIATE_TEST_SUITE_P(Settings, RunInParts, ::testing::Range(0, 2));
#else
INSTANTIATE_TEST_SUITE_P(Settings, RunInParts, ::testing::Range(0, 6));
#endif

// A run rescales its numbers by 1000 where aSq leads with a digit below 10
// from a given exponent on; the runs of settings 15 and 16 do so from
// exponent 2. From exponent 1, aSq reaches 10000 in the 12th loop (and 10^8
// in the 17th), so settings 1 and up rescale: their numbers are the same as
// the plain run's up to the 11th loop and differ from the 12th, and pi.dat,
// the messages and the loop count stay the same, checked against the digest.
class RescaledRun : public ::testing::TestWithParam<int> {};

TEST_P(RescaledRun, GivesTheSamePi) {
    const int setting = GetParam();
    const RunResult plain = RunWith(setting, 1, "scalar");
    const RunResult rescaled = RunWith(setting, 1, "scalar", 0, std::nullopt, 1);
    ASSERT_EQ(rescaled.messages, plain.messages);
    EXPECT_TRUE(rescaled.report.verified);
    EXPECT_TRUE(rescaled.piDat == plain.piDat) << "pi.dat differs from the plain run's";
    ASSERT_EQ(rescaled.hashes.size(), plain.hashes.size());
    ASSERT_GE(plain.hashes.size(), size_t{12});
    for (size_t k = 0; k < plain.hashes.size(); ++k)
        EXPECT_EQ(rescaled.hashes[k] == plain.hashes[k], k < 11) << "after loop " << k + 1;
}

#ifdef WEXAL_SANITIZED
INSTANTIATE_TEST_SUITE_P(Settings, RescaledRun, ::testing::Range(1, 3));
#else
INSTANTIATE_TEST_SUITE_P(Settings, RescaledRun, ::testing::Range(1, 7));
#endif

// The numbers of whole runs are those of the engine as it stood before its
// runs shared buffers between numbers whose lifetimes do not overlap: one
// FNV-1a value per run over the four numbers after every iteration, the
// products' work after every stage, the largest rounding distance and
// pi.dat, on one thread with the scalar kernels (IdenticalNumbers carries
// them to every other thread count and level). Plain runs, runs whose
// products are checked (the cross products and the Newton steps' products
// gathered aside), runs with every checked product in parts, and rescaled
// runs (whose v is divided by 1000). A change of which buffer holds what,
// or of a length a number is worked at, must keep every bit.
struct PinnedRun {
    int setting;
    int largestWholeNfft;
    std::optional<double> wholeDistanceLimit;
    int rescaleExponent;
    uint64_t expected;
};

uint64_t RunValue(const RunResult& run) {
    uint64_t h = 14695981039346656037ull;
    const auto add = [&h](const void* p, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) {
            h ^= static_cast<const unsigned char*>(p)[i];
            h *= 1099511628211ull;
        }
    };
    add(run.hashes.data(), run.hashes.size() * sizeof(uint64_t));
    add(run.report.stageTransformDoubles.data(),
        run.report.stageTransformDoubles.size() * sizeof(int64_t));
    const double distance = run.report.maxRoundingError.value_or(-1.0);
    add(&distance, sizeof distance);
    add(run.piDat.data(), run.piDat.size());
    return h;
}

TEST(NumbersOfTheBuildBefore, EveryRunKeepsEveryBit) {
    constexpr int kLargestWhole = 1 << 10;
    const PinnedRun runs[] = {
        {0, 0, std::nullopt, 0, 0x74611df699127b25ull},
        {1, 0, std::nullopt, 0, 0x37f80c97d49d845full},
        {2, 0, std::nullopt, 0, 0x289b2844f7282062ull},
        {3, 0, std::nullopt, 0, 0xf280e5048e221e9eull},
        {4, 0, std::nullopt, 0, 0xf3078f86c8b1cd67ull},
        {5, 0, std::nullopt, 0, 0xf68a158513d4120full},
        {6, 0, std::nullopt, 0, 0xf3be20d4120ce4aaull},
        {7, 0, std::nullopt, 0, 0x9126048fc179cbc8ull},
        {8, 0, std::nullopt, 0, 0x4531a6b8c9ff90b2ull},
        {0, kLargestWhole, std::nullopt, 0, 0x74611df699127b25ull},
        {1, kLargestWhole, std::nullopt, 0, 0x37f80c97d49d845full},
        {2, kLargestWhole, std::nullopt, 0, 0x289b2844f7282062ull},
        {3, kLargestWhole, std::nullopt, 0, 0xf280e5048e221e9eull},
        {4, kLargestWhole, std::nullopt, 0, 0xf3078f86c8b1cd67ull},
        {5, kLargestWhole, std::nullopt, 0, 0xf68a158513d4120full},
        {0, kLargestWhole, -1.0, 0, 0x71e1fcf9bb130861ull},
        {1, kLargestWhole, -1.0, 0, 0x74d5d6b52eb69935ull},
        {2, kLargestWhole, -1.0, 0, 0xf318a2e17005cddfull},
        {3, kLargestWhole, -1.0, 0, 0x804a757d94d0f363ull},
        {4, kLargestWhole, -1.0, 0, 0x77216ac4255ea8a6ull},
        {5, kLargestWhole, -1.0, 0, 0x396f077b4fa7b0deull},
        {1, 0, std::nullopt, 1, 0x84a9fa983be32bc1ull},
        {2, 0, std::nullopt, 1, 0x3fedac15348d7c89ull},
        {3, 0, std::nullopt, 1, 0x266b0274e62943daull},
        {4, 0, std::nullopt, 1, 0x17aaaa426187f7b4ull},
        {5, 0, std::nullopt, 1, 0x6f9234c731f7e801ull},
        {6, 0, std::nullopt, 1, 0x88532069309e64aeull},
    };
    for (const PinnedRun& r : runs) {
#ifdef WEXAL_SANITIZED
        if (r.setting > 3) continue;
#endif
        SCOPED_TRACE(testing::Message()
                     << "setting " << r.setting << ", largest whole " << r.largestWholeNfft
                     << ", limit " << r.wholeDistanceLimit.value_or(0) << ", rescale from "
                     << r.rescaleExponent);
        const RunResult run = RunWith(r.setting, 1, "scalar", r.largestWholeNfft,
                                      r.wholeDistanceLimit, r.rescaleExponent);
        ASSERT_TRUE(run.report.verified);
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(RunValue(run)));
        EXPECT_EQ(RunValue(run), r.expected) << "this run gives " << hex;
    }
}

// A product whose coefficient is pushed off its integer by the given amount
// (the seam adds it to one coefficient of the first full-length product).
struct GuardCase {
    const char* name;
    double push;
    bool stops;
};

class RoundingGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(RoundingGuard, StopsTheRunAboveAQuarter) {
    const GuardCase& c = GetParam();
    constexpr int kSetting = 0;
    const int fullNfft = SettingRadixDigits(kSetting);
    ScopedWorkDir dir;
    const std::string oldPi = "3.\r\n\r\nearlier digits\r\n";
    const std::string oldLog = "an earlier line\r\n";
    WriteFileBytes("pi.dat", oldPi);
    WriteFileBytes("pi.log", oldLog);
    ComputeHooks hooks;
    bool pushed = false;
    hooks.beforeGather = [&](int nfft, double* D) {
        if (pushed || nfft != fullNfft) return;
        pushed = true;
        // The array holds nfft/2 times each coefficient.
        D[7] += c.push * (nfft / 2);
    };
    RecordingSink sink;
    ComputeReport report;
    report = ComputePi({.setting = kSetting, .hooks = hooks, .memory = PlentyOfMemory}, sink);
    ASSERT_TRUE(pushed);
    EXPECT_NEAR(report.maxRoundingError.value_or(0.0), c.push, 1e-3);
    if (c.stops) {
        EXPECT_EQ(sink.Messages(), std::vector<std::string>{"Warn: 計算誤差が大きすぎます。"});
        EXPECT_FALSE(report.ok);
        EXPECT_EQ(report.failedCheck, Check::kRounding);
        EXPECT_TRUE(report.files.empty());
        EXPECT_EQ(ReadFileBytes("pi.dat"), oldPi);
        EXPECT_EQ(ReadFileBytes("pi.log"), oldLog);
        std::string unset;
        for (int i = 0; i < kDigitSettings; ++i)
            unset += "-1\r\n";
        EXPECT_EQ(ReadFileBytes("kiroku.dat"), unset);
    } else {
        EXPECT_EQ(sink.Messages(), std::vector<std::string>{"Notify: 計算が終了しました。"});
        EXPECT_TRUE(report.ok && report.verified);
        EXPECT_NE(ReadFileBytes("pi.dat"), oldPi);
    }
}

INSTANTIATE_TEST_SUITE_P(Pushes, RoundingGuard,
                         ::testing::Values(GuardCase{"Below", 0.2, false},
                                           GuardCase{"Above", 0.3, true}),
                         [](const ::testing::TestParamInfo<GuardCase>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace wexal
