// The result and record files when the directory cannot be written: every
// operation reports the failure, the previous files stay byte for byte, and
// no temporary file is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/core.h"
#include "tests/core/CoreFiles.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/core/TroubleDir.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using test::ReadFileBytes;
using test::ScopedWorkDir;
using test::Trouble;
using test::TroubleDir;
using test::WriteFileBytes;

// 16,384 digits: the text of setting 0 as the run hands it over.
const std::string& SettingZeroText() {
    static const std::string text = "3." + test::PiDigits(16384) + "e0";
    return text;
}

std::string SampleLog(size_t size) {
    std::string log;
    while (log.size() + 40 <= size)
        log += "older line of the log, kept as it is\r\n";
    log.append(size - log.size(), '.');
    return log;
}

BestTimeTable SampleTable() {
    return {5, 10, 21, 44, 90, 185, 400, 850, 1800, 3900, 8000, 17000, 35000};
}

std::string SampleRecordFile() {
    std::string text;
    for (int32_t entry : SampleTable())
        text += std::to_string(entry) + "\r\n";
    return text;
}

struct FailureCase {
    const char* name;
    std::map<std::string, std::string> before;  // files present before the operation
    size_t leaveFree;                           // bytes left free on a full file system
    std::function<bool()> operation;            // returns the operation's report
    std::set<std::string> afterFull;            // names left on the full file system
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<FailureCase> FailureCases() {
    return {
        // pi.dat of setting 0 takes 18,225 bytes: more than 8192 left free.
        {"WriteDigitsFile",
         {{"pi.dat", "3.\r\n\r\nprevious digits\r\n"}},
         8192,
         [] { return test::WriteDigitsFile(SettingZeroText()); },
         {"pi.dat"}},
        // Near a page boundary, so that on the full file system the line is
        // written in part before the space runs out.
        {"AppendLogLine",
         {{"pi.log", SampleLog(4050)}},
         0,
         [] { return AppendLogLine(16384, 0, 0, 9, "Tue Dec 14 09:05:03 1999\n"); },
         {"pi.log"}},
        {"SaveBestTimes",
         {{"kiroku.dat", SampleRecordFile()}},
         0,
         [] {
             BestTimeTable table;
             table.fill(7);
             return SaveBestTimes(table);
         },
         {"kiroku.dat"}},
        {"RecordBestTime",
         {{"kiroku.dat", SampleRecordFile()}},
         0,
         [] {
             BestTimeTable table = test::LoadBestTimes();
             EXPECT_EQ(table, SampleTable());
             bool ok = RecordBestTime(table, 3, 1);
             EXPECT_EQ(table, SampleTable()) << "the table no longer matches the file";
             return ok;
         },
         {"kiroku.dat"}},
        {"LoadBestTimesShortFile",
         {{"kiroku.dat", "5\r\n10\r\n"}},
         0,
         [] {
             bool saved = true;
             BestTimeTable table = test::LoadBestTimes(&saved);
             BestTimeTable unset;
             unset.fill(-1);
             EXPECT_EQ(table, unset);
             return saved;
         },
         {"kiroku.dat"}},
        {"LoadBestTimesMissingFile",
         {},
         0,
         [] {
             bool saved = true;
             test::LoadBestTimes(&saved);
             return saved;
         },
         {}},
    };
}

class FileFailureTest : public ::testing::TestWithParam<std::tuple<Trouble, FailureCase>> {};

TEST_P(FileFailureTest, ReportsFailureAndKeepsThePreviousFiles) {
    const auto& [trouble, c] = GetParam();
    ScopedWorkDir work;
    TroubleDir dir;
    std::string reason = dir.Enter(trouble);
    if (!reason.empty()) GTEST_SKIP() << reason;
    for (const auto& [name, bytes] : c.before)
        WriteFileBytes(name, bytes);
    reason = dir.Apply(trouble, c.leaveFree);
    ASSERT_TRUE(reason.empty()) << reason;

    EXPECT_FALSE(c.operation());

    for (const auto& [name, bytes] : c.before) {
        EXPECT_TRUE(ReadFileBytes(name) == bytes) << name << " changed";
    }
    std::set<std::string> expected;
    if (trouble == Trouble::kReadOnly) {
        // Nothing can be created or removed.
        for (const auto& entry : c.before)
            expected.insert(entry.first);
    } else {
        expected = c.afterFull;
        expected.insert("filler");
    }
    EXPECT_EQ(test::Listing(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileFailureTest,
                         ::testing::Combine(::testing::Values(Trouble::kReadOnly, Trouble::kFull),
                                            ::testing::ValuesIn(FailureCases())),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param) == Trouble::kReadOnly
                                                    ? "ReadOnly_"
                                                    : "Full_") +
                                    std::get<1>(p.param).name;
                         });

// After the trouble, the same operations succeed on the same directory: the
// failures above came from the file system and not from the operations.
TEST(FileFailureTest, SucceedsOnceTheFileSystemHasRoom) {
    ScopedWorkDir work;
    TroubleDir dir;
    std::string reason = dir.Enter(Trouble::kFull);
    if (!reason.empty()) GTEST_SKIP() << reason;
    WriteFileBytes("pi.log", SampleLog(4050));
    ASSERT_TRUE(dir.Apply(Trouble::kFull, 0).empty());
    EXPECT_FALSE(AppendLogLine(16384, 0, 0, 9, "Tue Dec 14 09:05:03 1999\n"));
    ASSERT_EQ(::unlink("filler"), 0);
    EXPECT_TRUE(AppendLogLine(16384, 0, 0, 9, "Tue Dec 14 09:05:03 1999\n"));
    EXPECT_TRUE(test::WriteDigitsFile(SettingZeroText()));
    EXPECT_TRUE(SaveBestTimes(SampleTable()));
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), SampleRecordFile());
    EXPECT_EQ(test::Listing(), (std::set<std::string>{"kiroku.dat", "pi.dat", "pi.log"}));
}

}  // namespace
}  // namespace wexal
