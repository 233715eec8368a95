// Reports of runs as JSON documents.
#include "core/Report.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>

namespace wexal {

namespace {

// The value of the first "model name" line of /proc/cpuinfo; empty when
// there is none (some architectures name the CPU otherwise).
std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) != 0) continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? "" : line.substr(start);
    }
    return "";
}

nlohmann::ordered_json OptionalSeconds(const std::optional<int64_t>& milliseconds) {
    if (!milliseconds) return nullptr;
    return MillisecondsToSeconds(*milliseconds);
}

nlohmann::ordered_json TextOrNull(const std::string& text) {
    if (text.empty()) return nullptr;
    return text;
}

}  // namespace

double MillisecondsToSeconds(int64_t milliseconds) {
    return static_cast<double>(milliseconds) / 1000.0;
}

nlohmann::ordered_json MachineJson() {
    nlohmann::ordered_json machine;
    machine["cpu"] = TextOrNull(CpuModel());
    long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    machine["logical_cpus"] =
        cpus > 0 ? nlohmann::ordered_json(cpus) : nlohmann::ordered_json(nullptr);
    machine["memory_bytes"] = SystemMemoryStatus().totalBytes;
    struct utsname names {};
    if (::uname(&names) == 0) {
        machine["kernel"] = std::string(names.sysname) + " " + names.release;
    } else {
        machine["kernel"] = nullptr;
    }
    return machine;
}

nlohmann::ordered_json ReportJson(const ComputeReport& report) {
    nlohmann::ordered_json json;
    json["setting"] = report.setting;
    json["digits"] = report.digits;
    json["threads"] = report.threads;
    json["threads_requested"] = report.threadsRequested > 0
                                    ? nlohmann::ordered_json(report.threadsRequested)
                                    : nlohmann::ordered_json(nullptr);
    json["kernel"] = TextOrNull(report.kernel);
    json["started"] = TextOrNull(report.started);
    json["seconds"] = OptionalSeconds(report.milliseconds);
    json["cpu_seconds"] = OptionalSeconds(report.cpuMilliseconds);
    nlohmann::ordered_json iterations = nlohmann::ordered_json::array();
    for (int64_t end : report.iterationMilliseconds)
        iterations.push_back(MillisecondsToSeconds(end));
    json["iterations"] = iterations;
    json["peak_memory_bytes"] = report.peakMemoryBytes;
    json["max_rounding_error"] =
        report.maxRoundingError ? nlohmann::ordered_json(*report.maxRoundingError) : nullptr;
    json["verified"] = report.verified;
    json["sha256"] = TextOrNull(report.sha256);
    json["files"] = report.files;
    json["ok"] = report.ok;
    json["warning"] = TextOrNull(report.warning);
    return json;
}

nlohmann::ordered_json ComputeDocument(const std::string& program, const std::string& version,
                                       const ComputeReport& report) {
    nlohmann::ordered_json document;
    document["program"] = program;
    document["version"] = version;
    document.update(ReportJson(report));
    document["machine"] = MachineJson();
    return document;
}

}  // namespace wexal
