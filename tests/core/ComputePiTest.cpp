// Whole compute runs: the progress lines, pi.dat against the true digits of
// pi, pi.log and kiroku.dat, and every way a run can end early.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bignum/bignum.h"
#include "core/Cp932Text.h"
#include "core/RunBuffers.h"
#include "core/RunTexts.h"
#include "core/core.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using test::Event;
using test::Listing;
using test::ReadFileBytes;
using test::RecordingSink;
using test::ScopedWorkDir;
using test::WriteFileBytes;

constexpr uint64_t kMiB = 1048576;

// 8 GiB and 5 bytes of memory, 3 GiB less one byte of it free: shown as
// 8193MB and 3072MB.
MemoryStatus FixedMemory() {
    return {8 * 1024 * kMiB + 5, 3 * 1024 * kMiB - 1};
}

MemorySource MemoryWithAvailable(uint64_t available) {
    return [available] { return MemoryStatus{16 * 1024 * kMiB, available}; };
}

constexpr const char* kSettingWarning = "桁数を設定してください。";
constexpr const char* kMemoryWarning = "メモリが不足です。";
constexpr const char* kConvergenceWarning = "計算結果が収束しませんでした。";
constexpr const char* kFinished = "計算が終了しました。";
constexpr const char* kVerified = "計算結果が正しいことを確認しました。";

// "   0時間 00分 01秒  " and the message, with any time.
std::string ProgressShape(const std::string& message) {
    return "~~~#時間 ##分 ##秒  " + message;
}

std::string IterationMessage(int r) {
    char text[64];
    std::snprintf(text, sizeof text, "%2d回目のル－プを終了しました。", r);
    return text;
}

// Seconds shown by a progress line.
int ShownSeconds(const std::string& line) {
    int h = -1, m = -1, s = -1;
    std::sscanf(line.c_str(), "%d時間 %d分 %d秒", &h, &m, &s);
    return h * 3600 + m * 60 + s;
}

constexpr const char* kStartLineShape = "計算開始日時：@@@ @@@ ## ##:##:## #### ";

std::string RecordFile(const BestTimeTable& table) {
    std::string text;
    for (int32_t entry : table)
        text += std::to_string(entry) + "\r\n";
    return text;
}

BestTimeTable Unset() {
    BestTimeTable table;
    table.fill(-1);
    return table;
}

// The first count digits of pi after the point (count up to 1,048,576, the
// digits of setting 6), computed once.
std::string TruePiDigits(int count) {
    static const std::string digits = test::PiDigits(1 << 20);
    return digits.substr(0, static_cast<size_t>(count));
}

// The convergence figures that every setting shows in its first 11 iterations.
const std::vector<int> kFirstConvergences = {3, 5, 11, 22, 43, 87, 174, 349, 698, 1396, 2793};

struct WholeRunCase {
    int setting;
    const char* firstLine;
    const char* memoryLine;
};

void PrintTo(const WholeRunCase& c, std::ostream* os) {
    *os << "setting " << c.setting;
}

class WholeRunTest : public ::testing::TestWithParam<WholeRunCase> {};

