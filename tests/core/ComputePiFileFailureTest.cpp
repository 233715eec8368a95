// Whole runs whose result files cannot be written: the run warns with the
// name of the file instead of reporting success, leaves the earlier pi.dat
// as it was, leaves no temporary file behind, and enters no record for a
// result that was not written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreFiles.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/core/TroubleDir.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using test::Listing;
using test::ReadFileBytes;
using test::RecordingSink;
using test::ScopedWorkDir;
using test::Trouble;
using test::TroubleDir;
using test::WriteFileBytes;

MemoryStatus FixedMemory() {
    return {uint64_t{8} << 30, uint64_t{4} << 30};
}

// Files of an earlier run of setting 0 that took 9 seconds.
struct EarlierFiles {
    EarlierFiles() {
        WriteFileBytes("pi.dat", piDat);
        WriteFileBytes("pi.log", log);
        WriteFileBytes("kiroku.dat", records);
    }
    const std::string piDat = "3.\r\n\r\n1415926535 8979323846 2643383279\r\n";
    const std::string log = "   16384\x8c\x85\x82\xf0 0\x8e\x9e\x8a\xd4 00\x95\xaa 09\x95\x62\r\n";
    const std::string records =
        "9\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n";

    // The three files are byte for byte as they were written.
    void ExpectKept() const {
        EXPECT_EQ(ReadFileBytes("pi.dat"), piDat);
        EXPECT_EQ(ReadFileBytes("pi.log"), log);
        EXPECT_EQ(ReadFileBytes("kiroku.dat"), records);
    }
};

constexpr const char* kOutputLine = "~~~#時間 ##分 ##秒  計算結果をpi.datに出力しました。";
constexpr const char* kVerifiedLine = "~~~#時間 ##分 ##秒  計算結果が正しいことを確認しました。";
constexpr const char* kLastIterationLine = "~~~#時間 ##分 ##秒  11回目のル－プを終了しました。";

// A directory that cannot be written is found before the computation: the
// warning, with the system's reason, is all the run shows.
TEST(ComputePiFileFailureTest, ReadOnlyDirectoryWarnsAtOnce) {
    ScopedWorkDir dir;
    TroubleDir fs;
    if (std::string reason = fs.Enter(Trouble::kReadOnly); !reason.empty()) GTEST_SKIP() << reason;
    EarlierFiles earlier;
    ASSERT_EQ(fs.Apply(Trouble::kReadOnly, 0), "");

    RecordingSink sink;
    ComputePi({.setting = 0, .memory = FixedMemory}, sink);
    const std::string reason = fs.Mounted() ? "Read-only file system" : "Permission denied";
    EXPECT_EQ(sink.events,
              (std::vector<test::Event>{
                  {test::Event::kWarn, "pi.datに書き込めませんでした。 (" + reason + ")"}}));
    EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "pi.dat", "pi.log"}));
    earlier.ExpectKept();
}

// pi.dat of setting 0 takes 18,225 bytes, five pages. With four pages free
// the early check passes (an empty file needs no page) and pi.dat does not fit.
TEST(ComputePiFileFailureTest, FullDiskWarnsAboutPiDat) {
    ScopedWorkDir dir;
    TroubleDir fs;
    if (std::string reason = fs.Enter(Trouble::kFull); !reason.empty()) GTEST_SKIP() << reason;
    EarlierFiles earlier;
    ASSERT_EQ(fs.Apply(Trouble::kFull, 4 * 4096), "");

    RecordingSink sink;
    ComputePi({.setting = 0, .memory = FixedMemory}, sink);
    EXPECT_EQ(
        sink.Messages(),
        std::vector<std::string>{"Warn: pi.datに書き込めませんでした。 (No space left on device)"});
    ASSERT_EQ(sink.Lines().size(), 3u + 1 + 11);
    EXPECT_TRUE(test::MatchesShape(sink.Lines().back(), kLastIterationLine)) << sink.Lines().back();
    EXPECT_EQ(Listing(), (std::set<std::string>{"filler", "kiroku.dat", "pi.dat", "pi.log"}));
    earlier.ExpectKept();
}

// Puts an empty directory in the place of the file name.
void PutDirectoryInPlaceOf(const char* name) {
    std::filesystem::remove(name);
    std::filesystem::create_directory(name);
}

