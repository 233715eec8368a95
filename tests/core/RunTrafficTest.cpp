// The bytes a whole run counts (ComputeReport::stageTraffic,
// exec/MemoryTraffic.h): every stage's tally is the one before plus the
// stage's own, and each loop counts every kind of work a loop does. The
// operations' and products' counts are tested against counts by hand in
// tests/bignum/TrafficTest.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/core.h"
#include "exec/MemoryTraffic.h"

namespace wexal {
namespace {

// A whole run (setting 0 in memory): every stage's tally is the one before
// plus the stage's own, and each loop counts every kind of work a loop
// does: the products' transforms and middles, their spreads and gathers,
// additions, halvings, copies and roundings, and the residuals.
TEST(Traffic, EveryLoopCountsEveryKindOfItsWork) {
    SilentSink sink;
    const ComputeReport report =
        ComputePi({.setting = 0,
                   .options = {.threads = 1},
                   .memory = [] { return MemoryStatus{uint64_t{8} << 30, uint64_t{8} << 30}; },
                   .mode = RunMode::kInMemory},
                  sink);
    ASSERT_TRUE(report.ok);
    const std::vector<MemoryTraffic>& stages = report.stageTraffic;
    ASSERT_EQ(stages.size(), report.stageTransformDoubles.size());
    ASSERT_GE(stages.size(), 4u);
    // The last loop takes the shortcut of the last iteration, without the
    // full-length product and the root.
    for (size_t k = 1; k + 2 < stages.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "loop " << k);
        const MemoryTraffic loop = stages[k].Since(stages[k - 1]);
        for (TrafficKind kind :
             {TrafficKind::kTransforms, TrafficKind::kProductMiddle, TrafficKind::kSpreads,
              TrafficKind::kGathers, TrafficKind::kAdditions, TrafficKind::kScalars,
              TrafficKind::kCopies}) {
            EXPECT_GT(loop.Bytes(kind), 0) << TrafficKindName(kind);
        }
        // No product of the run is checked, none taken in parts.
        EXPECT_EQ(loop.Bytes(TrafficKind::kChecks), 0);
        // The loop's own full-length product alone reads its four spreads'
        // 2049 digits and writes and reads its arrays.
        EXPECT_GT(loop.Bytes(TrafficKind::kSpreads), 4 * 4098);
        EXPECT_GT(loop.ProductBytes(), 0);
    }
    // The loops of the run before its last take cyclic residuals.
    EXPECT_GT(stages[2].Since(stages[1]).Bytes(TrafficKind::kResiduals), 0);
}

}  // namespace
}  // namespace wexal