TEST_P(WholeRunTest, ComputesPiAndWritesEveryFile) {
    const WholeRunCase& c = GetParam();
    const int digits = 4 << (12 + c.setting);
    const int iterations = c.setting + 11;
    ScopedWorkDir dir;
    WriteFileBytes("pi.dat", "3.\r\n\r\nstale digits of an earlier run\r\n");
    const std::string olderLog = "older line of the log\r\n";
    WriteFileBytes("pi.log", olderLog);

    std::vector<int> convergence;
    ComputeHooks observe;
    observe.afterIteration = [&](int iteration, int len, BigWord* delta, BigWord*) {
        EXPECT_EQ(iteration, static_cast<int>(convergence.size()) + 1);
        EXPECT_EQ(len, digits / 4 + 2);
        convergence.push_back(-BigExponent(delta));
    };
    RecordingSink sink;
    ComputePi({.setting = c.setting, .hooks = observe, .memory = FixedMemory}, sink);

    // ResetLines, the header, the initial step, one line per iteration, the
    // output line, the check's line, and the final message: nothing else.
    const std::vector<Event>& events = sink.events;
    ASSERT_EQ(events.size(), 1u + 3 + 1 + iterations + 2 + 1);
    EXPECT_EQ(events.front(), (Event{Event::kReset, ""}));
    EXPECT_EQ(events.back(), (Event{Event::kNotify, kFinished}));
    const std::vector<std::string> lines = sink.Lines();
    ASSERT_EQ(lines.size(), events.size() - 2);
    EXPECT_EQ(lines[0], c.firstLine);
    EXPECT_EQ(lines[1], c.memoryLine);
    EXPECT_TRUE(test::MatchesShape(lines[2], kStartLineShape)) << lines[2];
    EXPECT_TRUE(test::MatchesShape(lines[3], ProgressShape("初期値の計算を終了しました。")))
        << lines[3];
    for (int r = 1; r <= iterations; ++r) {
        const std::string& line = lines[static_cast<size_t>(3 + r)];
        EXPECT_TRUE(test::MatchesShape(line, ProgressShape(IterationMessage(r)))) << line;
    }
    const std::string& outputLine = lines[lines.size() - 2];
    EXPECT_TRUE(test::MatchesShape(outputLine, ProgressShape("計算結果をpi.datに出力しました。")))
        << outputLine;
    EXPECT_TRUE(test::MatchesShape(lines.back(), ProgressShape(kVerified))) << lines.back();
    // Times only grow from line to line.
    for (size_t k = 4; k < lines.size(); ++k)
        EXPECT_LE(ShownSeconds(lines[k - 1]), ShownSeconds(lines[k])) << lines[k];

    // The convergence figures: the same first 11 for every setting, then
    // about doubling; the last one passes half the working length.
    ASSERT_EQ(convergence.size(), static_cast<size_t>(iterations));
    EXPECT_EQ(std::vector<int>(convergence.begin(), convergence.begin() + 11), kFirstConvergences);
    for (size_t k = 11; k < convergence.size(); ++k) {
        EXPECT_GE(convergence[k], 2 * convergence[k - 1] - 2) << k;
        EXPECT_LE(convergence[k], 2 * convergence[k - 1] + 2) << k;
    }
    EXPECT_GT(2 * convergence.back(), digits / 4 + 2);
    EXPECT_LE(2 * convergence[convergence.size() - 2], digits / 4 + 2);

    // pi.dat from the true digits of pi; no temporary or lock file left.
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(TruePiDigits(digits)))
        << "pi.dat differs from the digits of pi";
    EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "kiroku.json", "pi.dat", "pi.log"}));

    // The elapsed time of the output line is the one logged and recorded.
    const int elapsed = ShownSeconds(outputLine);
    BestTimeTable expectedTable = Unset();
    expectedTable[static_cast<size_t>(c.setting)] = elapsed;
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), RecordFile(expectedTable));

    char head[128];
    std::snprintf(head, sizeof head, "%8d桁を%2d時間 %02d分 %02d秒で計算しました。日時 ", digits,
                  elapsed / 3600, elapsed % 3600 / 60, elapsed % 60);
    std::optional<std::string> headSjis = detail::Utf8ToCp932(head);
    ASSERT_TRUE(headSjis);
    const std::string log = ReadFileBytes("pi.log");
    ASSERT_EQ(log.size(), olderLog.size() + headSjis->size() + 24 + 2) << log;
    EXPECT_EQ(log.substr(0, olderLog.size()), olderLog);
    EXPECT_EQ(log.substr(olderLog.size(), headSjis->size()), *headSjis);
    const std::string date = log.substr(olderLog.size() + headSjis->size());
    EXPECT_TRUE(test::MatchesShape(date, "@@@ @@@ ## ##:##:## ####\r\n")) << date;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, WholeRunTest,
    ::testing::Values(WholeRunCase{0, "円周率を16384桁まで計算します。11回のル－プとなります。",
                                   "物理メモリ=8193MB 空きメモリ=3072MB 使用メモリ=165kB"},
                      WholeRunCase{1, "円周率を32768桁まで計算します。12回のル－プとなります。",
                                   "物理メモリ=8193MB 空きメモリ=3072MB 使用メモリ=329kB"},
                      WholeRunCase{2, "円周率を65536桁まで計算します。13回のル－プとなります。",
                                   "物理メモリ=8193MB 空きメモリ=3072MB 使用メモリ=657kB"},
                      WholeRunCase{3, "円周率を131072桁まで計算します。14回のル－プとなります。",
                                   "物理メモリ=8193MB 空きメモリ=3072MB 使用メモリ=1313kB"},
                      WholeRunCase{4, "円周率を262144桁まで計算します。15回のル－プとなります。",
                                   "物理メモリ=8193MB 空きメモリ=3072MB 使用メモリ=2625kB"},
                      WholeRunCase{5, "円周率を524288桁まで計算します。16回のル－プとなります。",
                                   "物理メモリ=8193MB 空きメモリ=3072MB 使用メモリ=5249kB"},
                      WholeRunCase{6, "円周率を1048576桁まで計算します。17回のル－プとなります。",
                                   "物理メモリ=8193MB 空きメモリ=3072MB 使用メモリ=11MB"}),
    [](const ::testing::TestParamInfo<WholeRunCase>& param) {
        return "Setting" + std::to_string(param.param.setting);
    });

