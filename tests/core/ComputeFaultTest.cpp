// Whole runs whose arithmetic is broken end at once with the check that
// names the fault: a transform with wrong twiddles ends at its first product
// with the rounding check, products that are integers but wrong end in the
// first square root with the convergence check. Neither may loop: the test's
// own seam gives up after far more products than a sound run takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/core.h"
#include "fft/fft.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using test::Event;
using test::PlentyOfMemory;
using test::RecordingSink;

// More gathers than any run of the settings here makes (setting 2 makes a
// few hundred): a run that gets this far does not end.
constexpr int kMostGathers = 20000;

// The largest distance from its integer of a coefficient of the array.
double LargestDistance(int nfft, const double* D) {
    double worst = 0;
    for (int j = 1; j <= nfft; ++j) {
        const double c = D[j] * (2.0 / nfft);
        worst = std::max(worst, std::fabs(c - std::nearbyint(c)));
    }
    return worst;
}

struct FaultRun {
    int gathers = 0;
    // The first gather whose array lay beyond the rounding limit (0: none).
    int firstFar = 0;
    RecordingSink sink;
    ComputeReport report;
};

// Runs setting at kernel level with the hooks, counting the gathers.
void RunWith(int setting, const std::string& kernel, ComputeHooks hooks, FaultRun& run) {
    auto alter = hooks.beforeGather;
    hooks.beforeGather = [&run, alter](int nfft, double* D) {
        if (++run.gathers > kMostGathers) throw std::runtime_error("the run does not end");
        if (alter) alter(nfft, D);
        if (run.firstFar == 0 && LargestDistance(nfft, D) > kRoundingErrorLimit)
            run.firstFar = run.gathers;
    };
    ComputeOptions options;
    options.kernel = kernel;
    options.threads = 2;
    run.report = ComputePi({.setting = setting,
                            .options = options,
                            .hooks = hooks,
                            .memory = PlentyOfMemory,
                            .mode = RunMode::kInMemory},
                           run.sink);
}


class BrokenArithmetic : public testing::TestWithParam<KernelLevel> {};

// Every twiddle's imaginary part turned from the table's eighth on: each
// transform of 64 doubles or more is wrong, at every kernel level. The run
// ends with the rounding check at the first product whose coefficients
// stray, with no product after it.
TEST_P(BrokenArithmetic, WrongTwiddlesEndTheRunAtTheFirstStrayProduct) {
    ComputeHooks hooks;
    hooks.alterTables = [](FftTables& tables, int nfft) {
        auto* twiddles = const_cast<double*>(tables.Twiddles(nfft));
        for (int j = 8 + 1; j < nfft / 4; j += 2)
            twiddles[j] = -twiddles[j];
    };
    FaultRun run;
    RunWith(2, KernelLevelName(GetParam()), hooks, run);
    EXPECT_EQ(run.report.failedCheck, Check::kRounding);
    EXPECT_FALSE(run.report.ok);
    EXPECT_EQ(run.sink.events.back(), (Event{Event::kWarn, "計算誤差が大きすぎます。"}));
    EXPECT_GT(run.report.maxRoundingError.value_or(0), kRoundingErrorLimit);
    ASSERT_GT(run.firstFar, 0);
    EXPECT_EQ(run.gathers, run.firstFar);
}

// Every product of 64 doubles or more one unit wrong in its third
// coefficient: no rounding fault, but no Newton step is accepted from there
// on. The first square root gives up, and the run ends with the convergence
// check before its first progress line.
TEST_P(BrokenArithmetic, WrongIntegersEndTheRunWithTheConvergenceCheck) {
    ComputeHooks hooks;
    hooks.beforeGather = [](int nfft, double* D) {
        if (nfft >= 64) D[3] += nfft / 2;
    };
    FaultRun run;
    RunWith(2, KernelLevelName(GetParam()), hooks, run);
    EXPECT_EQ(run.report.failedCheck, Check::kConvergence);
    EXPECT_FALSE(run.report.ok);
    EXPECT_EQ(run.sink.events.back(), (Event{Event::kWarn, "計算結果が収束しませんでした。"}));
    EXPECT_LE(run.report.maxRoundingError.value_or(1), 0.01);
    EXPECT_EQ(run.firstFar, 0);
    // The header's three lines and no progress line.
    EXPECT_EQ(run.sink.Lines().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Levels, BrokenArithmetic, testing::ValuesIn(test::SupportedKernels()),
                         test::LevelParamName);

}  // namespace
}  // namespace wexal
