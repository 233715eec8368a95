// A run asked to stop: it ends at the next product, whichever Newton step is
// at work, touches no file and leaves nothing behind; and the steps a run
// reports for a progress bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using test::Event;
using test::PlentyOfMemory;
using test::ReadFileBytes;
using test::RecordingSink;
using test::ScopedWorkDir;
using test::WriteFileBytes;

// Every file of the working directory with its bytes.
std::map<std::string, std::string> DirectoryContents() {
    std::map<std::string, std::string> contents;
    for (const std::string& name : test::Listing())
        contents[name] = ReadFileBytes(name);
    return contents;
}

// The files of an earlier run, which a stopped run must leave as they are.
void WriteEarlierFiles() {
    WriteFileBytes("pi.dat", "3.\r\n\r\n1415926535 8979323846\r\n");
    WriteFileBytes("pi.log", "   16384 0 00 09 Tue Dec 14 09:05:03 1999\r\n");
    std::string records;
    for (int i = 0; i < kDigitSettings; ++i)
        records += (i == 0 ? "900" : "-1") + std::string("\r\n");
    WriteFileBytes("kiroku.dat", records);
}

// A sink that also keeps each Advance with the number of lines shown by then.
struct StepSink : RecordingSink {
    struct Step {
        int done, steps, linesBefore;
        bool operator==(const Step&) const = default;
    };
    void Advance(int done, int steps) override {
        advances.push_back({done, steps, static_cast<int>(Lines().size())});
    }
    std::vector<Step> advances;
};