// Files of an earlier run, which a run that ends early leaves as they were.
struct EarlierFiles {
    EarlierFiles() {
        WriteFileBytes("pi.dat", piDat);
        WriteFileBytes("pi.log", log);
        WriteFileBytes("kiroku.dat", records);
    }
    void ExpectUnchanged() const {
        EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "pi.dat", "pi.log"}));
        EXPECT_EQ(ReadFileBytes("pi.dat"), piDat);
        EXPECT_EQ(ReadFileBytes("pi.log"), log);
        EXPECT_EQ(ReadFileBytes("kiroku.dat"), records);
    }
    const std::string piDat = "3.\r\n\r\n1415926535 8979323846\r\n";
    const std::string log =
        "   16384桁を 0時間 00分 09秒で計算しました。日時 Tue Dec 14 09:05:03 1999\r\n";
    const std::string records =
        "900\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n"
        "999999\r\n-1\r\n-1\r\n-1\r\n-1\r\n12345678\r\n";
};

TEST(ComputePiSettingTest, OutsideZeroToSeventeenOnlyWarns) {
    for (int index : {-1, 18, -2, 100, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(index);
        ScopedWorkDir dir;
        RecordingSink sink;
        bool asked = false;
        ComputePi({.setting = index,
                   .memory =
                       [&] {
                           asked = true;
                           return FixedMemory();
                       }},
                  sink);
        EXPECT_EQ(sink.events, (std::vector<Event>{{Event::kWarn, kSettingWarning}}));
        EXPECT_FALSE(asked) << "memory queried for a refused setting";
        // The records are loaded first, so a missing kiroku.dat exists afterwards.
        EXPECT_EQ(Listing(), std::set<std::string>{"kiroku.dat"});
        EXPECT_EQ(ReadFileBytes("kiroku.dat"), test::AllUnsetRecordFile());
    }
}

TEST(ComputePiSettingTest, OutsideZeroToSeventeenKeepsEarlierFiles) {
    ScopedWorkDir dir;
    EarlierFiles earlier;
    RecordingSink sink;
    ComputePi({.setting = -1, .memory = FixedMemory}, sink);
    EXPECT_EQ(sink.events, (std::vector<Event>{{Event::kWarn, kSettingWarning}}));
    earlier.ExpectUnchanged();
}

// The run is refused unless the memory available plus 20 MiB exceeds what
// the run really takes (SettingMemoryNeeded), not merely the estimate that
// the header shows: at setting 12 a run with 700 MiB free passed the
// estimate's check and could be ended by the kernel halfway through.
TEST(ComputePiMemoryTest, RefusedAtWhatTheRunTakesLessTwentyMebibytes) {
    struct Case {
        int setting;
        uint64_t available;
    };
    const Case cases[] = {
        {7, static_cast<uint64_t>(SettingMemoryNeeded(7)) - 20 * kMiB},   {7, 1 * kMiB},    {7, 0},
        {12, static_cast<uint64_t>(SettingMemoryNeeded(12)) - 20 * kMiB}, {12, 500 * kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.setting << ", " << c.available);
        ScopedWorkDir dir;
        EarlierFiles earlier;
        RecordingSink sink;
        ComputePi({.setting = c.setting, .memory = MemoryWithAvailable(c.available)}, sink);
        EXPECT_EQ(sink.events, (std::vector<Event>{{Event::kWarn, kMemoryWarning}}));
        earlier.ExpectUnchanged();
    }
}

// The smallest setting that holds a digit count, at both ends of every
// setting; nothing beyond the longest.
TEST(SettingForDigitsTest, SmallestSettingThatHoldsTheCount) {
    EXPECT_EQ(SettingForDigits(0), -1);
    EXPECT_EQ(SettingForDigits(-1), -1);
    EXPECT_EQ(SettingForDigits(1), 0);
    for (int index = 0; index < kSettingCount; ++index) {
        SCOPED_TRACE(index);
        const int64_t digits = SettingDecimalDigits(index);
        EXPECT_EQ(SettingForDigits(digits), index);
        if (index > 0) {
            EXPECT_EQ(SettingForDigits(digits / 2 + 1), index);
        }
        EXPECT_EQ(SettingForDigits(digits + 1), index + 1 < kSettingCount ? index + 1 : -1);
    }
    EXPECT_EQ(SettingDecimalDigits(kSettingCount - 1), int64_t{2147483648});
    EXPECT_EQ(SettingForDigits(int64_t{1} << 32), -1);
    EXPECT_EQ(SettingForDigits(INT64_MAX), -1);
}

// The counts of the longest setting that an int cannot hold, made without
// its memory: 2^31 digits, their text of 4 (2^29 + 2) + 32 bytes, and the
// header line that announces them.
TEST(SettingSizesTest, LongestSettingCountsBeyondAnInt) {
    EXPECT_EQ(SettingRadixDigits(17), 1 << 29);
    EXPECT_EQ(SettingDecimalDigits(17), int64_t{1} << 31);
    EXPECT_EQ(detail::ResultTextBytes(SettingRadixDigits(17)), size_t{2147483688});
    EXPECT_GT(SettingMemoryNeeded(17), SettingMemoryNeeded(16));
    EXPECT_GT(SettingMemoryNeeded(17), static_cast<int64_t>(detail::ResultTextBytes(1 << 29)));
    struct Case {
        int setting;
        const char* line;
    };
    for (const Case& c : {
             Case{0, "円周率を16384桁まで計算します。11回のル－プとなります。"},
             Case{16, "円周率を1073741824桁まで計算します。27回のル－プとなります。"},
             Case{17, "円周率を2147483648桁まで計算します。28回のル－プとなります。"},
         }) {
        EXPECT_EQ(detail::HeaderLine(c.setting), c.line);
    }
}

// The memory line of settings 0..12 shows the original estimate, that of
// 13..17 the real total of the run (a 41-byte-per-digit estimate of setting
// 16 would be gigabytes short).
TEST(ComputePiMemoryTest, LineShowsTheEstimateUpToTwelveThenTheRealTotal) {
    for (int index = 0; index < kSettingCount; ++index) {
        SCOPED_TRACE(index);
        const int64_t expected = index < 13 ? 41 * (int64_t{1} << (12 + index)) + 41 * 2 + 466
                                            : SettingMemoryNeeded(index);
        EXPECT_EQ(SettingMemoryShown(index), expected);
    }
    // Setting 16's six numbers of 2^28 + 6 16-bit words and its text of 2^30
    // digits alone take 16 bytes a radix digit, far more than 32 bits count:
    // the total must not wrap.
    EXPECT_GT(SettingMemoryNeeded(16), 16 * (int64_t{1} << 28));
    const MemoryStatus status{24 * 1024 * kMiB, 20 * 1024 * kMiB};
    const int64_t needed = SettingMemoryNeeded(16);
    EXPECT_EQ(detail::MemoryLine(status, SettingMemoryShown(16)),
              "物理メモリ=24577MB 空きメモリ=20481MB 使用メモリ=" +
                  std::to_string((needed / 1024 + 1) / 1024 + 1) + "MB");
}

// A run that is let in stops at its first iteration through the hook, so the
// test does not compute the whole setting. The memory line still shows the
// estimate.
TEST(ComputePiMemoryTest, AcceptedOneByteAbove) {
    struct Case {
        uint64_t available;
        std::string memoryLine;
    };
    const uint64_t lowest = static_cast<uint64_t>(SettingMemoryNeeded(7)) - 20 * kMiB + 1;
    const Case cases[] = {
        {lowest, "物理メモリ=16385MB 空きメモリ=" + std::to_string(lowest / kMiB + 1) +
                     "MB 使用メモリ=21MB"},
        // No sum may wrap around.
        {UINT64_MAX, "物理メモリ=16385MB 空きメモリ=17592186044416MB 使用メモリ=21MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available);
        ScopedWorkDir dir;
        RecordingSink sink;
        ComputeHooks stop;
        stop.afterIteration = [](int, int len, BigWord*, BigWord* tSum) {
            BigZero(len, 10000, tSum);
        };
        ComputePi({.setting = 7, .hooks = stop, .memory = MemoryWithAvailable(c.available)}, sink);
        ASSERT_EQ(sink.events.size(), 6u);
        EXPECT_EQ(sink.events[0].kind, Event::kReset);
        EXPECT_EQ(sink.events[1].text, "円周率を2097152桁まで計算します。18回のル－プとなります。");
        EXPECT_EQ(sink.events[2].text, c.memoryLine);
        EXPECT_EQ(sink.events[5], (Event{Event::kWarn, kConvergenceWarning}));
    }
}

// The figure the check uses covers what a run really touches: the peak
// resident memory that a run of setting 6 adds to a process of its own stays
// within it. The run is measured in a fresh process (wexal-peak-run), not in
// a child of this one, whose heap and its huge-page advice are whatever the
// tests before left.
TEST(ComputePiMemoryTest, NeededFigureCoversThePeakOfARun) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "not measured under AddressSanitizer, whose shadow memory and redzones "
                    "count in the peak";
#endif
    const int setting = 6;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    test::ChildProcess run = test::ForkChild([&] {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        const std::string settingText = std::to_string(setting);
        ::execl(WEXAL_PEAK_RUN_PATH, WEXAL_PEAK_RUN_PATH, settingText.c_str(),
                static_cast<char*>(nullptr));
        return 127;
    });
    ::close(pipeFds[1]);
    std::string said;
    char buffer[64];
    ssize_t got = 0;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, static_cast<size_t>(got));
    ::close(pipeFds[0]);
    EXPECT_EQ(run.Wait(), 0);
    ASSERT_FALSE(said.empty());
    const long long added = std::stoll(said);
    ASSERT_GT(added, 0) << "the peak could not be measured";
    EXPECT_LE(added, SettingMemoryNeeded(setting));
}

