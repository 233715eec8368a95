// wexal-cli against hostile or awkward file set-ups: --output onto the
// directory's own files, links of another user on the way, group
// directories, another user's records in a sticky directory, a directory
// where the lock cannot be made, file names that do not print as they are,
// and a file-size limit. Each checks the status, the one message and that
// the files stay as they were.
#include <grp.h>
#include <sched.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/CliRun.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreFiles.h"
#include "tests/core/OtherUser.h"
#include "tests/support/TestSupport.h"

namespace wexal::clitest {
namespace {

namespace fs = std::filesystem;

// Every file under the working directory with its bytes (a link as
// "-> target"), to see that nothing changed.
std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(".")) {
        const std::string name = e.path().lexically_relative(".").string();
        if (e.is_symlink()) {
            files[name] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_regular_file()) {
            files[name] = ReadFileBytes(e.path());
        } else {
            files[name] = "(other)";
        }
    }
    return files;
}

// The bytes of RFC 4648 base64 text, decoded plainly; empty on a stray
// character.
std::string Base64Decoded(const std::string& text) {
    const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned bits = 0;
    int held = 0;
    for (const char c : text) {
        if (c == '=') break;
        const size_t value = alphabet.find(c);
        if (value == std::string::npos) return {};
        bits = (bits << 6) | static_cast<unsigned>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<char>((bits >> held) & 0xff));
        }
    }
    return bytes;
}

std::string UsageLine(const std::string& problem) {
    return "wexal-cli: " + problem + "; try 'wexal-cli --help'\n";
}

// --output that is, or would replace, one of the directory's own files is
// a usage error before anything is computed, whatever its spelling; every
// file stays as it was.
TEST(OwnFilesAsOutputTest, RefusedAsUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string spelled;
        std::string own;
    };
    const std::vector<Case> cases = {
        {{"compute", "0", "--json"}, "pi.lock", "pi.lock"},
        {{"compute", "0"}, "pi.log", "pi.log"},
        {{"compute", "0"}, "kiroku.json", "kiroku.json"},
        {{"compute", "0"}, "kiroku.dat", "kiroku.dat"},
        {{"compute", "0"}, "kiroku.dat.bak", "kiroku.dat.bak"},
        {{"compute", "0"}, "kiroku.json.tmp123.4", "kiroku.json.tmp123.4"},
        {{"compute", "0"}, "./pi.log", "pi.log"},
        {{"compute", "0"}, "sub/../pi.log", "pi.log"},
        // By identity: a hard link and a link to the record file.
        {{"compute", "0"}, "alias", "kiroku.dat"},
        {{"compute", "0"}, "link", "pi.log"},
        // pi.dat itself, for a run that is not the plain one.
        {{"compute", "--digits", "100"}, "pi.dat", "pi.dat"},
        {{"compute", "0", "--format", "plain"}, "./pi.dat", "pi.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spelled);
        ScopedWorkDir dir;
        ASSERT_EQ(RunCli({"compute", "0"}).status, 0);
        WriteFileBytes("kiroku.dat.bak", "an old record file\r\n");
        fs::create_directory("sub");
        ASSERT_EQ(::link("kiroku.dat", "alias"), 0);
        fs::create_symlink("pi.log", "link");
        const auto before = Snapshot();
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--output", c.spelled});
        const Outcome o = RunCli(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, UsageLine("--output '" + c.spelled + "' names the directory's own file '" +
                                   c.own + "'"));
        EXPECT_EQ(Snapshot(), before);
    }
}