// What one of the three files holds after the run.
enum class After {
    kEarlier,           // the earlier run's bytes
    kEmptyDirectory,    // the empty directory put in its place, still empty
    kDirectoryAndFile,  // the directory put in its place with its file kept, as it was
    kUnset,             // kiroku.dat: the 13 unset entries it was given
    kNew,               // pi.dat: the correct result; pi.log: the earlier line and
                        // one line more; kiroku.dat: the unset entries but the run's time
};

// A run whose file phase meets a file it cannot write or read: what is
// done to the directory of the earlier run before the run (prepare) and
// just before its files are replaced (beforeCommit), the one warning it
// gives, the progress lines it shows before it, and each file afterwards.
struct FileFailureCase {
    const char* name;
    void (*prepare)();
    void (*beforeCommit)();
    const char* warning;
    size_t lines;
    After piDat;
    After piLog;
    After kirokuDat;
};

void PrintTo(const FileFailureCase& c, std::ostream* os) {
    *os << c.name;
}

// The progress lines of setting 0 up to the end of its loops, and with the
// result written and verified.
constexpr size_t kLoopLines = 3 + 1 + 11;
constexpr size_t kAllLines = kLoopLines + 2;

void SetAllUnset() {
    WriteFileBytes("kiroku.dat", test::AllUnsetRecordFile());
}

const FileFailureCase kFileFailureCases[] = {
    // A pi.dat that its user made read-only is not replaced, and the run
    // says so before it computes.
    {"WriteProtectedPiDatWarnsAtOnce", [] { ASSERT_EQ(::chmod("pi.dat", 0444), 0); }, nullptr,
     "pi.datに書き込めませんでした。 (Permission denied)", 0, After::kEarlier, After::kEarlier,
     After::kEarlier},
    // A directory in the place of pi.dat cannot be replaced by a file.
    {"DirectoryInThePlaceOfPiDat",
     [] {
         PutDirectoryInPlaceOf("pi.dat");
         WriteFileBytes("pi.dat/kept", "kept");
     },
     nullptr, "pi.datに書き込めませんでした。 (Is a directory)", kLoopLines,
     After::kDirectoryAndFile, After::kEarlier, After::kEarlier},
    // pi.dat is written when only its log line fails: the run warns about
    // the log, and the computing time still counts as a record. The
    // directory takes the place of pi.log during the file phase, after the
    // check before the computation.
    {"DirectoryInThePlaceOfPiLog", SetAllUnset, [] { PutDirectoryInPlaceOf("pi.log"); },
     "pi.logに書き込めませんでした。 (Is a directory)", kAllLines, After::kNew,
     After::kEmptyDirectory, After::kNew},
    // A record file that cannot be read: the result files are written, and
    // the run warns that the records could not be read instead of
    // announcing success.
    {"DirectoryInThePlaceOfKirokuDat", [] { PutDirectoryInPlaceOf("kiroku.dat"); }, nullptr,
     "kiroku.datを読み込めませんでした。", kAllLines, After::kNew, After::kNew,
     After::kEmptyDirectory},
    // A new best time that cannot be saved (the record file was made
    // read-only during the run): the result files are written, and the run
    // warns about the record file, with the reason, instead of announcing
    // success.
    {"NewBestTimeThatCannotBeSaved", SetAllUnset, [] { ASSERT_EQ(::chmod("kiroku.dat", 0444), 0); },
     "kiroku.datに書き込めませんでした。 (Permission denied)", kAllLines, After::kNew, After::kNew,
     After::kUnset},
};

class RunFileFailureTest : public ::testing::TestWithParam<FileFailureCase> {};

