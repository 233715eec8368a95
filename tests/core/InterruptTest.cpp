// A run given a signal in its file phase, with pi.dat's bytes written to
// its temporary file and the directory's lock held: the phase ends first and
// nothing of the run remains, or (after SIGKILL, which no handler sees) the
// previous files stay and the next run clears what remains.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/DirectoryLock.h"
#include "core/core.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreFiles.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using test::Listing;
using test::ReadFileBytes;
using test::ScopedWorkDir;
using test::WriteFileBytes;

// Starts the held run of setting 0 in the working directory (its digits to
// output, when given) and waits until it is held; no process when it did
// not get there.
test::ChildProcess StartHeldRun(const char* output = nullptr) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    test::ChildProcess run = test::ForkChild([&] {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // A hung test ends rather than waits for ever.
        ::alarm(120);
        ::execl(WEXAL_HELD_RUN_PATH, WEXAL_HELD_RUN_PATH, "0", output, static_cast<char*>(nullptr));
        return 127;
    });
    ::close(pipeFds[1]);
    std::string said;
    char buffer[16];
    ssize_t got = 0;
    while (said.find('\n') == std::string::npos &&
           (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        said.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeFds[0]);
    if (said != "held\n") return {};
    return run;
}

// The names in the working directory that a run makes for a while only.
std::set<std::string> TransientNames() {
    std::set<std::string> names;
    for (const std::string& name : Listing()) {
        if (name == "pi.lock" || name.find(".tmp") != std::string::npos) names.insert(name);
    }
    return names;
}

class InterruptTest : public ::testing::TestWithParam<int> {};

// SIGINT, SIGTERM or SIGHUP in the file phase is answered once the phase is
// done, so that pi.dat, its log line and its record agree; SIGKILL leaves
// the previous files and what the run made, which the next run clears.
TEST_P(InterruptTest, FilePhaseEndedBySignal) {
    const int signo = GetParam();
    ScopedWorkDir dir;
    const std::string piDat = "3.\r\n\r\n1415926535 8979323846 2643383279\r\n";
    const std::string log = "   16384 earlier line\r\n";
    WriteFileBytes("pi.dat", piDat);
    WriteFileBytes("pi.log", log);
    WriteFileBytes("kiroku.dat", test::AllUnsetRecordFile());

    test::ChildProcess run = StartHeldRun();
    ASSERT_TRUE(run.Started()) << "the run did not reach its file phase";
    const std::string pidText = std::to_string(run.pid());
    // Held: the complete temporary file and the lock file are there.
    const std::set<std::string> during = TransientNames();
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during.count("pi.lock"), 1u);
    const std::string temporary = *during.begin();  // "pi.dat.tmp…" before "pi.lock"
    EXPECT_EQ(temporary.rfind("pi.dat.tmp" + pidText + ".", 0), 0u) << temporary;
    EXPECT_TRUE(ReadFileBytes(temporary) == test::ExpectedPiDat(test::PiDigits(16384)));

    ASSERT_TRUE(run.Signal(signo));
    EXPECT_EQ(run.Wait(), 128 + signo);

    if (signo != SIGKILL) {
        // The phase ran to its end before the signal ended the process: the
        // new pi.dat, its log line and its record agree.
        EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
        EXPECT_EQ(ReadFileBytes("pi.log").substr(0, log.size()), log);
        const std::string logged = ReadFileBytes("pi.log");
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 2) << logged;
        EXPECT_GE(test::LoadBestTimes()[0], 0);
        EXPECT_TRUE(TransientNames().empty());
        return;
    }
    EXPECT_EQ(ReadFileBytes("pi.dat"), piDat);
    EXPECT_EQ(ReadFileBytes("pi.log"), log);
    EXPECT_EQ(ReadFileBytes("kiroku.dat"), test::AllUnsetRecordFile());
    // No handler sees SIGKILL: the files stay until the next run.
    EXPECT_EQ(TransientNames(), during);
    test::RecordingSink sink;
    ComputePi({.setting = 0,
               .memory =
                   [] {
                       return MemoryStatus{uint64_t{8} << 30, uint64_t{4} << 30};
                   }},
              sink);
    EXPECT_EQ(sink.Messages(), std::vector<std::string>{"Notify: 計算が終了しました。"});
    EXPECT_TRUE(TransientNames().empty());
    EXPECT_EQ(Listing(), (std::set<std::string>{"kiroku.dat", "kiroku.json", "pi.dat", "pi.log"}));
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
}