// The figure the memory check uses and the header of settings 13 to 16
// shows is what the run allocates: its buffers, counted as they are
// allocated, and the text of the result, with one chunk of pi.dat. With
// nothing available, a run takes its buffers (untouched, so only address
// space) and is then refused, before it computes; the settings that need
// less than the 20 MiB allowance run whole and take their text too.
TEST(ComputePiMemoryTest, NeededFigureIsWhatTheRunAllocates) {
    constexpr int64_t kChunk = (int64_t{1} << 20) + 64;
#ifdef WEXAL_SANITIZED
    // The sanitizer's shadow of the longer settings' buffers is memory.
    constexpr int kLast = 13;
#else
    constexpr int kLast = kSettingCount - 1;
#endif
    for (int index = 0; index <= kLast; ++index) {
        SCOPED_TRACE(index);
        ScopedWorkDir dir;
        std::vector<std::string> names;
        int64_t buffers = 0;
        int64_t text = 0;
        int64_t table = 0;
        ComputeHooks hooks;
        hooks.allocated = [&](const std::string& name, size_t bytes) {
            names.push_back(name);
            (name == "text" ? text : buffers) += static_cast<int64_t>(bytes);
            if (name == "fftTable") table = static_cast<int64_t>(bytes);
        };
        RecordingSink sink;
        ComputePi({.setting = index, .hooks = hooks, .memory = MemoryWithAvailable(0)}, sink);
        std::vector<std::string> expected = {"fftIndex",  "fftTable",  "aSq",      "bSq",
                                             "tSum",      "delta",     "spare",    "scratch",
                                             "fftArray1", "fftArray2", "fftArray3"};
        const bool runs = SettingMemoryNeeded(index) < 20 * int64_t{kMiB};
        if (runs) expected.push_back("text");
        if (names.size() < expected.size() && sink.events.back().text == kMemoryWarning) {
            std::printf("setting %d: a buffer could not be allocated here, not counted\n", index);
            continue;
        }
        ASSERT_EQ(names, expected);
        const int nfft = SettingRadixDigits(index);
        if (runs) {
            EXPECT_EQ(sink.events.back(), (Event{Event::kNotify, kFinished}));
            EXPECT_EQ(text, static_cast<int64_t>(detail::ResultTextBytes(nfft)));
        } else {
            EXPECT_EQ(sink.events, (std::vector<Event>{{Event::kWarn, kMemoryWarning}}));
        }
        EXPECT_EQ(buffers, detail::RunBuffers::Bytes(nfft));
        EXPECT_EQ(buffers + static_cast<int64_t>(detail::ResultTextBytes(nfft)) + kChunk,
                  SettingMemoryNeeded(index));
        // The transform tables are short at every setting: at most 4.1 MiB.
        EXPECT_EQ(table, int64_t{8} * FftTables::TableItch(nfft));
        EXPECT_LE(table, static_cast<int64_t>(41 * kMiB / 10));
    }
}

