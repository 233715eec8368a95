// Directories that runs and users share: two runs at once in one directory,
// record files that another user planted as links, and a run that waits for
// pi.lock while another process holds it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/DirectoryLock.h"
#include "core/MillisecondRecords.h"
#include "core/core.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/CliRun.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreFiles.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/core/OtherUser.h"
#include "tests/support/TestSupport.h"

namespace wexal::clitest {
namespace {

// Two runs started together in one directory, round after round: each
// round's record files start empty, so both runs enter a record. pi.dat is
// always one whole correct result, both log lines and both records (whole
// seconds and milliseconds) are there, and nothing else is left in the
// directory.
TEST(SharedDirectoryTest, TwoRunsAtOnce) {
#ifdef WEXAL_SANITIZED
    const int rounds = 4 * test::TestScale();
#else
    const int rounds = 20 * test::TestScale();
#endif
    const std::string small = test::ExpectedPiDat(test::PiDigits(16384));
    const std::string large = test::ExpectedPiDat(test::PiDigits(262144));
    ScopedWorkDir dir;
    const std::filesystem::path capture =
        std::filesystem::temp_directory_path() / ("wexal-cli-pair-" + std::to_string(::getpid()));
    std::filesystem::create_directories(capture);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove("kiroku.dat");
        std::filesystem::remove("kiroku.json");
        const size_t logLines = LogLines().size();
        test::ChildProcess first =
            StartCli({"compute", "0"}, (capture / "out0").string(), (capture / "err0").string());
        test::ChildProcess second =
            StartCli({"compute", "4"}, (capture / "out4").string(), (capture / "err4").string());
        EXPECT_EQ(WaitForCli(first), 0) << ReadFileBytes(capture / "err0");
        EXPECT_EQ(WaitForCli(second), 0) << ReadFileBytes(capture / "err4");
        const std::string piDat = ReadFileBytes("pi.dat");
        EXPECT_TRUE(piDat == small || piDat == large) << "pi.dat of " << piDat.size() << " bytes";
        std::vector<std::string> lines = LogLines();
        ASSERT_EQ(lines.size(), logLines + 2);
        std::set<std::string> heads = {lines[logLines].substr(0, 8),
                                       lines[logLines + 1].substr(0, 8)};
        EXPECT_EQ(heads, (std::set<std::string>{"   16384", "  262144"}));
        BestTimeTable table = test::LoadBestTimes();
        EXPECT_GE(table[0], 0);
        EXPECT_GE(table[4], 0);
        const MillisecondFileLoad side = ReadMillisecondFile();
        ASSERT_TRUE(side.readable);
        EXPECT_EQ(side.bests.size(), 2u);
        for (int setting : {0, 4}) {
            const MillisecondBest* best = FindMillisecondBest(side.bests, setting);
            ASSERT_NE(best, nullptr) << "setting " << setting << "'s entry was lost";
            EXPECT_EQ(best->milliseconds / 1000, table[static_cast<size_t>(setting)]);
        }
        EXPECT_EQ(Listing(),
                  (std::set<std::string>{"kiroku.dat", "kiroku.json", "pi.dat", "pi.log"}));
    }
    std::filesystem::remove_all(capture);
}

// Makes ./shared a directory that every user may write, without the sticky
// bit, where the kernel's protected_symlinks rule does not apply; writes
// secret into the private file secretPath (mode 0600) of the user running;
// has the other user plant a link named linkName in ./shared to that file;
// and makes ./shared the working directory.
void EnterSharedDirectoryWithLink(uid_t other, const std::string& secretPath,
                                  const std::string& secret, const char* linkName) {
    ASSERT_EQ(::chmod(".", 0755), 0);
    ASSERT_EQ(::mkdir("shared", 0755), 0);
    ASSERT_EQ(::chmod("shared", 0777), 0);
    WriteFileBytes(secretPath, secret);
    ASSERT_EQ(::chmod(secretPath.c_str(), 0600), 0);
    const std::string link = std::string("shared/") + linkName;
    ASSERT_EQ(test::RunAs(other,
                          [&] { return ::symlink(secretPath.c_str(), link.c_str()) == 0 ? 0 : 1; }),
              0);
    ASSERT_EQ(::chdir("shared"), 0);
}

// A kiroku.dat link that another user planted, to a private file of the user
// running: neither records nor compute reads that file through it. records
// warns; compute warns too and replaces the link with a file that holds its
// own time alone, so no number of the private file reaches a file that the
// other user can read.
TEST(SharedDirectoryTest, PlantedRecordLinkIsNotRead) {
    const std::optional<uid_t> other = test::OtherUser();
    if (!other) GTEST_SKIP() << test::kNoOtherUser;
    ScopedWorkDir dir;
    const std::string secretPath = (dir.path() / "secret.txt").string();
    const std::string secret =
        "111\n222\n333\n444\n555\n666\n777\n888\n999\n1234\n2345\n3456\n4567\n";
    ASSERT_NO_FATAL_FAILURE(EnterSharedDirectoryWithLink(*other, secretPath, secret, "kiroku.dat"));

    ExpectKirokuDatUnreadable();
    EXPECT_FALSE(std::filesystem::is_symlink("kiroku.dat"));
    const BestTimeTable table = test::LoadBestTimes();
    EXPECT_GE(table[0], 0);
    for (size_t k = 1; k < table.size(); ++k)
        EXPECT_EQ(table[k], -1) << "entry " << k;
    EXPECT_EQ(ReadFileBytes(secretPath), secret);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
}

// The same for a kiroku.json link that another user planted, to a private
// file in its format: records shows no millisecond of it, and compute warns
// that it could not read kiroku.json and replaces the link with a file that
// holds its own entry alone.
TEST(SharedDirectoryTest, PlantedMillisecondLinkIsNotRead) {
    const std::optional<uid_t> other = test::OtherUser();
    if (!other) GTEST_SKIP() << test::kNoOtherUser;
    ScopedWorkDir dir;
    const std::string secretPath = (dir.path() / "secret.json").string();
    ASSERT_NO_FATAL_FAILURE(
        EnterSharedDirectoryWithLink(*other, secretPath, kSomeMilliseconds, "kiroku.json"));
    WriteFileBytes("kiroku.dat", kSomeRecords);

    Outcome records = RunCli({"records"});
    EXPECT_EQ(records.status, 0);
    EXPECT_EQ(records.out.find("秒)"), std::string::npos) << records.out;

    Outcome compute = RunCli({"compute", "0"});
    EXPECT_EQ(compute.status, 1);
    EXPECT_EQ(compute.err, "kiroku.jsonを読み込めませんでした。\n");
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
    EXPECT_FALSE(std::filesystem::is_symlink("kiroku.json"));
    const nlohmann::json side = nlohmann::json::parse(ReadFileBytes("kiroku.json"));
    ASSERT_EQ(side["records"].size(), 1u) << side;
    EXPECT_EQ(side["records"][0]["setting"], 0);
    EXPECT_EQ(ReadFileBytes(secretPath), kSomeMilliseconds);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
}

// How long a run may take to say that it waits for the lock.
constexpr std::chrono::seconds kLockWait{20};

// Whether the process ends within about 20 seconds; its status then.
std::optional<int> EndsSoon(test::ChildProcess& process) {
    return process.WaitFor(std::chrono::seconds(20));
}

// A process that holds pi.lock of the working directory until it is ended:
// a run of this program (through the lock the runs take, which names its
// process), or a hostile `flock pi.lock sleep` that names nobody.
test::ChildProcess StartLockHolder(bool asRun) {
    int ready[2];
    if (::pipe(ready) != 0) return {};
    test::ChildProcess holder = test::ForkChild([&] {
        ::close(ready[0]);
        ::alarm(120);
        if (asRun) {
            static detail::DirectoryLock lock;
            if (!lock.Acquire()) return 3;
        } else {
            const int fd = ::open("pi.lock", O_RDONLY | O_CREAT, 0644);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 3;
        }
        if (::write(ready[1], "h", 1) != 1) return 4;
        for (;;)
            ::pause();
    });
    ::close(ready[1]);
    char c = 0;
    const bool held = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    return held ? std::move(holder) : test::ChildProcess();
}

// A run that finds the lock held says so after about a second, naming the
// holder's process when the lock file tells it, and keeps waiting; Ctrl-C
// then ends it without leaving a file of its own.
TEST(LockWaitTest, SaysSoNamesTheHolderAndStopsOnCtrlC) {
    ScopedWorkDir dir;
    WriteFileBytes("kiroku.dat", test::AllUnsetRecordFile());
    test::ChildProcess holder = StartLockHolder(true);
    ASSERT_TRUE(holder.Started());
    const std::filesystem::path capture = dir.path() / "capture";
    std::filesystem::create_directory(capture);
    test::ChildProcess run =
        StartCli({"compute", "0"}, (capture / "out").string(), (capture / "err").string());
    const std::string notice =
        "pi.lockの解放を待っています…（プロセス " + std::to_string(holder.pid()) + " が使用中）\n";
    const bool said = WaitForText(capture / "err", notice, kLockWait);
    run.Signal(SIGINT);
    EXPECT_TRUE(said) << "standard error: " << ReadFileBytes(capture / "err");
    EXPECT_EQ(EndsSoon(run), std::optional<int>(128 + SIGINT));
    holder.End();
    std::filesystem::remove_all(capture);
    EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "pi.lock"}));
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), test::AllUnsetRecordFile());
}

