// The files of a wexal-cli run where something is in the way: an earlier
// program's pai.dat planted as a link, a directory that cannot be written,
// and a file-size limit that a file of the run would pass.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <string>

#include "core/core.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/CliRun.h"
#include "tests/core/ComputePiTestUtil.h"
#include "tests/core/CoreFiles.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/core/TroubleDir.h"
#include "tests/support/TestSupport.h"

namespace wexal::clitest {
namespace {

// What an earlier program's transient file pai.dat may have been made into.
struct PlantCase {
    const char* name;
    bool hardLink;
    bool dangling;
};

void PrintTo(const PlantCase& c, std::ostream* os) {
    *os << c.name;
}

class PlantedPaiDatTest : public ::testing::TestWithParam<PlantCase> {};

// A run has no business with pai.dat: the file it leads to stays as it was,
// a missing one is not created, and the run succeeds.
TEST_P(PlantedPaiDatTest, LeftAlone) {
    const PlantCase& c = GetParam();
    ScopedWorkDir dir;
    std::filesystem::create_directory("elsewhere");
    const std::string target = "elsewhere/precious";
    const std::string precious = "precious\n";
    if (!c.dangling) {
        WriteFileBytes(target, precious);
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    }
    if (c.hardLink) {
        ASSERT_EQ(::link(target.c_str(), "pai.dat"), 0);
    } else {
        ASSERT_EQ(::symlink(target.c_str(), "pai.dat"), 0);
    }
    ExpectSettingZeroRun(RunCli({"compute", "0"}));
    if (c.dangling) {
        EXPECT_FALSE(std::filesystem::exists(target));
    } else {
        EXPECT_EQ(ReadFileBytes(target), precious);
    }
    EXPECT_EQ(std::filesystem::is_symlink("pai.dat"), !c.hardLink);
    EXPECT_EQ(Listing(), (std::set<std::string>{"elsewhere", "kiroku.dat", "kiroku.json", "pai.dat",
                                                "pi.dat", "pi.log"}));
    EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedPaiDatTest,
                         ::testing::Values(PlantCase{"Symlink", false, false},
                                           PlantCase{"HardLink", true, false},
                                           PlantCase{"DanglingSymlink", false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A directory that cannot be written is reported before the first progress
// line, with the system's reason.
TEST(CliFilesTest, ReadOnlyDirectoryWarnsBeforeComputing) {
    ScopedWorkDir dir;
    test::TroubleDir fs;
    if (std::string reason = fs.Enter(test::Trouble::kReadOnly); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    ASSERT_EQ(fs.Apply(test::Trouble::kReadOnly, 0), "");
    Outcome o = RunCli({"compute", "0"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    const std::string reason = fs.Mounted() ? "Read-only file system" : "Permission denied";
    EXPECT_EQ(o.err, "pi.datに書き込めませんでした。 (" + reason + ")\n");
    EXPECT_TRUE(Listing().empty());
}

// A file-size limit (ulimit -f) that a file of the run would pass: the write
// fails, the run warns with the reason and exits with status 1 after its
// JSON document, instead of being ended by SIGXFSZ with a partial temporary
// file and its lock left behind. The files before stay as they were.
struct FileSizeCase {
    const char* name;
    rlim_t limit;
    size_t logBytes;  // the size of the pi.log there before
    const char* warning;
    bool piDatWritten;
};

void PrintTo(const FileSizeCase& c, std::ostream* os) {
    *os << c.name;
}

class FileSizeLimitTest : public ::testing::TestWithParam<FileSizeCase> {};

TEST_P(FileSizeLimitTest, WarnsInsteadOfDying) {
    const FileSizeCase& c = GetParam();
    ScopedWorkDir dir;
    const std::string oldPiDat = "3.\r\n\r\n1415926535\r\n";
    const std::string oldLog(c.logBytes, 'l');
    WriteFileBytes("pi.dat", oldPiDat);
    WriteFileBytes("pi.log", oldLog);
    WriteFileBytes("kiroku.dat", test::AllUnsetRecordFile());
    Outcome o = RunCli({"compute", "0", "--json"}, "", {}, [limit = c.limit] {
        const rlimit size{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(126);
    });
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find(std::string(c.warning) + "\n"), std::string::npos) << o.err;
    nlohmann::json json = nlohmann::json::parse(o.out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << o.out;
    EXPECT_EQ(json["ok"], false);
    EXPECT_EQ(json["error"]["message_ja"], c.warning);
    // A run that wrote pi.dat entered its time in both record files.
    std::set<std::string> files{"kiroku.dat", "pi.dat", "pi.log"};
    if (c.piDatWritten) files.insert("kiroku.json");
    EXPECT_EQ(Listing(), files);
    EXPECT_EQ(ReadFileBytes("pi.log"), oldLog);
    if (c.piDatWritten) {
        EXPECT_TRUE(ReadFileBytes("pi.dat") == test::ExpectedPiDat(test::PiDigits(16384)));
        EXPECT_GE(test::LoadBestTimes()[0], 0);
    } else {
        EXPECT_EQ(ReadFileBytes("pi.dat"), oldPiDat);
        EXPECT_EQ(ReadFileBytes("kiroku.dat"), test::AllUnsetRecordFile());
    }
}

// pi.dat of setting 0 takes 18,225 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSizeLimitTest,
    ::testing::Values(FileSizeCase{"PiDatOverTheLimit", 8192, 10,
                                   "pi.datに書き込めませんでした。 (File too large)", false},
                      FileSizeCase{"PiLogAtTheLimit", 65536, 65536,
                                   "pi.logに書き込めませんでした。 (File too large)", true}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace wexal::clitest