// Setting 0 needs less than the allowance: it runs with no memory free at all.
TEST(ComputePiMemoryTest, SettingZeroRunsWithNothingAvailable) {
    ScopedWorkDir dir;
    RecordingSink sink;
    ComputePi({.setting = 0, .memory = MemoryWithAvailable(0)}, sink);
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(sink.Lines().at(1), "物理メモリ=16385MB 空きメモリ=1MB 使用メモリ=165kB");
    EXPECT_EQ(sink.events.back(), (Event{Event::kNotify, kFinished}));
}

const std::vector<std::string> kBuffers = {"fftIndex",  "fftTable",  "aSq",      "bSq",
                                           "tSum",      "delta",     "spare",    "scratch",
                                           "fftArray1", "fftArray2", "fftArray3"};

TEST(ComputePiAllocationTest, BuffersInOrderThenTheTextBuffer) {
    ScopedWorkDir dir;
    std::vector<std::string> asked;
    ComputeHooks hooks;
    hooks.refuseAllocation = [&](const std::string& name) {
        asked.push_back(name);
        return false;
    };
    RecordingSink sink;
    ComputePi({.setting = 0, .hooks = hooks, .memory = FixedMemory}, sink);
    std::vector<std::string> expected = kBuffers;
    expected.push_back("text");
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(sink.events.back(), (Event{Event::kNotify, kFinished}));
}