// A hostile holder names no process; once it lets go, the waiting run
// completes, and nothing is lost.
TEST(LockWaitTest, CompletesOnceAHostileHolderLetsGo) {
    ScopedWorkDir dir;
    test::ChildProcess holder = StartLockHolder(false);
    ASSERT_TRUE(holder.Started());
    const std::filesystem::path capture =
        std::filesystem::temp_directory_path() / ("wexal-cli-wait-" + std::to_string(::getpid()));
    std::filesystem::create_directories(capture);
    test::ChildProcess run =
        StartCli({"compute", "0"}, (capture / "out").string(), (capture / "err").string());
    const bool said = WaitForText(capture / "err", "pi.lockの解放を待っています…\n", kLockWait);
    holder.End();
    EXPECT_TRUE(said) << "standard error: " << ReadFileBytes(capture / "err");
    EXPECT_EQ(EndsSoon(run), std::optional<int>(0));
    EXPECT_EQ(ReadFileBytes(capture / "err"), "pi.lockの解放を待っています…\n");
    std::filesystem::remove_all(capture);
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
    EXPECT_GE(test::LoadBestTimes()[0], 0);
}

// records only reads a whole record file, and so never waits for the lock.
TEST(LockWaitTest, RecordsDoesNotWaitToRead) {
    ScopedWorkDir dir;
    WriteFileBytes("kiroku.dat", test::AllUnsetRecordFile());
    test::ChildProcess holder = StartLockHolder(false);
    ASSERT_TRUE(holder.Started());
    const std::filesystem::path capture =
        std::filesystem::temp_directory_path() / ("wexal-cli-read-" + std::to_string(::getpid()));
    std::filesystem::create_directories(capture);
    test::ChildProcess run =
        StartCli({"records"}, (capture / "out").string(), (capture / "err").string());
    const std::optional<int> status = EndsSoon(run);
    run.End();
    holder.End();
    EXPECT_EQ(status, std::optional<int>(0));
    EXPECT_EQ(SplitLines(ReadFileBytes(capture / "out")).size(), 13u);
    std::filesystem::remove_all(capture);
}

