// The one line of a finished run that a person can paste: what was computed,
// how fast, whether it was checked, and on what.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Report.h"

namespace wexal {

// The figures of the line; each is the same figure as in the run's JSON
// document (see ResultLine).
struct ResultFacts {
    std::string version;
    // Digits after the point written (compute) or computed (stress).
    int64_t digits = 0;
    // The computing time (compute), or the fastest and median loop (stress).
    int64_t milliseconds = 0;
    std::optional<int64_t> medianMilliseconds;
    // The command's whole time, files and checks included.
    int64_t wallMilliseconds = 0;
    // Loops of a stress run; 0 for compute.
    long loops = 0;
    bool verified = false;
    // The SHA-256 of the pi.dat bytes, as hex; the line shows 16 digits.
    std::string sha256;
    int threads = 0;
    std::string kernel;
    MachineFacts machine;
};

// The line, in the current language: "wexal 0.1.0: 1,048,576桁 0.312秒 (実時間
// 0.420秒)、検証済み (sha256 0123456789abcdef)、15スレッド、avx512、CPU (15 CPU、
// 23.4 GiB)"; in English "wexal 0.1.0: 1,048,576 digits in 0.312 s (wall 0.420
// s), verified (sha256 0123456789abcdef), 15 threads, avx512, CPU (15 CPUs,
// 23.4 GiB)". A stress run gives its loops, the fastest and the median time.
// "digits not verified" (桁は未検証) when they were not.
std::string ResultLine(const ResultFacts& facts);

// The figures of a compute run's line, from its report and the machine.
ResultFacts ComputeResultFacts(const std::string& version, const ComputeReport& report);

// A count with a comma between groups of three digits: "1,073,741,824".
std::string GroupedCount(int64_t count);

}  // namespace wexal
