// Exec: the ranges a loop is cut into cover its items once each, on every
// team size, with the grain's number of parts; the cut-off drops the team;
// a loop of a team inside another is refused where assertions are on.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "exec/Exec.h"

namespace wexal {
namespace {

TEST(ExecForEachRange, CoversEveryItemOnceInContiguousRanges) {
    for (int threads : {1, 2, 3, 4}) {
        std::unique_ptr<ThreadTeam> team;
        if (threads > 1) team = std::make_unique<ThreadTeam>(threads);
        const Exec exec{team.get()};
        for (const Grain grain : {kFineGrain, kCoarseGrain, kCarryGrain, Grain{4, 3}}) {
            const int parts = exec.Parts(grain);
            EXPECT_EQ(parts, threads == 1 ? 1 : std::min(grain.partsPerThread * threads,
                                                         grain.maxParts));
            for (int count : {0, 1, 2, 7, 64, 1000, 4097}) {
                SCOPED_TRACE(testing::Message() << "threads " << threads << " count " << count);
                std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
                std::atomic<int> calls{0};
                exec.ForEachRange(count, grain, [&](int lo, int hi) {
                    ASSERT_LE(0, lo);
                    ASSERT_LE(lo, hi);
                    ASSERT_LE(hi, count);
                    // Nearly equal lengths: no range longer than the share rounded up.
                    ASSERT_LE(hi - lo, (count + parts - 1) / parts);
                    for (int i = lo; i < hi; ++i)
                        seen[static_cast<size_t>(i)]++;
                    calls++;
                });
                EXPECT_EQ(calls.load(), parts);
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ(seen[static_cast<size_t>(i)].load(), 1) << "item " << i;
            }
        }
    }
}

TEST(ExecFor, DropsTheTeamBelowTheCutOff) {
    ThreadTeam team(2);
    const Exec exec{&team, KernelLevel::kAvx2};
    EXPECT_EQ(exec.For(kParallelMin - 1).team, nullptr);
    EXPECT_EQ(exec.For(kParallelMin - 1).level, KernelLevel::kAvx2);
    EXPECT_EQ(exec.For(kParallelMin).team, &team);
    EXPECT_EQ(exec.For(kParallelMin).threads(), team.size());
    EXPECT_EQ(Exec{}.threads(), 1);
}

#ifndef NDEBUG
TEST(ExecDeathTest, ALoopOfATeamInsideAnotherIsRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ThreadTeam team(2);
            const Exec exec{&team};
            exec.ForEach(4, [&](int) { exec.ForEach(4, [](int) {}); });
        },
        "inside another");
}
#endif

}  // namespace
}  // namespace wexal