TEST(ComputePiAllocationTest, AFailedBufferOnlyWarns) {
    for (const std::string& refused : kBuffers) {
        SCOPED_TRACE(refused);
        ScopedWorkDir dir;
        EarlierFiles earlier;
        std::vector<std::string> asked;
        ComputeHooks hooks;
        hooks.refuseAllocation = [&](const std::string& name) {
            asked.push_back(name);
            return name == refused;
        };
        bool memoryAsked = false;
        RecordingSink sink;
        ComputePi({.setting = 0,
                   .hooks = hooks,
                   .memory =
                       [&] {
                           memoryAsked = true;
                           return FixedMemory();
                       }},
                  sink);
        EXPECT_EQ(sink.events, (std::vector<Event>{{Event::kWarn, kMemoryWarning}}));
        EXPECT_EQ(asked.back(), refused) << "allocation went on after a failure";
        EXPECT_FALSE(memoryAsked);
        earlier.ExpectUnchanged();
    }
}

// The text buffer comes after the computation: its progress lines stay, and
// nothing is written.
TEST(ComputePiAllocationTest, AFailedTextBufferWritesNothing) {
    ScopedWorkDir dir;
    EarlierFiles earlier;
    ComputeHooks hooks;
    hooks.refuseAllocation = [](const std::string& name) { return name == "text"; };
    RecordingSink sink;
    ComputePi({.setting = 0, .hooks = hooks, .memory = FixedMemory}, sink);
    ASSERT_EQ(sink.events.size(), 1u + 3 + 1 + 11 + 1);
    EXPECT_EQ(sink.events.back(), (Event{Event::kWarn, kMemoryWarning}));
    EXPECT_TRUE(test::MatchesShape(sink.Lines().back(), ProgressShape(IterationMessage(11))));
    earlier.ExpectUnchanged();
}

