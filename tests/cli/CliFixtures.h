// What several of the wexal-cli program's tests share: the shape of a run of
// setting 0, the record files they plant, the fields of the JSON documents,
// pi.log's lines, and waiting for a started program's output.
#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/support/TestSupport.h"

namespace wexal::clitest {

// The test support every CLI test file uses. The files live in this
// namespace, so these and the helpers below need no using-declarations of
// their own; the names stay out of every other namespace.
using test::Listing;
using test::ReadFileBytes;
using test::ScopedWorkDir;
using test::WriteFileBytes;

// The time in front of a progress line, as a shape of MatchesShape.
inline const std::string kProgressTime = "~~~#時間 ##分 ##秒  ";

// The line after a successful run: the computing time to the millisecond.
inline const std::string kComputingTime = "計算時間 +.###秒";

// The result line of a verified compute run of digits digits (written with
// commas), in the original language.
inline std::string ResultLineShape(const std::string& digits) {
    return "wexal " WEXAL_VERSION ": " + digits +
           "桁 +.###秒 (実時間 +.###秒)、検証済み (sha256 *)、+スレッド、*、* (+ CPU、+.# GiB)";
}

// The result line of a stress run whose loops of digits digits all passed.
inline std::string StressResultLineShape(const std::string& digits) {
    return "wexal " WEXAL_VERSION ": " + digits +
           "桁 +回 最速 +.###秒 中央値 +.###秒 (実時間 +.###秒)、検証済み (sha256 *)、+スレッド、"
           "*、* (+ CPU、+.# GiB)";
}

// What standard output shows for a successful run of setting 0.
void ExpectSettingZeroRun(const Outcome& o);

// The lines of pi.log in the working directory, split at CR LF.
std::vector<std::string> LogLines();

// records and compute 0 in the working directory, whose kiroku.dat cannot
// be read: both warn that it could not be read, records shows nothing, and
// compute writes the correct pi.dat all the same.
void ExpectKirokuDatUnreadable();

// kiroku.dat with 5 s for setting 0, 0 s for setting 6 and 1 s for
// setting 7, nothing else.
inline const std::string kSomeRecords =
    "5\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n0\r\n1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n";

// A side file whose entries meet every case: setting 0 and 6 agree with
// kiroku.dat; setting 7's 2.5 s does not belong to its 1 s; setting 3 has
// no kiroku.dat entry; setting 12 names the wrong digit count; a setting 14
// from a later version and a broken entry are kept apart.
inline const std::string kSomeMilliseconds = R"({
  "schema": 1,
  "records": [
    {"setting": 0, "digits": 16384, "milliseconds": 5123, "date": "2026-12-16T10:00:00.000+00:00", "threads": 2, "fft_kernel": "avx2"},
    {"setting": 6, "digits": 1048576, "milliseconds": 312, "date": "2026-12-16T11:00:00.000+09:00", "threads": 1, "fft_kernel": "avx512"},
    {"setting": 7, "digits": 2097152, "milliseconds": 2500, "date": "x", "threads": 2, "fft_kernel": "scalar"},
    {"setting": 3, "digits": 131072, "milliseconds": 40},
    {"setting": 12, "digits": 16384, "milliseconds": 1},
    {"setting": 14, "digits": 268435456, "milliseconds": 99000, "threads": 64},
    {"setting": "one", "milliseconds": 1}
  ]
})";

// ---- The JSON documents ----

// A document of wexal-cli --json, parsed, once ExpectValidDocument has
// checked it against its schema.
nlohmann::json ParseDocument(const std::string& text);

// The keys of a document in their order.
std::vector<std::string> Keys(const std::string& text);

// The fields every document has, in their order, around the command's own.
std::vector<std::string> DocumentKeys(const std::vector<std::string>& own);

// The own fields of the compute and the stress document.
extern const std::vector<std::string> kComputeKeys;
extern const std::vector<std::string> kStressKeys;

// A local ISO 8601 time with milliseconds and the zone's offset.
inline const std::string kIsoTime = "####-##-##T##:##:##.###*##:##";

// What every document says of the program, the machine and the build.
void ExpectCommonFields(const nlohmann::json& json);

// The error object of a failed document.
void ExpectError(const nlohmann::json& json, const std::string& check, const std::string& message);

// ---- The test's own process ----

// Sets an environment variable for the object's lifetime.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name_;
    std::optional<std::string> previous_;
};

// Reads the file at path until it contains text or limit has passed;
// whether it did.
bool WaitForText(const std::filesystem::path& path, const std::string& text,
                 std::chrono::milliseconds limit);

}  // namespace wexal::clitest
