// What the result and record files do with what they find in the
// directory: modes of replaced files, links planted in the place of a file,
// record files that are no regular file, and temporary files that a killed
// run left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreFiles.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/core/OtherUser.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

namespace fs = std::filesystem;
using test::Listing;
using test::ReadFileBytes;
using test::ScopedWorkDir;
using test::WriteFileBytes;

mode_t ModeOf(const char* path) {
    struct stat st {};
    return ::lstat(path, &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Sets the umask for the object's lifetime.
class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

  private:
    mode_t previous_;
};

BestTimeTable SampleTable() {
    return {5, 10, 21, 44, 90, 185, 400, 850, 1800, 3900, 8000, 17000, 35000};
}

struct ModeCase {
    const char* name;
    const char* file;              // pi.dat or kiroku.dat
    std::optional<mode_t> before;  // the mode of the file replaced; none: no file
    mode_t umask;
    bool replaced;
    mode_t after;
    bool foreign = false;  // the file replaced belongs to another user
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplacedModeTest : public ::testing::TestWithParam<ModeCase> {};

// A replaced file of the user running keeps its mode; a new one, or one
// that replaces another user's file (which that user could have left
// writable for all), gets 0666 less the umask; a file without write
// permission is not replaced.
TEST_P(ReplacedModeTest, KeepsTheModeOrRefuses) {
    const ModeCase& c = GetParam();
    if (c.foreign && !test::OtherUser()) GTEST_SKIP() << test::kNoOtherUser;
    ScopedWorkDir dir;
    ScopedUmask mask(c.umask);
    const std::string old = "old content\r\n";
    if (c.before) {
        WriteFileBytes(c.file, old);
        ASSERT_EQ(::chmod(c.file, *c.before), 0);
        if (c.foreign) {
            ASSERT_EQ(::chown(c.file, *test::OtherUser(), *test::OtherUser()), 0);
        }
    }
    const bool ok = std::string(c.file) == "pi.dat" ? test::WriteDigitsFile("3.1415e0")
                                                    : SaveBestTimes(SampleTable());
    EXPECT_EQ(ok, c.replaced);
    EXPECT_EQ(ReadFileBytes(c.file) != old, c.replaced);
    EXPECT_EQ(ModeOf(c.file), c.after) << std::oct << ModeOf(c.file);
    struct stat st {};
    ASSERT_EQ(::lstat(c.file, &st), 0);
    if (c.replaced) {
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
    EXPECT_EQ(Listing(), std::set<std::string>{c.file});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacedModeTest,
    ::testing::Values(ModeCase{"NewPiDat", "pi.dat", std::nullopt, 022, true, 0644},
                      ModeCase{"NewPiDatStrictUmask", "pi.dat", std::nullopt, 077, true, 0600},
                      ModeCase{"NewKirokuDat", "kiroku.dat", std::nullopt, 027, true, 0640},
                      ModeCase{"PrivatePiDat", "pi.dat", 0600, 022, true, 0600},
                      ModeCase{"GroupPiDat", "pi.dat", 0664, 077, true, 0664},
                      ModeCase{"PrivateKirokuDat", "kiroku.dat", 0600, 022, true, 0600},
                      ModeCase{"ReadOnlyPiDat", "pi.dat", 0444, 022, false, 0444},
                      ModeCase{"ReadOnlyKirokuDat", "kiroku.dat", 0400, 022, false, 0400},
                      ModeCase{"ForeignPiDatWritableForAll", "pi.dat", 0777, 077, true, 0600, true},
                      ModeCase{"ForeignKirokuDatWritableForAll", "kiroku.dat", 0666, 077, true,
                               0600, true}),
    [](const auto& p) { return std::string(p.param.name); });

// A link in the place of a file that a run replaces or appends to.
struct LinkCase {
    const char* name;
    const char* file;    // the name the link takes
    bool dangling;       // the link points to a missing file
    bool foreignLink;    // the link belongs to another user
    bool foreignTarget;  // the target belongs to another user
    bool followed;       // the write goes to the target
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class PlantedLinkTest : public ::testing::TestWithParam<LinkCase> {};

// pi.dat and kiroku.dat are replaced: the link goes, its target stays. pi.log
// is appended to through a link only when the link and its target belong to
// the user running; a dangling link never creates its target.
TEST_P(PlantedLinkTest, TargetOnlyWrittenWhenAllowed) {
    const LinkCase& c = GetParam();
    ScopedWorkDir dir;
    const uid_t other = 65534;
    if ((c.foreignLink || c.foreignTarget) && ::geteuid() != 0) {
        GTEST_SKIP() << "only root can give files to another user";
    }
    fs::create_directory("elsewhere");
    const std::string target = "elsewhere/victim";
    const std::string precious = "precious\n";
    if (!c.dangling) {
        WriteFileBytes(target, precious);
        if (c.foreignTarget) {
            ASSERT_EQ(::chown(target.c_str(), other, other), 0);
        }
    }
    ASSERT_EQ(::symlink(target.c_str(), c.file), 0);
    if (c.foreignLink) {
        ASSERT_EQ(::lchown(c.file, other, other), 0);
    }

    std::string name = c.file;
    bool ok = name == "pi.dat"       ? test::WriteDigitsFile("3.1415e0")
              : name == "kiroku.dat" ? SaveBestTimes(SampleTable())
                                     : AppendLogLine(16384, 0, 0, 9, "Tue Dec 14 09:05:03 1999\n");
    EXPECT_EQ(ok, name != "pi.log" || c.followed);
    if (c.followed) {
        EXPECT_TRUE(fs::is_symlink(c.file));
        EXPECT_GT(ReadFileBytes(target).size(), precious.size());
        return;
    }
    if (c.dangling) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    } else {
        EXPECT_EQ(ReadFileBytes(target), precious);
    }
    // A replaced file is now a file of its own; a refused pi.log stays a link.
    EXPECT_EQ(fs::is_symlink(c.file), name == "pi.log");
    EXPECT_EQ(Listing(), (std::set<std::string>{"elsewhere", c.file}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedLinkTest,
    ::testing::Values(LinkCase{"PiDat", "pi.dat", false, false, false, false},
                      LinkCase{"PiDatForeign", "pi.dat", false, true, true, false},
                      LinkCase{"PiDatDangling", "pi.dat", true, false, false, false},
                      LinkCase{"KirokuDat", "kiroku.dat", false, false, false, false},
                      LinkCase{"KirokuDatDangling", "kiroku.dat", true, false, false, false},
                      LinkCase{"PiLogOwn", "pi.log", false, false, false, true},
                      LinkCase{"PiLogForeignLink", "pi.log", false, true, false, false},
                      LinkCase{"PiLogForeignTarget", "pi.log", false, false, true, false},
                      LinkCase{"PiLogDangling", "pi.log", true, false, false, false}),
    [](const auto& p) { return std::string(p.param.name); });

// A record file that is no regular file, or too long for one, cannot be
// read: it is kept as it is, and the table is all -1.
struct OddRecordCase {
    const char* name;
    std::function<void()> plant;
    bool readable;
};

void PrintTo(const OddRecordCase& c, std::ostream* os) {
    *os << c.name;
}

class OddRecordFileTest : public ::testing::TestWithParam<OddRecordCase> {};

std::string Padded(size_t size) {
    std::string text;
    for (int32_t entry : SampleTable())
        text += std::to_string(entry) + "\r\n";
    text.resize(size, ' ');
    return text;
}

TEST_P(OddRecordFileTest, KeptAndReportedUnreadable) {
    const OddRecordCase& c = GetParam();
    ScopedWorkDir dir;
    c.plant();
    struct stat before {};
    ASSERT_EQ(::lstat("kiroku.dat", &before), 0);

    RecordFileLoad load = ReadRecordFile();
    EXPECT_EQ(load.readable, c.readable);
    BestTimeTable unset;
    unset.fill(-1);
    EXPECT_EQ(load.table, c.readable ? SampleTable() : unset);
    bool saved = true;
    EXPECT_EQ(test::LoadBestTimes(&saved), load.table);
    EXPECT_EQ(saved, c.readable);

    struct stat after {};
    ASSERT_EQ(::lstat("kiroku.dat", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(Listing(), std::set<std::string>{"kiroku.dat"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddRecordFileTest,
    ::testing::Values(
        OddRecordCase{"Fifo", [] { ASSERT_EQ(::mkfifo("kiroku.dat", 0644), 0); }, false},
        OddRecordCase{"Directory", [] { fs::create_directory("kiroku.dat"); }, false},
        OddRecordCase{"LinkToDevZero", [] { fs::create_symlink("/dev/zero", "kiroku.dat"); },
                      false},
        OddRecordCase{"LongerThan64KiB", [] { WriteFileBytes("kiroku.dat", Padded(65537)); },
                      false},
        OddRecordCase{"Exactly64KiB", [] { WriteFileBytes("kiroku.dat", Padded(65536)); }, true}),
    [](const auto& p) { return std::string(p.param.name); });

// A record file that is a link is read only when the link and its target
// belong to the user running. Another user could otherwise have the run
// read a private file of ours through a link planted in a shared directory
// and write its numbers into a new kiroku.dat that user can read.
struct RecordLinkCase {
    const char* name;
    bool foreignLink;    // the link belongs to another user
    bool foreignTarget;  // the file it points to belongs to another user
    bool read;
};

void PrintTo(const RecordLinkCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordFileLinkTest : public ::testing::TestWithParam<RecordLinkCase> {};

TEST_P(RecordFileLinkTest, ReadOnlyThroughTheUsersOwnLink) {
    const RecordLinkCase& c = GetParam();
    if ((c.foreignLink || c.foreignTarget) && !test::OtherUser()) {
        GTEST_SKIP() << test::kNoOtherUser;
    }
    ScopedWorkDir dir;
    fs::create_directory("elsewhere");
    std::string secret;
    for (int32_t entry : SampleTable())
        secret += std::to_string(entry) + "\r\n";
    WriteFileBytes("elsewhere/secret", secret);
    ASSERT_EQ(::chmod("elsewhere/secret", 0600), 0);
    if (c.foreignTarget) {
        ASSERT_EQ(::chown("elsewhere/secret", 65534, 65534), 0);
    }
    ASSERT_EQ(::symlink("elsewhere/secret", "kiroku.dat"), 0);
    if (c.foreignLink) {
        ASSERT_EQ(::lchown("kiroku.dat", 65534, 65534), 0);
    }

    RecordFileLoad load = ReadRecordFile();
    EXPECT_EQ(load.readable, c.read);
    EXPECT_EQ(load.linkRefused, !c.read);
    BestTimeTable unset;
    unset.fill(-1);
    EXPECT_EQ(load.table, c.read ? SampleTable() : unset);
    EXPECT_TRUE(fs::is_symlink("kiroku.dat"));
    EXPECT_EQ(ReadFileBytes("elsewhere/secret"), secret);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordFileLinkTest,
                         ::testing::Values(RecordLinkCase{"OwnLinkOwnFile", false, false, true},
                                           RecordLinkCase{"ForeignLink", true, false, false},
                                           RecordLinkCase{"OwnLinkForeignFile", false, true, false},
                                           RecordLinkCase{"ForeignLinkForeignFile", true, true,
                                                          false}),
                         [](const auto& p) { return std::string(p.param.name); });

// pi.log takes a line only when it is a regular file with no other name
// that the user may write, and not marked read-only: a hard link planted by
// another user would have the line appended to one of our files, and root
// keeps off a pi.log without write bits as it keeps off such a pi.dat. In a
// sticky directory that all may write, another user's file is left alone,
// as the kernel's protected_regular rule leaves it.
struct AppendCase {
    const char* name;
    void (*plant)();
    bool needsOtherUser;
};

void PrintTo(const AppendCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedLogTest : public ::testing::TestWithParam<AppendCase> {};

TEST_P(RefusedLogTest, NoLineAppended) {
    const AppendCase& c = GetParam();
    if (c.needsOtherUser && !test::OtherUser()) GTEST_SKIP() << test::kNoOtherUser;
    ScopedWorkDir dir;
    c.plant();
    const std::string before = ReadFileBytes("pi.log");
    EXPECT_FALSE(AppendLogLine(16384, 0, 0, 9, "Tue Dec 14 09:05:03 1999\n"));
    EXPECT_EQ(ReadFileBytes("pi.log"), before);
    if (fs::exists("victim")) {
        EXPECT_EQ(ReadFileBytes("victim"), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLogTest,
    ::testing::Values(AppendCase{"HardLinkToAnotherFile",
                                 [] {
                                     WriteFileBytes("victim", "export PATH=/usr/bin\n");
                                     ASSERT_EQ(::link("victim", "pi.log"), 0);
                                 },
                                 false},
                      AppendCase{"NoWriteBit",
                                 [] {
                                     WriteFileBytes("pi.log", "earlier line\r\n");
                                     ASSERT_EQ(::chmod("pi.log", 0444), 0);
                                 },
                                 false},
                      AppendCase{"AnotherUsersFileInStickyDirectory",
                                 [] {
                                     WriteFileBytes("pi.log", "earlier line\r\n");
                                     ASSERT_EQ(::chmod(".", 01777), 0);
                                     ASSERT_EQ(::chmod("pi.log", 0666), 0);
                                     ASSERT_EQ(::chown("pi.log", 65534, 65534), 0);
                                 },
                                 true}),
    [](const auto& p) { return std::string(p.param.name); });

// A record file with too few numbers is started over, as stored files and
// the original program expect; its old bytes are kept in kiroku.dat.bak
// first, and the load says so. An empty file has nothing to keep.
struct ShortRecordCase {
    const char* name;
    std::string bytes;
    bool kept;
};

void PrintTo(const ShortRecordCase& c, std::ostream* os) {
    *os << c.name;
}

std::string SampleText() {
    std::string text;
    for (int32_t entry : SampleTable())
        text += std::to_string(entry) + "\r\n";
    return text;
}

class ShortRecordFileTest : public ::testing::TestWithParam<ShortRecordCase> {};

TEST_P(ShortRecordFileTest, OldBytesKeptBesideTheNewFile) {
    const ShortRecordCase& c = GetParam();
    ScopedWorkDir dir;
    WriteFileBytes("kiroku.dat", c.bytes);

    RecordFileLoad load = ReadRecordFile();
    EXPECT_TRUE(load.readable);
    EXPECT_TRUE(load.saved);
    EXPECT_EQ(load.reset, c.kept);
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), test::AllUnsetRecordFile());
    if (c.kept) {
        EXPECT_TRUE(ReadFileBytes("kiroku.dat.bak") == c.bytes);
        EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "kiroku.dat.bak"}));
    } else {
        EXPECT_EQ(Listing(), std::set<std::string>{"kiroku.dat"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortRecordFileTest,
    ::testing::Values(
        ShortRecordCase{"TwelveNumbersWithoutLastLineEnd",
                        SampleText().substr(0, SampleText().rfind("\r\n", SampleText().size() - 3)),
                        true},
        ShortRecordCase{"OneNumber", "5\r\n", true}, ShortRecordCase{"Empty", "", false}),
    [](const auto& p) { return std::string(p.param.name); });

// A record file whose numbers cannot all be read (a byte order mark before
// the first, a stray NUL) is not short: it reads as unset entries, and a
// run that enters its time rewrites it. The old bytes go to kiroku.dat.bak
// first, and the run says so.
class LossyRecordFileTest : public ::testing::TestWithParam<std::string> {};

TEST_P(LossyRecordFileTest, OldBytesKeptWhenARunRewritesIt) {
    ScopedWorkDir dir;
    const std::string old = GetParam();
    WriteFileBytes("kiroku.dat", old);
    test::RecordingSink sink;
    ComputePi({.setting = 0,
               .memory =
                   [] {
                       return MemoryStatus{uint64_t{8} << 30, uint64_t{4} << 30};
                   }},
              sink);
    EXPECT_EQ(sink.Messages(), std::vector<std::string>{"Notify: 計算が終了しました。"});
    const std::vector<std::string> lines = sink.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), RecordBackupText(false)), lines.end());
    EXPECT_TRUE(ReadFileBytes("kiroku.dat.bak") == old);
    EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "kiroku.dat.bak", "kiroku.json",
                                                "pi.dat", "pi.log"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, LossyRecordFileTest,
                         ::testing::Values("\xEF\xBB\xBF" + SampleText(),
                                           "5\r\n" + std::string(1, '\0') + SampleText().substr(3)),
                         [](const auto& p) { return p.index == 0 ? "ByteOrderMark" : "StrayNul"; });

// A process id that no process has: a child that has ended and been reaped.
pid_t GonePid() {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// Temporary files of this program's naming whose process is gone are
// removed by the next run, under the lock; anything else stays.
TEST(StaleTemporaryFilesTest, NextRunRemovesOnlyThoseOfGoneProcesses) {
    ScopedWorkDir dir;
    const std::string gone = std::to_string(GonePid());
    const std::set<std::string> stale = {"pi.dat.tmp" + gone + ".0",
                                         "kiroku.dat.tmp" + gone + ".17"};
    const std::set<std::string> kept = {
        "pi.dat.tmp1.0",             // process 1 is always there
        "pi.dat.tmp" + gone + ".x",  // not of the naming
        "pi.log.tmp" + gone + ".0",  // not a file the program replaces
        "pai.dat",                   // an old program's transient file
    };
    for (const std::string& name : stale)
        WriteFileBytes(name, std::string(5000, 'p'));
    for (const std::string& name : kept)
        WriteFileBytes(name, "keep");
    fs::create_directory("kiroku.dat.tmp" + gone + ".3");  // not a regular file

    test::RecordingSink sink;
    ComputePi({.setting = 0,
               .memory =
                   [] {
                       return MemoryStatus{uint64_t{8} << 30, uint64_t{4} << 30};
                   }},
              sink);
    EXPECT_EQ(sink.Messages(), std::vector<std::string>{"Notify: 計算が終了しました。"});
    std::set<std::string> expected = kept;
    expected.insert(
        {"kiroku.dat.tmp" + gone + ".3", "kiroku.dat", "kiroku.json", "pi.dat", "pi.log"});
    EXPECT_EQ(Listing(), expected);
    for (const std::string& name : kept)
        EXPECT_EQ(ReadFileBytes(name), "keep") << name;
}

// What killed runs left (a lock file nobody holds, temporary files of gone
// processes) is removed when a compute command starts, even one that ends
// before its file phase.
TEST(StaleTemporaryFilesTest, RemovedAtTheStartOfARunThatIsRefused) {
    ScopedWorkDir dir;
    const std::string gone = std::to_string(GonePid());
    WriteFileBytes("pi.lock", gone + "\n");
    WriteFileBytes("pi.dat.tmp" + gone + ".0", std::string(5000, 'p'));
    WriteFileBytes("kiroku.dat", test::AllUnsetRecordFile());
    test::RecordingSink sink;
    ComputePi({.setting = 12, .memory = [] { return MemoryStatus{uint64_t{8} << 30, 0}; }}, sink);
    EXPECT_EQ(sink.Messages(), std::vector<std::string>{"Warn: メモリが不足です。"});
    EXPECT_EQ(Listing(), std::set<std::string>{"kiroku.dat"});
}

// A pi.log that another run made while this one computed, and that this
// run may not append to (here: one without write bits), is found under the
// lock before pi.dat is replaced: the run warns and every file stays.
TEST(LateLogTest, FoundBeforePiDatIsReplaced) {
    ScopedWorkDir dir;
    const std::string piDat = "3.\r\n\r\nan earlier result\r\n";
    WriteFileBytes("pi.dat", piDat);
    ComputeHooks hooks;
    hooks.afterIteration = [](int iteration, int, BigWord*, BigWord*) {
        if (iteration != 1) return;
        WriteFileBytes("pi.log", "another run's line\r\n");
        ::chmod("pi.log", 0444);
    };
    test::RecordingSink sink;
    ComputePi({.setting = 0,
               .hooks = hooks,
               .memory =
                   [] {
                       return MemoryStatus{uint64_t{8} << 30, uint64_t{4} << 30};
                   }},
              sink);
    EXPECT_EQ(sink.Messages(),
              std::vector<std::string>{"Warn: pi.logに書き込めませんでした。 (Permission denied)"});
    EXPECT_EQ(ReadFileBytes("pi.dat"), piDat);
    EXPECT_EQ(ReadFileBytes("pi.log"), "another run's line\r\n");
    EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "pi.dat", "pi.log"}));
}

// In a directory with the sticky bit, another user's pi.dat or kiroku.dat
// cannot be replaced and another user's pi.log is not appended to: the run
// says so, with the reason, before it computes, and the files stay.
struct StickyCase {
    const char* name;
    const char* file;
    const char* warning;
};

void PrintTo(const StickyCase& c, std::ostream* os) {
    *os << c.name;
}

class StickyDirectoryTest : public ::testing::TestWithParam<StickyCase> {};

TEST_P(StickyDirectoryTest, AnotherUsersFileRefusedBeforeComputing) {
    const StickyCase& c = GetParam();
    const std::optional<uid_t> other = test::OtherUser();
    if (!other) GTEST_SKIP() << test::kNoOtherUser;
    ScopedWorkDir dir;
    ASSERT_EQ(::chmod(".", 0755), 0);
    ASSERT_EQ(::mkdir("shared", 0755), 0);
    ASSERT_EQ(::chmod("shared", 01777), 0);
    const std::string path = std::string("shared/") + c.file;
    const std::string old = test::AllUnsetRecordFile();
    WriteFileBytes(path, old);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    // A third user's file, neither the runner's nor the directory owner's.
    ASSERT_EQ(::chown(path.c_str(), *other - 1, *other - 1), 0);

    const int status = test::RunAs(*other, [&c] {
        if (::chdir("shared") != 0) return 2;
        test::RecordingSink sink;
        ComputePi({.setting = 0,
                   .memory =
                       [] {
                           return MemoryStatus{uint64_t{8} << 30, uint64_t{4} << 30};
                       }},
                  sink);
        const std::vector<test::Event> expected = {{test::Event::kWarn, c.warning}};
        if (sink.events == expected) return 0;
        for (const test::Event& e : sink.events)
            std::fprintf(stderr, "event %d: %s\n", static_cast<int>(e.kind), e.text.c_str());
        return 1;
    });
    EXPECT_EQ(status, 0) << "the run as user " << *other << " did not warn before computing";
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_FALSE(fs::exists("shared/pi.dat") && std::string(c.file) != "pi.dat");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StickyDirectoryTest,
    ::testing::Values(
        StickyCase{"PiDat", "pi.dat", "pi.datに書き込めませんでした。 (Operation not permitted)"},
        StickyCase{"PiLog", "pi.log", "pi.logに書き込めませんでした。 (Permission denied)"},
        StickyCase{"KirokuDat", "kiroku.dat",
                   "kiroku.datに書き込めませんでした。 (Operation not permitted)"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace wexal