struct FaultCase {
    const char* name;
    // Disturbs iteration `iteration`'s delta or tSum.
    std::function<void(int iteration, int len, BigWord* delta, BigWord* tSum)> fault;
    // Iteration lines shown before the warning; -1 when the run succeeds.
    int linesBefore;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class ComputePiConvergenceTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ComputePiConvergenceTest, WarnsAndWritesNothing) {
    const FaultCase& c = GetParam();
    ScopedWorkDir dir;
    EarlierFiles earlier;
    ComputeHooks hooks;
    hooks.afterIteration = c.fault;
    RecordingSink sink;
    ComputePi({.setting = 0, .hooks = hooks, .memory = FixedMemory}, sink);
    if (c.linesBefore < 0) {
        EXPECT_EQ(sink.events.back(), (Event{Event::kNotify, kFinished}));
        EXPECT_EQ(sink.Lines().size(), 3u + 1 + 11 + 2);
        return;
    }
    ASSERT_EQ(sink.events.size(), 1u + 3 + 1 + static_cast<size_t>(c.linesBefore) + 1);
    EXPECT_EQ(sink.events.back(), (Event{Event::kWarn, kConvergenceWarning}));
    const std::vector<std::string> lines = sink.Lines();
    for (int r = 1; r <= c.linesBefore; ++r) {
        EXPECT_TRUE(test::MatchesShape(lines[static_cast<size_t>(3 + r)],
                                       ProgressShape(IterationMessage(r))));
    }
    earlier.ExpectUnchanged();
}

