// Reports of runs as JSON documents, for scripts and result databases.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/core.h"

namespace wexal {

// A number of milliseconds as seconds with three decimals.
double MillisecondsToSeconds(int64_t milliseconds);

// The machine a run ran on: "cpu" (the model name of /proc/cpuinfo),
// "logical_cpus", "memory_bytes" (MemTotal, capped by the cgroup limit) and
// "kernel" (system name and release).
nlohmann::ordered_json MachineJson();

// The fields of a run's report: setting, digits, threads, kernel (the
// kernel level of the transforms: scalar, avx2 or avx512), started, seconds,
// cpu_seconds, iterations, peak_memory_bytes, max_rounding_error, verified,
// sha256, files, ok and warning. Figures that were never measured are null.
nlohmann::ordered_json ReportJson(const ComputeReport& report);

// The whole document of one compute run: program and version first, the
// report, and the machine.
nlohmann::ordered_json ComputeDocument(const std::string& program, const std::string& version,
                                       const ComputeReport& report);

}  // namespace wexal