// The temporary file of a chosen target, whatever the length of its path:
// a signal in the file phase leaves none behind (the phase ends first), and
// the one a killed run left is removed by the next run writing there.
TEST(TargetTemporaryFileTest, NoneOutlivesItsRun) {
    ScopedWorkDir dir;
    // A path of more than 256 bytes, in directories of 100-byte names.
    std::string deep;
    for (char c : {'a', 'b', 'c'}) {
        deep += std::string(100, c) + "/";
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    const std::string target = deep + "out.txt";
    auto temporaries = [](const std::string& directory) {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(directory)) {
            const std::string name = e.path().filename().string();
            if (name.find(".tmp") != std::string::npos) names.insert(name);
        }
        return names;
    };
    for (const int signo : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signo);
        test::ChildProcess run = StartHeldRun(target.c_str());
        ASSERT_TRUE(run.Started()) << "the run did not reach its file phase";
        const std::set<std::string> during = temporaries(deep);
        ASSERT_EQ(during.size(), 1u);
        EXPECT_EQ(during.begin()->rfind(".wexal.tmp" + std::to_string(run.pid()) + ".", 0), 0u)
            << *during.begin();
        ASSERT_TRUE(run.Signal(signo));
        EXPECT_EQ(run.Wait(), 128 + signo);
        if (signo == SIGTERM) {
            EXPECT_TRUE(temporaries(deep).empty());
            EXPECT_TRUE(ReadFileBytes(target) == test::ExpectedPiDat(test::PiDigits(16384)));
            continue;
        }
        EXPECT_EQ(temporaries(deep), during);
        test::RecordingSink sink;
        ComputeRequest request{.setting = 0,
                               .memory = [] {
                                   return MemoryStatus{uint64_t{8} << 30, uint64_t{4} << 30};
                               }};
        request.options.output = target;
        ComputePi(request, sink);
        EXPECT_EQ(sink.Messages(), std::vector<std::string>{"Notify: 計算が終了しました。"});
        EXPECT_TRUE(temporaries(deep).empty());
    }
}

// A signal that ends a run holding the lock removes pi.lock only while the
// name is still that run's lock file. Once the run has let its lock go, the
// next run may have created and locked a new pi.lock; removing that one
// would let a third run into its file phase beside the second.
struct LockNameCase {
    const char* name;
    bool nameTakenOver;  // another file has taken the name pi.lock
};

void PrintTo(const LockNameCase& c, std::ostream* os) {
    *os << c.name;
}

class LockNameTest : public ::testing::TestWithParam<LockNameCase> {};

TEST_P(LockNameTest, SignalRemovesOnlyTheRunsOwnLockFile) {
    const LockNameCase& c = GetParam();
    ScopedWorkDir dir;
    test::ChildProcess child = test::ForkChild([&] {
        InstallInterruptCleanup();
        detail::DirectoryLock lock;
        if (!lock.Acquire()) return 3;
        if (c.nameTakenOver) {
            // What the next run does once this run has removed its lock file.
            const int fd = ::open("next.lock", O_RDONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0 || ::rename("next.lock", "pi.lock") != 0) return 4;
        }
        ::raise(SIGTERM);
        return 5;
    });
    EXPECT_EQ(child.Wait(), 128 + SIGTERM);
    EXPECT_EQ(Listing().count("pi.lock"), c.nameTakenOver ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, LockNameTest,
                         ::testing::Values(LockNameCase{"OwnLockFile", false},
                                           LockNameCase{"NextRunsLockFile", true}),
                         [](const auto& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGKILL),
                         [](const auto& p) { return std::string(sigabbrev_np(p.param)); });

}  // namespace
}  // namespace wexal