// --output naming pi.dat for a whole setting in pi.dat's layout is the plain
// run; in another directory (-C) the names are those of that directory.
TEST(OwnFilesAsOutputTest, PlainRunAndOtherDirectory) {
    ScopedWorkDir dir;
    Outcome o = RunCli({"compute", "0", "--output", "./pi.dat"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
    fs::create_directory("other");
    o = RunCli({"-C", "other", "compute", "0", "--output", "../other/pi.log"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, UsageLine("--output '../other/pi.log' names the directory's own file 'pi.log'"));
    // pi.log of the directory of the run is not that of another directory.
    o = RunCli({"-C", "other", "compute", "--digits", "10", "--output", "../pi.log"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(ReadFileBytes("pi.log") == test::ExpectedPiDat(test::PiDigits(10)));
}

// Runs body in a child process with a mount namespace of its own, so that
// what it mounts (a tmpfs over /dev) is seen by it and its children only;
// body's result is the child's status, -1 when no namespace could be made.
int InPrivateMounts(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(125);
        }
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 125 ? -1 : WEXITSTATUS(status);
}

// Inside a child: a check that says what failed on standard error.
bool Holds(bool condition, const std::string& what, const Outcome& o) {
    if (!condition) {
        std::fprintf(stderr, "%s: status %d, out '%s', err '%s'\n", what.c_str(), o.status,
                     o.out.c_str(), o.err.c_str());
    }
    return condition;
}

// The names of standard output mean "-": the digits go to standard output
// and /dev/stdout stays the system's link. Another link of the system's
// directories, or one that stands for a device or a descriptor, is refused
// with the reason and stays. /dev is a tmpfs of a private mount namespace,
// laid out as the system lays it out.
TEST(SystemLinkTest, StandardOutputByNameAndOtherLinks) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace of its own needs root";
    ScopedWorkDir dir;
    ASSERT_EQ(::chmod(".", 0755), 0);
    ASSERT_EQ(::mkdir("nobody", 0755), 0);
    ASSERT_EQ(::chown("nobody", 65534, 65534), 0);
    fs::create_symlink("/dev/null", "devlink");
    const int status = InPrivateMounts([] {
        if (::mount("none", "/dev", "tmpfs", 0, "mode=755") != 0 ||
            ::symlink("/proc/self/fd/1", "/dev/stdout") != 0 ||
            ::symlink("/proc/self/fd", "/dev/fd") != 0 ||
            ::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0 ||
            ::symlink("/dev/null", "/dev/nulllink") != 0) {
            return 2;
        }
        const std::string digits = "3.14159265358979323846\n";
        bool ok = true;
        for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
            const Outcome o =
                RunCli({"compute", "--digits", "20", "--format", "plain", "--output", name});
            ok = Holds(o.status == 0 && o.out == digits, name, o) && ok;
        }
        // As a user, /dev/fd/1 is standard output too, not a missing file.
        const Outcome user =
            RunCli({"-C", "nobody", "compute", "--digits", "20", "--format", "plain", "--output",
                    "/dev/fd/1"},
                   "", {}, [] {
                       if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
                           ::setuid(65534) != 0) {
                           ::_exit(126);
                       }
                   });
        ok = Holds(user.status == 0 && user.out == digits, "/dev/fd/1 as nobody", user) && ok;
        struct Refused {
            const char* name;
            const char* reason;
        };
        for (const Refused& r :
             {Refused{"/dev/nulllink", "a link in a directory of the system"},
              Refused{"/dev/fd/2", "a file descriptor of the process, not a regular file"},
              Refused{"devlink", "a link to a character device, not a regular file"}}) {
            const Outcome o = RunCli({"compute", "--digits", "20", "--output", r.name});
            ok = Holds(o.status == 1 && o.out.empty() &&
                           o.err == std::string("出力ファイルに書き込めませんでした。 (") +
                                        r.reason + ")\n",
                       r.name, o) &&
                 ok;
        }
        char target[64] = {};
        ok = ::readlink("/dev/stdout", target, sizeof target - 1) > 0 &&
             std::string(target) == "/proc/self/fd/1" && ok;
        ok = fs::is_symlink("/dev/nulllink") && fs::is_symlink("devlink") && ok;
        return ok ? 0 : 1;
    });
    ASSERT_NE(status, -1) << "no mount namespace could be made";
    EXPECT_EQ(status, 0) << "see the lines above";
}

// A cgroup's memory limit is the process's own cgroup's or an ancestor's,
// in the v1 controller or in v2: a run that would not fit is refused with
// the memory check before it computes, not killed by the kernel. The cgroup
// files are a tmpfs of a private mount namespace, and /proc/self/cgroup of
// the run names the cgroups of each case.
TEST(CgroupLimitTest, TheSmallestLimitThatAppliesDecides) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace of its own needs root";
    // Setting 8 needs more than the 20 MiB that the check allows beyond
    // the room; a limit of half its need leaves too little.
    const uint64_t needed = static_cast<uint64_t>(SettingMemoryNeeded(8));
    ASSERT_LT(needed / 2, needed - (uint64_t{20} << 20));
    const std::string none = "9223372036854771712";
    struct Case {
        const char* name;
        std::string procCgroup;
        std::map<std::string, std::string> files;  // under /sys/fs/cgroup
        bool refused;
    };
    const std::string half = std::to_string(needed / 2);
    const std::string plenty = std::to_string(needed * 8);
    const std::vector<Case> cases = {
        {"v1 own limit", "4:memory:/box/run\n0::/\n",
         {{"memory/box/run/memory.limit_in_bytes", half}}, true},
        {"v1 ancestor", "4:memory:/box/run\n0::/\n",
         {{"memory/box/memory.limit_in_bytes", half},
          {"memory/box/run/memory.limit_in_bytes", none}},
         true},
        {"v1 usage", "4:memory:/box\n0::/\n",
         {{"memory/box/memory.limit_in_bytes", plenty},
          {"memory/box/memory.usage_in_bytes", std::to_string(needed * 8 - needed / 2)}},
         true},
        {"v1 memory and swap", "3:cpu,memory:/box\n0::/\n",
         {{"memory/box/memory.limit_in_bytes", none},
          {"memory/box/memory.memsw.limit_in_bytes", half}},
         true},
        {"v2 ancestor", "0::/user/app\n",
         {{"user/memory.max", half}, {"user/app/memory.max", "max"}}, true},
        {"v1 room enough", "4:memory:/box\n0::/\n",
         {{"memory/box/memory.limit_in_bytes", plenty}, {"memory/box/memory.usage_in_bytes", "0"}},
         false},
    };
    ScopedWorkDir dir;
    const std::string fake = (dir.path() / "cgroup").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(fake, c.procCgroup);
        fs::create_directory(dir.path() / "run");
        const int status = InPrivateMounts([&] {
            if (::mount("none", "/sys/fs/cgroup", "tmpfs", 0, "mode=755") != 0) return 2;
            for (const auto& [name, text] : c.files) {
                const fs::path path = fs::path("/sys/fs/cgroup") / name;
                fs::create_directories(path.parent_path());
                WriteFileBytes(path, text + "\n");
            }
            const Outcome o = RunCli({"-C", "run", "compute", "8", "--json"}, "", {}, [&fake] {
                const std::string own = "/proc/" + std::to_string(::getpid()) + "/cgroup";
                if (::mount(fake.c_str(), own.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                    ::_exit(124);
                }
            });
            const nlohmann::json doc = nlohmann::json::parse(o.out, nullptr, false);
            const bool shaped =
                c.refused ? o.status == 1 && doc.is_object() && doc["error"].is_object() &&
                                doc["error"]["check"] == "memory" &&
                                o.err == "メモリが不足です。\n"
                          : o.status == 0 && doc.is_object() && doc["ok"] == true;
            return Holds(shaped, c.name, o) ? 0 : 1;
        });
        ASSERT_NE(status, -1) << "no mount namespace could be made";
        EXPECT_EQ(status, 0) << "see the lines above";
        fs::remove_all(dir.path() / "run");
    }
}