// Where a stop request comes: at gather `gather` (1, 2, ...) after the run's
// step `afterStep` (0 the start of the computation, 1 the initial step, 1 + k
// loop k).
struct StopCase {
    const char* name;
    int afterStep;
    int gather;
    bool writesFiles;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class ComputeStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(ComputeStopTest, EndsAtTheProductOfTheRequest) {
    const StopCase& c = GetParam();
    ScopedWorkDir dir;
    WriteEarlierFiles();
    const auto before = DirectoryContents();

    std::atomic<int> stop{0};
    StepSink sink;
    int lastStep = -1;
    int gathersSinceStep = 0;
    int gathersAfterRequest = 0;
    ComputeHooks hooks;
    hooks.beforeGather = [&](int, double*) {
        if (stop != 0) ++gathersAfterRequest;
        const int step = sink.advances.empty() ? -1 : sink.advances.back().done;
        if (step != lastStep) {
            lastStep = step;
            gathersSinceStep = 0;
        }
        if (step == c.afterStep && ++gathersSinceStep == c.gather) stop = 1;
    };
    ComputeReport report;
    if (c.writesFiles) {
        report = ComputePi({.setting = 3, .hooks = hooks, .memory = PlentyOfMemory, .stop = &stop},
                           sink);
    } else {
        report = ComputePi({.setting = 3,
                            .hooks = hooks,
                            .memory = PlentyOfMemory,
                            .stop = &stop,
                            .mode = RunMode::kInMemory},
                           sink);
    }

    ASSERT_EQ(stop, 1) << "the request was never made";
    EXPECT_EQ(gathersAfterRequest, 0) << "products went on after the request";
    EXPECT_EQ(report.failedCheck, Check::kStopped);
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(report.warning, "");
    EXPECT_FALSE(report.milliseconds.has_value());
    EXPECT_TRUE(sink.Messages().empty()) << sink.Messages().front();
    // The header and a line for each step that ended: the one at work shows
    // none.
    EXPECT_EQ(sink.Lines().size(), size_t(3 + c.afterStep));
    EXPECT_EQ(report.iterationMilliseconds.size(), size_t(std::max(0, c.afterStep - 1)));
    ASSERT_FALSE(sink.advances.empty());
    EXPECT_EQ(sink.advances.back().done, c.afterStep);
    // Every file as it was, and no temporary or lock file.
    EXPECT_EQ(DirectoryContents(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ComputeStopTest,
    // Setting 3: 14 loops, 16 steps.
    ::testing::Values(StopCase{"InTheInitialStep", 0, 3, true}, StopCase{"InLoop1", 1, 3, true},
                      StopCase{"InLoop5", 5, 5, true}, StopCase{"InLoop5InMemory", 5, 5, false},
                      StopCase{"InTheLastLoop", 14, 2, true},
                      StopCase{"InTheFinalCombination", 15, 2, true}),
    [](const ::testing::TestParamInfo<StopCase>& param) { return param.param.name; });

// A request after the last product, before the text is made or before the
// file phase, still keeps the files; one that comes in the file phase lets
// the run complete.
TEST(ComputeStopLateTest, BeforeTheFilePhaseKeepsTheFiles) {
    for (bool beforeText : {true, false}) {
        SCOPED_TRACE(beforeText);
        ScopedWorkDir dir;
        WriteEarlierFiles();
        const auto before = DirectoryContents();
        std::atomic<int> stop{0};
        bool textMade = false;
        ComputeHooks hooks;
        hooks.refuseAllocation = [&](const std::string& buffer) {
            if (beforeText && buffer == "text") stop = 1;
            return false;
        };
        hooks.alterText = [&](char*) {
            textMade = true;
            stop = 1;
        };
        RecordingSink sink;
        ComputeReport report;
        report = ComputePi({.setting = 0, .hooks = hooks, .memory = PlentyOfMemory, .stop = &stop},
                           sink);
        EXPECT_EQ(report.failedCheck, Check::kStopped);
        EXPECT_EQ(textMade, !beforeText);
        EXPECT_TRUE(sink.Messages().empty());
        EXPECT_EQ(DirectoryContents(), before);
    }
}

TEST(ComputeStopLateTest, InTheFilePhaseTheRunCompletes) {
    ScopedWorkDir dir;
    WriteEarlierFiles();
    std::atomic<int> stop{0};
    ComputeHooks hooks;
    hooks.beforeCommit = [&] { stop = 1; };
    RecordingSink sink;
    ComputeReport report;
    report =
        ComputePi({.setting = 0, .hooks = hooks, .memory = PlentyOfMemory, .stop = &stop}, sink);
    EXPECT_TRUE(report.ok) << CheckName(report.failedCheck);
    EXPECT_EQ(sink.Messages(), std::vector<std::string>{"Notify: 計算が終了しました。"});
    EXPECT_EQ(ReadFileBytes("pi.dat"), test::ExpectedPiDat(test::PiDigits(16384)));
}

// One step when the computation starts, after the initial step and after
// each loop, each right after its line, and the last one before the final
// message: the loops that the header announces plus two.
TEST(ComputeStepsTest, OneStepPerLoopAndTheEnd) {
    for (bool writesFiles : {true, false}) {
        SCOPED_TRACE(writesFiles);
        ScopedWorkDir dir;
        StepSink sink;
        ComputeReport report;
        if (writesFiles) {
            report = ComputePi({.setting = 1, .memory = PlentyOfMemory}, sink);
        } else {
            report = ComputePi({.setting = 1, .memory = PlentyOfMemory, .mode = RunMode::kInMemory},
                               sink);
        }
        ASSERT_TRUE(report.ok) << CheckName(report.failedCheck);
        ASSERT_TRUE(test::MatchesShape(sink.Lines()[0], "*12回のル－プとなります。"));
        std::vector<StepSink::Step> expected = {{0, 14, 3}, {1, 14, 4}};
        for (int loop = 1; loop <= 12; ++loop)
            expected.push_back({1 + loop, 14, 4 + loop});
        expected.push_back({14, 14, static_cast<int>(sink.Lines().size())});
        EXPECT_EQ(sink.advances, expected);
        // The last step comes after the last line, before the final message.
        if (writesFiles) {
            ASSERT_EQ(sink.events.back().kind, Event::kNotify);
        }
    }
}

// A run that ends with a warning never reaches the last step.
TEST(ComputeStepsTest, NoLastStepAfterAWarning) {
    ScopedWorkDir dir;
    StepSink sink;
    ComputeHooks hooks;
    hooks.alterText = [](char* text) { text[5] = text[5] == '9' ? '0' : '9'; };
    ComputeReport report;
    report = ComputePi({.setting = 0, .hooks = hooks, .memory = PlentyOfMemory}, sink);
    EXPECT_EQ(report.failedCheck, Check::kDigits);
    ASSERT_FALSE(sink.advances.empty());
    EXPECT_EQ(sink.advances.back().done, 12);
    EXPECT_EQ(sink.advances.back().steps, 13);
}

}  // namespace
}  // namespace wexal