// ---- The lock between two real runs ----

// A run of setting 0 (wexal-held-run --until-input) held inside its file
// phase: pi.dat's digits in its temporary file and the directory's lock
// taken, until Release() lets it complete its phase.
class HeldRun {
  public:
    // Starts the run in the working directory and waits until it is held;
    // Started() is false when it did not get there.
    HeldRun() {
        int input[2], said[2];
        if (::pipe(input) != 0) return;
        if (::pipe(said) != 0) {
            ::close(input[0]);
            ::close(input[1]);
            return;
        }
        process_ = test::ForkChild([&] {
            ::dup2(input[0], 0);
            ::dup2(said[1], 1);
            for (int fd : {input[0], input[1], said[0], said[1]})
                ::close(fd);
            ::alarm(120);
            ::execl(WEXAL_HELD_RUN_PATH, WEXAL_HELD_RUN_PATH, "0", "--until-input",
                    static_cast<char*>(nullptr));
            return 127;
        });
        ::close(input[0]);
        ::close(said[1]);
        release_ = input[1];
        std::string text;
        char buffer[16];
        ssize_t got = 0;
        while (text.find('\n') == std::string::npos &&
               (got = ::read(said[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(got));
        }
        ::close(said[0]);
        if (text != "held\n") process_.End();
    }
    ~HeldRun() { Release(); }
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;

    bool Started() const { return process_.Started(); }
    test::ChildProcess& process() { return process_; }
    // Lets the run go on from where it is held. A run that has ended reads
    // nothing: the write then fails with EPIPE, and SIGPIPE is ignored for it
    // (only for it: the programs that the tests start inherit the rest).
    void Release() {
        if (release_ < 0) return;
        struct sigaction ignore {}, previous {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &previous);
        const bool written = ::write(release_, "r", 1) == 1;
        ::sigaction(SIGPIPE, &previous, nullptr);
        static_cast<void>(written);
        ::close(release_);
        release_ = -1;
    }

  private:
    test::ChildProcess process_;
    int release_ = -1;
};

// Which run of the two, if any, gets a signal while the first holds the lock
// and the second waits for it.
enum class Stopped { kNeither, kHolder, kWaiter };

struct LockBetweenRunsCase {
    const char* name;
    Stopped stopped;
    int signo;
};

void PrintTo(const LockBetweenRunsCase& c, std::ostream* os) {
    *os << c.name;
}

class LockBetweenRunsTest : public ::testing::TestWithParam<LockBetweenRunsCase> {};

// Two runs whose file phases overlap: a run of setting 0 is held inside its
// file phase, then wexal-cli computes setting 1 in the same directory. The
// second run must wait for the lock (saying so, and naming the first run's
// process) and must not end while the first is held; once the first is
// released, the second completes after it. pi.dat is the second run's,
// pi.log has the first run's line and then the second's, and both records
// are kept, since the second run re-reads the record files under the lock.
// A signal to the first run inside its file phase is answered once that
// phase is done (its files complete and agree), and then the second run
// follows; a signal to the waiting run ends it, and the first run's files
// are as if it had never been.
TEST_P(LockBetweenRunsTest, FilePhasesFollowOneAnother) {
    const LockBetweenRunsCase& c = GetParam();
    ScopedWorkDir dir;
    const std::string earlierLog = "   16384   0:00:09  2026/12/01 10:00:00\r\n";
    WriteFileBytes("pi.log", earlierLog);
    const std::filesystem::path capture = dir.path() / "capture";
    std::filesystem::create_directory(capture);
    const std::filesystem::path err = capture / "err";

    HeldRun first;
    ASSERT_TRUE(first.Started()) << "the first run did not reach its file phase";
    test::ChildProcess second =
        StartCli({"compute", "1"}, (capture / "out").string(), err.string());
    ASSERT_TRUE(second.Started());
    const std::string notice = "pi.lockの解放を待っています…（プロセス " +
                               std::to_string(first.process().pid()) + " が使用中）\n";
    // The notice, or the end of the second run: a run that does not wait for
    // the lock has ended long before the first is released.
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    std::optional<int> endedEarly;
    while (ReadFileBytes(err).find(notice) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        if ((endedEarly = second.WaitFor(std::chrono::milliseconds(20)))) break;
    }
    ASSERT_FALSE(endedEarly) << "the second run ended (status " << *endedEarly
                             << ") while the first held the lock; standard error: "
                             << ReadFileBytes(err);
    ASSERT_NE(ReadFileBytes(err).find(notice), std::string::npos)
        << "standard error: " << ReadFileBytes(err);
    // Still waiting a little later: the notice did not end the wait.
    EXPECT_FALSE(second.WaitFor(std::chrono::milliseconds(200)));

    int firstStatus = 0, secondStatus = 0;
    switch (c.stopped) {
        case Stopped::kNeither:
            first.Release();
            firstStatus = first.process().Wait();
            secondStatus = second.WaitFor(kLockWait).value_or(-1);
            break;
        case Stopped::kHolder:
            first.process().Signal(c.signo);
            // The signal has come while the run is held, and does not end it.
            EXPECT_FALSE(first.process().WaitFor(std::chrono::milliseconds(200)));
            first.Release();
            firstStatus = first.process().Wait();
            secondStatus = second.WaitFor(kLockWait).value_or(-1);
            break;
        case Stopped::kWaiter:
            second.Signal(c.signo);
            secondStatus = second.WaitFor(kLockWait).value_or(-1);
            first.Release();
            firstStatus = first.process().Wait();
            break;
    }
    const bool secondCompletes = c.stopped != Stopped::kWaiter;
    EXPECT_EQ(firstStatus, c.stopped == Stopped::kHolder ? 128 + c.signo : 0);
    EXPECT_EQ(secondStatus, secondCompletes ? 0 : 128 + c.signo);
    EXPECT_EQ(ReadFileBytes(err), notice);

    const std::string piDat = ReadFileBytes("pi.dat");
    if (secondCompletes) {
        EXPECT_TRUE(piDat == test::ExpectedPiDat(test::PiDigits(32768)))
            << "pi.dat of " << piDat.size() << " bytes is not the second run's";
    } else {
        EXPECT_TRUE(piDat == test::ExpectedPiDat(test::PiDigits(16384)))
            << "pi.dat of " << piDat.size() << " bytes is not the first run's";
    }
    std::vector<std::string> heads;
    for (const std::string& line : LogLines())
        heads.push_back(line.substr(0, 8));
    // The earlier line, the first run's, and the second run's.
    std::vector<std::string> expectedHeads = {"   16384", "   16384"};
    if (secondCompletes) expectedHeads.push_back("   32768");
    EXPECT_EQ(heads, expectedHeads);
    EXPECT_EQ(ReadFileBytes("pi.log").substr(0, earlierLog.size()), earlierLog);

    const BestTimeTable table = test::LoadBestTimes();
    EXPECT_GE(table[0], 0) << "setting 0's record";
    EXPECT_EQ(table[1] >= 0, secondCompletes) << "setting 1's record: " << table[1];
    for (size_t k = 2; k < table.size(); ++k)
        EXPECT_EQ(table[k], -1) << "entry " << k;
    const MillisecondFileLoad side = ReadMillisecondFile();
    ASSERT_TRUE(side.readable);
    EXPECT_NE(FindMillisecondBest(side.bests, 0), nullptr);
    EXPECT_EQ(FindMillisecondBest(side.bests, 1) != nullptr, secondCompletes);

    std::filesystem::remove_all(capture);
    EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "kiroku.json", "pi.dat", "pi.log"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockBetweenRunsTest,
    ::testing::Values(LockBetweenRunsCase{"NoSignal", Stopped::kNeither, 0},
                      LockBetweenRunsCase{"HolderGetsTerm", Stopped::kHolder, SIGTERM},
                      LockBetweenRunsCase{"HolderGetsInt", Stopped::kHolder, SIGINT},
                      LockBetweenRunsCase{"WaiterEndedByTerm", Stopped::kWaiter, SIGTERM},
                      LockBetweenRunsCase{"WaiterEndedByInt", Stopped::kWaiter, SIGINT}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace wexal::clitest