// Sets delta's exponent so that iteration `at` shows `figure`.
FaultCase ConvergenceAt(const char* name, int at, int figure, int linesBefore) {
    return {name,
            [at, figure](int iteration, int, BigWord* delta, BigWord*) {
                if (iteration == at) SetBigExponent(delta, -figure);
            },
            linesBefore};
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ComputePiConvergenceTest,
    ::testing::Values(
        FaultCase{"delta zero at iteration 3",
                  [](int iteration, int len, BigWord* delta, BigWord*) {
                      if (iteration == 3) BigZero(len, 10000, delta);
                  },
                  2},
        FaultCase{"tSum zero at iteration 5",
                  [](int iteration, int len, BigWord*, BigWord* tSum) {
                      if (iteration == 5) BigZero(len, 10000, tSum);
                  },
                  4},
        FaultCase{"tSum zero at iteration 1",
                  [](int iteration, int len, BigWord*, BigWord* tSum) {
                      if (iteration == 1) BigZero(len, 10000, tSum);
                  },
                  0},
        ConvergenceAt("figure below the previous one", 6, 42, 5),
        ConvergenceAt("figure below 1 at the first iteration", 1, 0, 0),
        ConvergenceAt("figure equal to the previous one goes on", 6, 43, -1),
        ConvergenceAt("figure 1 at the first iteration goes on", 1, 1, -1),
        // The figure never grows, so the iterations never end by
        // themselves: the twelfth iteration of setting 0 is the limit.
        FaultCase{"no progress",
                  [](int, int, BigWord* delta, BigWord*) { SetBigExponent(delta, -1); }, 11}),
    [](const ::testing::TestParamInfo<FaultCase>& param) {
        std::string name;
        for (const char* p = param.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// A time is entered only when it beats the recorded one.
TEST(ComputePiRecordTest, EntersOnlyABetterTime) {
    for (int32_t recorded : {0, 35999999, -1}) {
        SCOPED_TRACE(recorded);
        ScopedWorkDir dir;
        BestTimeTable before = Unset();
        before[0] = recorded;
        before[5] = 77;
        WriteFileBytes("kiroku.dat", RecordFile(before));
        RecordingSink sink;
        ComputePi({.setting = 0, .memory = FixedMemory}, sink);
        ASSERT_EQ(sink.events.back(), (Event{Event::kNotify, kFinished}));
        BestTimeTable after = before;
        const int elapsed = ShownSeconds(sink.Lines().at(15));
        if (recorded == -1 || recorded > elapsed) after[0] = elapsed;
        EXPECT_EQ(ReadFileBytes("kiroku.dat"), RecordFile(after));
    }
}

// Two runs: two log lines, the older first, and pi.dat of the second run.
TEST(ComputePiRecordTest, TwoRunsAppendTwoLogLines) {
    ScopedWorkDir dir;
    RecordingSink first, second;
    ComputePi({.setting = 1, .memory = FixedMemory}, first);
    ComputePi({.setting = 0, .memory = FixedMemory}, second);
    ASSERT_EQ(first.events.back(), (Event{Event::kNotify, kFinished}));
    ASSERT_EQ(second.events.back(), (Event{Event::kNotify, kFinished}));
    const std::string log = ReadFileBytes("pi.log");
    ASSERT_EQ(log.size(), 2 * log.find("\r\n") + 4) << log;
    EXPECT_EQ(log.substr(0, 8), "   32768");
    EXPECT_EQ(log.substr(log.size() / 2, 8), "   16384");
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(TruePiDigits(16384)));
}

// The shapes that the tests above match the progress lines with.
TEST(MatchesShapeTest, PlaceholdersAndLiterals) {
    struct Case {
        const char* text;
        const char* shape;
        bool matches;
    };
    const Case cases[] = {
        {"   0時間 01分 48秒  初期値", "~~~#時間 ##分 ##秒  初期値", true},
        {"9999時間 59分 59秒  x", "~~~#時間 ##分 ##秒  x", true},
        {"   0時間 1分 48秒  x", "~~~#時間 ##分 ##秒  x", false},
        {"    時間 01分 48秒  x", "~~~#時間 ##分 ##秒  x", false},
        {"   0時間 01分 48秒  x ", "~~~#時間 ##分 ##秒  x", false},
        {"   0時間 01分 48秒  ", "~~~#時間 ##分 ##秒  x", false},
        {"Tue Dec 14 09:05:03 1999\r\n", "@@@ @@@ ## ##:##:## ####\r\n", true},
        {"Tue Dec 14 09:05:03 1999\n", "@@@ @@@ ## ##:##:## ####\r\n", false},
        {"=8193MB", "=+MB", true},
        {"=MB", "=+MB", false},
        {"=81a3MB", "=+MB", false},
        {"wexal-cli: bad; try --help\n", "wexal-cli: *--help*\n", true},
        {"wexal-cli: bad\n", "wexal-cli: *--help*\n", false},
        {"", "", true},
        {"", "*", true},
        {"a", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::MatchesShape(c.text, c.shape), c.matches) << c.text << " / " << c.shape;
}

TEST(FixLastDigitsTest, TrueDigitsOfPiAtTheLastEightPlaces) {
    for (int i = 0; i <= 6; ++i) {
        SCOPED_TRACE(i);
        const int d = 1 << (12 + i);
        const int len = d + 2;
        std::vector<BigWord> x(static_cast<size_t>(BigWords(len)), 7777);
        FixLastDigits(len, i, x.data());
        // Words len + 1 and len + 2 are digits d - 1 and d; nothing else changes.
        const int first = kFirstDigitWord + d - 1;
        for (int k = 0; k < BigWords(len); ++k) {
            if (k == first || k == first + 1) continue;
            ASSERT_EQ(x[static_cast<size_t>(k)], 7777) << k;
        }
        char fixed[16];
        std::snprintf(fixed, sizeof fixed, "%04d%04d", x[static_cast<size_t>(first)],
                      x[static_cast<size_t>(first + 1)]);
        EXPECT_EQ(TruePiDigits(4 * d).substr(static_cast<size_t>(4 * d - 8)), fixed);
    }
}

}  // namespace
}  // namespace wexal