// A link that another user planted in a sticky directory is not followed,
// on the way of --output or of -C, as the kernel's protected_symlinks rule
// has it; the user's own link there is.
TEST(ForeignLinkOnTheWayTest, RefusedNamingTheLink) {
    const std::optional<uid_t> other = test::OtherUser();
    if (!other) GTEST_SKIP() << test::kNoOtherUser;
    ScopedWorkDir dir;
    ASSERT_EQ(::chmod(".", 0755), 0);
    ASSERT_EQ(::mkdir("private", 0700), 0);
    WriteFileBytes("private/notes.txt", "my private notes\n");
    ASSERT_EQ(::mkdir("shared", 0755), 0);
    ASSERT_EQ(::chmod("shared", 01777), 0);
    const std::string target = (dir.path() / "private").string();
    ASSERT_EQ(test::RunAs(*other,
                          [&target] { return ::symlink(target.c_str(), "shared/results") == 0 ? 0 : 1; }),
              0);
    fs::create_symlink(target, "shared/mine");

    Outcome o = RunCli({"compute", "--digits", "20", "--output", "shared/results/notes.txt"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "出力ファイルに書き込めませんでした。 ('shared/results' is another user's link in a "
              "sticky directory)\n");
    EXPECT_EQ(ReadFileBytes("private/notes.txt"), "my private notes\n");

    o = RunCli({"-C", "shared/results", "compute", "0"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, UsageLine("cannot enter 'shared/results': 'shared/results' is another user's "
                               "link in a sticky directory"));
    o = RunCli({"-C", "shared/results/..", "records"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(fs::directory_iterator("private")->path().filename(), "notes.txt");

    // The user's own link in the same directory is followed.
    o = RunCli({"compute", "--digits", "20", "--output", "shared/mine/out.txt"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(ReadFileBytes("private/out.txt") == test::ExpectedPiDat(test::PiDigits(20)));
}

// A target name of 250 bytes is taken: its temporary file's name stays
// within 255 bytes whatever the target's length.
TEST(TemporaryNameTest, LongestNamesAreWritten) {
    ScopedWorkDir dir;
    const std::string name(250, 'n');
    const Outcome o = RunCli({"compute", "--digits", "20", "--output", name, "--format", "plain"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(ReadFileBytes(name), "3.14159265358979323846\n");
    EXPECT_EQ(Listing(), (std::set<std::string>{name, "kiroku.dat", "pi.log"}));
}

// The temporary files that killed runs left beside a chosen target are
// removed by the next run that writes there: those of the user running,
// never another user's.
TEST(TemporaryNameTest, StaleTemporaryFilesBesideTheTargetGo) {
    ScopedWorkDir dir;
    fs::create_directory("out");
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    int status = 0;
    ::waitpid(gone, &status, 0);
    const std::string mine = "out/.wexal.tmp" + std::to_string(gone) + ".0";
    const std::string others = "out/.wexal.tmp" + std::to_string(gone) + ".1";
    const std::string alive = "out/.wexal.tmp1.0";
    for (const std::string& name : {mine, others, alive})
        WriteFileBytes(name, std::string(1000, 'x'));
    const std::optional<uid_t> other = test::OtherUser();
    if (other) {
        ASSERT_EQ(::chown(others.c_str(), *other, *other), 0);
    }
    const Outcome o = RunCli({"compute", "--digits", "20", "--output", "out/x.txt"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_FALSE(fs::exists(mine));
    EXPECT_EQ(fs::exists(others), other.has_value());
    EXPECT_TRUE(fs::exists(alive));
}

// A group's directory (setgid, umask 002): a member may append to the log
// that another member started, as to any file the user may write with one
// link; both runs are logged and recorded.
TEST(GroupDirectoryTest, EveryMemberLogsItsRun) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNoOtherUser;
    // Two users of one group, made up for the test: uids and a gid that no
    // account of the machine needs.
    constexpr gid_t kGroup = 47000;
    const uid_t members[] = {47001, 47002};
    ScopedWorkDir dir;
    ASSERT_EQ(::chmod(".", 0755), 0);
    ASSERT_EQ(::mkdir("group", 0775), 0);
    ASSERT_EQ(::chown("group", 0, kGroup), 0);
    ASSERT_EQ(::chmod("group", 02775), 0);
    for (const uid_t uid : members) {
        SCOPED_TRACE(uid);
        const Outcome o = RunCli({"-C", "group", "compute", "0"}, "", {}, [uid] {
            const gid_t groups[] = {kGroup};
            if (::setgroups(1, groups) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
                ::_exit(126);
            }
            ::umask(002);
        });
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
    }
    const std::string log = ReadFileBytes("group/pi.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    struct stat st {};
    ASSERT_EQ(::stat("group/pi.log", &st), 0);
    EXPECT_EQ(st.st_uid, members[0]);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
}

// Another user's kiroku.json in a sticky directory cannot be replaced: the
// run says so, with the reason, before it computes, and writes nothing.
TEST(StickyRecordsTest, AnotherUsersMillisecondFileFoundBeforeComputing) {
    const std::optional<uid_t> other = test::OtherUser();
    if (!other) GTEST_SKIP() << test::kNoOtherUser;
    ScopedWorkDir dir;
    ASSERT_EQ(::chmod(".", 0755), 0);
    ASSERT_EQ(::mkdir("shared", 0755), 0);
    ASSERT_EQ(::chmod("shared", 01777), 0);
    const std::string json = "{\"schema\": 1, \"records\": []}\n";
    WriteFileBytes("shared/kiroku.json", json);
    ASSERT_EQ(::chmod("shared/kiroku.json", 0644), 0);
    ASSERT_EQ(::chown("shared/kiroku.json", *other, *other), 0);
    const uid_t runner = *other - 1;
#ifdef WEXAL_SANITIZED
    // The sanitizers reserve more address space than the limit below allows.
    const std::vector<int> settings = {0};
#else
    const std::vector<int> settings = {0, 13};
#endif
    for (const int setting : settings) {
        SCOPED_TRACE(setting);
        const Outcome o = RunCli({"-C", "shared", "compute", std::to_string(setting)}, "", {},
                                 [runner] {
                                     if (::setgroups(0, nullptr) != 0 || ::setgid(runner) != 0 ||
                                         ::setuid(runner) != 0) {
                                         ::_exit(126);
                                     }
                                     // Setting 13 must not start: a run that
                                     // did would fail for memory, not compute.
                                     // (AddressSanitizer's shadow memory does
                                     // not fit such a limit.)
#ifndef WEXAL_SANITIZED
                                     const rlimit memory{1 << 30, 1 << 30};
                                     ::setrlimit(RLIMIT_AS, &memory);
#endif
                                 });
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "kiroku.jsonに書き込めませんでした。 (Operation not permitted)\n");
        EXPECT_FALSE(fs::exists("shared/pi.dat"));
        EXPECT_FALSE(fs::exists("shared/pi.log"));
        EXPECT_EQ(ReadFileBytes("shared/kiroku.json"), json);
    }
}

// Every file a run needs is checked before it computes, and a failure names
// the file that failed: in a directory where pi.lock cannot be made, a run
// whose digits go elsewhere is refused for the lock, not for its output.
TEST(FilesCheckedFirstTest, TheLockIsNamed) {
    const std::optional<uid_t> other = test::OtherUser();
    if (!other) GTEST_SKIP() << test::kNoOtherUser;
    ScopedWorkDir dir;
    ASSERT_EQ(::chmod(".", 0755), 0);
    ASSERT_EQ(::mkdir("closed", 0755), 0);
    ASSERT_EQ(::mkdir("mine", 0755), 0);
    ASSERT_EQ(::chown("mine", *other, *other), 0);
    const std::string six = (dir.path() / "mine/six.txt").string();
    const Outcome o =
        RunCli({"-C", "closed", "compute", "0", "--output", six}, "", {}, [uid = *other] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
                ::_exit(126);
            }
        });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "pi.lockを作成できませんでした。 (Permission denied)\n");
    EXPECT_FALSE(fs::exists(six));
    EXPECT_TRUE(fs::is_empty("closed"));
}

// A file name with control characters or bytes that are not UTF-8 is
// quoted in the progress line as the usage errors quote it, and the JSON
// document gives its exact bytes in base64 beside the readable form.
TEST(OddFileNameTest, QuotedInTheLinesExactInTheDocument) {
    ScopedWorkDir dir;
    const std::string control = "nl\nname\x1b[31m.txt";
    Outcome o = RunCli({"compute", "--digits", "20", "--output", control});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string written = kProgressTime + "計算結果を'nl\\nname\\e[31m.txt'に出力しました。";
    const std::vector<std::string> lines = SplitLines(o.out);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&written](const std::string& line) {
                                return test::MatchesShape(line, written);
                            }),
              1)
        << o.out;
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos);

    const std::string bad = "bad\xff";
    o = RunCli({"compute", "--digits", "20", "--output", bad, "--json"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("計算結果を'bad\\xFF'に出力しました。"), std::string::npos) << o.err;
    const nlohmann::json doc = ParseDocument(o.out);
    const std::string absolute = (dir.path() / bad).string();
    ASSERT_EQ(doc["files"].size(), 2u);
    ASSERT_EQ(doc["files_base64"].size(), 2u);
    EXPECT_EQ(Base64Decoded(doc["files_base64"][0].get<std::string>()), absolute);
    // A name that is exact as it stands needs no second form.
    EXPECT_EQ(doc["files"][1], (dir.path() / "pi.log").string());
    EXPECT_TRUE(doc["files_base64"][1].is_null());
}

// A file-size limit (ulimit -f) ends no command midway: the failed write is
// reported, status 1.
TEST(FileSizeLimitTest, EveryCommandReportsTheFailedWrite) {
    struct Case {
        std::vector<std::string> args;
        rlim_t limit;  // below what standard output takes, above standard error
    };
    const std::vector<Case> cases = {
        {{"stress", "3", "--loops", "10", "--json"}, 2000},
        {{"stress", "3", "--loops", "10"}, 200},
        {{"records", "--json"}, 1000},
        {{"records"}, 200},
        {{"explain"}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
        ScopedWorkDir dir;
        const Outcome o = RunCli(c.args, (dir.path() / "limited").string(), {}, [&c] {
            const rlimit limit{c.limit, c.limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("wexal-cli: standard output could not be written\n"),
                  std::string::npos)
            << o.err;
        EXPECT_EQ(fs::file_size(dir.path() / "limited"), c.limit);
    }
}

}  // namespace
}  // namespace wexal::clitest
