// Helpers of the core tests: the true digits of pi, the expected layout of
// pi.dat, directory listings and the CP932 words of the log line.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace wexal::test {

// The first `count` digits of pi after the point, truncated (from MPFR).
std::string PiDigits(int64_t count);

// pi.dat as the reader sees it, built by counting: "3.", an empty line, the
// digits in lines of ten blank-separated groups of ten, an empty line after
// every tenth line except the last line. Valid when the digit count is not a
// multiple of 100.
std::string ExpectedPiDat(const std::string& digits);

// The names in the working directory.
std::set<std::string> Listing();

// The text of kiroku.dat holding 13 entries of -1, as the program writes it.
std::string AllUnsetRecordFile();

}  // namespace wexal::test
