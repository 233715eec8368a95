// Reports of runs as JSON documents, for scripts and result databases.
//
// Every document of wexal-cli (compute, stress, records, and a usage error
// under --json) has the same frame, schema 1: "schema", "command",
// "program", "version", "ok", "error", "threads", "threads_requested",
// "fft_kernel", "started" and "finished" first, then the command's own
// fields, then "machine" and "build". A field that does not apply or was
// never measured is null, never missing.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/ComputeRequest.h"
#include "core/MillisecondRecords.h"
#include "core/RecordFile.h"

namespace wexal {

// The version of the documents' layout; it changes only when a field
// changes its meaning or goes away.
inline constexpr int kReportSchema = 1;

// A number of milliseconds as seconds with three decimals.
double MillisecondsToSeconds(int64_t milliseconds);

// The current local time as ISO 8601 text with milliseconds and the zone's
// offset, as the documents' "started" and "finished" give it.
std::string NowText();

// The common fields of a document.
struct DocumentFrame {
    // "compute", "stress" or "records"; empty (null) when the command line
    // named none that is known.
    std::string command;
    std::string program = "wexal-cli";
    std::string version;
    bool ok = false;
    // The check that failed (kNone when ok) and its text in the current
    // language and in the original (Japanese); see ErrorJson.
    Check check = Check::kNone;
    std::string message;
    std::string messageJa;
    // The threads used and asked for, and the kernel level of the
    // transforms; nullopt or empty when nothing was computed or asked.
    std::optional<int> threads;
    std::optional<int> threadsRequested;
    std::string fftKernel;
    // Local ISO 8601 times; empty for null.
    std::string started;
    std::string finished;
};

// The fields of frame, "schema" to "finished", in that order.
nlohmann::ordered_json DocumentStart(const DocumentFrame& frame);

// Appends "machine" and "build" to a document.
void EndDocument(nlohmann::ordered_json& document);

// null for kNone; otherwise {"check": CheckName(check), "message": message
// (the text in the language of the messages), "message_ja": messageJa (the
// original text)}. A stopped run without text of its own gets
// "計算を中止しました。" in both languages.
nlohmann::ordered_json ErrorJson(Check check, const std::string& message,
                                 const std::string& messageJa);

// What the reports say of the machine, read once per process, so that every
// report of a process gives the same figures.
struct MachineFacts {
    // The model name of /proc/cpuinfo; empty when there is none.
    std::string cpu;
    // The CPUs online (sysconf); 0 when unknown.
    long logicalCpus = 0;
    // MemTotal, capped by the cgroup limit.
    uint64_t memoryBytes = 0;
};
const MachineFacts& Machine();

// The machine a run ran on: "cpu" (the model name of /proc/cpuinfo),
// "logical_cpus", "memory_bytes" (MemTotal, capped by the cgroup limit),
// "os" (PRETTY_NAME of os-release) and "kernel" (system name and release).
nlohmann::ordered_json MachineJson();

// The program's build: "version", "compiler", "type" (the CMake build
// type, such as "Release") and "sanitized" (built with the sanitizers).
nlohmann::ordered_json BuildJson();

// The whole document of one compute run: the frame, then setting, digits,
// seconds, cpu_seconds, wall_seconds, iteration_end_seconds,
// peak_memory_bytes, max_rounding_error, verified, sha256, files and
// bound_cpu, then machine and build.
nlohmann::ordered_json ComputeDocument(const std::string& version, const ComputeReport& report);

// The document of the records command, begun at started: the frame, then
// "records", one entry per setting 0..17: {"setting", "digits",
// "best_seconds" (kiroku.dat's whole seconds; for 13..17, which kiroku.dat
// has no line for, those of kiroku.json's best), "best_milliseconds", "date",
// "threads", "fft_kernel" (of the millisecond best that belongs to it)},
// each null when unknown; "records" is null, and the check "files", when
// kiroku.dat cannot be read.
nlohmann::ordered_json RecordsDocument(const std::string& version, const std::string& started,
                                       const RecordFileLoad& load, const MillisecondBests& bests);

// The document of a command line that was not understood: check "usage"
// with problem as its message; command as far as it is known.
nlohmann::ordered_json UsageDocument(const std::string& version, const std::string& command,
                                     const std::string& problem);

// A document as text: indented by two, one line per field, invalid UTF-8
// replaced; no newline at the end.
std::string DocumentText(const nlohmann::ordered_json& document);

}  // namespace wexal