TEST_P(RunFileFailureTest, WarnsAndLeavesEachFileAsExpected) {
    const FileFailureCase& c = GetParam();
    ScopedWorkDir dir;
    EarlierFiles earlier;
    ASSERT_NO_FATAL_FAILURE(c.prepare());

    RecordingSink sink;
    ComputeRequest request;
    request.setting = 0;
    request.memory = FixedMemory;
    if (c.beforeCommit) request.hooks.beforeCommit = c.beforeCommit;
    ComputePi(request, sink);
    EXPECT_EQ(sink.Messages(), std::vector<std::string>{std::string("Warn: ") + c.warning});
    // A run that warns before it computes shows nothing else.
    if (c.lines == 0) {
        EXPECT_EQ(sink.events, (std::vector<test::Event>{{test::Event::kWarn, c.warning}}));
    }
    const std::vector<std::string> lines = sink.Lines();
    ASSERT_EQ(lines.size(), c.lines);
    if (c.lines == kAllLines) {
        EXPECT_TRUE(test::MatchesShape(lines[kLoopLines], kOutputLine)) << lines[kLoopLines];
        EXPECT_TRUE(test::MatchesShape(lines.back(), kVerifiedLine)) << lines.back();
    }

    // A file of the earlier run, or the directory put in its place, as it was.
    auto expectKept = [&](const char* name, const std::string& bytes, After after) {
        if (after == After::kEarlier) {
            EXPECT_EQ(ReadFileBytes(name), bytes) << name;
            return;
        }
        ASSERT_TRUE(std::filesystem::is_directory(name)) << name;
        std::set<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(name))
            entries.insert(entry.path().filename().string());
        if (after == After::kEmptyDirectory) {
            EXPECT_TRUE(entries.empty()) << name;
        } else {
            ASSERT_EQ(after, After::kDirectoryAndFile) << name;
            EXPECT_EQ(entries, std::set<std::string>{"kept"}) << name;
            EXPECT_EQ(ReadFileBytes(std::string(name) + "/kept"), "kept") << name;
        }
    };
    if (c.piDat == After::kNew) {
        EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
    } else {
        expectKept("pi.dat", earlier.piDat, c.piDat);
    }
    if (c.piLog == After::kNew) {
        const std::string log = ReadFileBytes("pi.log");
        EXPECT_GT(log.size(), earlier.log.size());
        EXPECT_EQ(log.substr(0, earlier.log.size()), earlier.log);
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
    } else {
        expectKept("pi.log", earlier.log, c.piLog);
    }
    if (c.kirokuDat == After::kNew) {
        // The whole seconds of the line that announced pi.dat.
        int h = -1, m = -1, sec = -1;
        std::sscanf(lines[kLoopLines].c_str(), "%d時間 %d分 %d秒", &h, &m, &sec);
        BestTimeTable expected;
        expected.fill(-1);
        expected[0] = h * 3600 + m * 60 + sec;
        EXPECT_EQ(test::LoadBestTimes(), expected);
    } else if (c.kirokuDat == After::kUnset) {
        EXPECT_EQ(ReadFileBytes("kiroku.dat"), test::AllUnsetRecordFile());
    } else {
        expectKept("kiroku.dat", earlier.records, c.kirokuDat);
    }

    // kiroku.json holds a time only where kiroku.dat took it.
    std::set<std::string> files = {"kiroku.dat", "pi.dat", "pi.log"};
    if (c.kirokuDat == After::kNew) files.insert("kiroku.json");
    EXPECT_EQ(Listing(), files);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunFileFailureTest, ::testing::ValuesIn(kFileFailureCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A record file that exists but cannot be read keeps its records: the run
// must not replace it with a table that knows only its own time. Root reads
// every file, so the run is made in a child process as user nobody.
TEST(ComputePiFileFailureTest, UnreadableRecordFileKeepsItsRecords) {
    ScopedWorkDir dir;
    EarlierFiles earlier;
    const uid_t nobody = 65534;
    if (::geteuid() == 0) {
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            ASSERT_EQ(::chown(entry.path().c_str(), nobody, nobody), 0);
        }
        ASSERT_EQ(::chown(".", nobody, nobody), 0);
    }
    ASSERT_EQ(::chmod("kiroku.dat", 0), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(3);
        if (::access("kiroku.dat", R_OK) == 0) ::_exit(4);  // still readable: nothing to test
        RecordingSink sink;
        ComputePi({.setting = 0, .memory = FixedMemory}, sink);
        const bool warned =
            sink.Messages() == std::vector<std::string>{"Warn: kiroku.datを読み込めませんでした。"};
        ::_exit(warned ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "this user can read a file of mode 000";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the run did not warn that kiroku.dat was unreadable";
    ::chmod("kiroku.dat", 0644);
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), earlier.records);
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
}

}  // namespace
}  // namespace wexal
