// Reports of runs as JSON documents.
#include "core/Report.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <string_view>

#include "core/CommandTexts.h"
#include "core/RunClock.h"
#include "core/SafeOpen.h"
#include "core/Translate.h"

namespace wexal {

namespace {

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF), as JSON text must be.
bool ValidUtf8(std::string_view text) {
    for (size_t k = 0; k < text.size();) {
        const auto lead = static_cast<unsigned char>(text[k]);
        const size_t length = lead < 0x80                    ? 1
                              : lead >= 0xc2 && lead <= 0xdf ? 2
                              : lead >= 0xe0 && lead <= 0xef ? 3
                              : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                             : 0;
        if (length == 0 || k + length > text.size()) return false;
        uint32_t code = lead & (0x7f >> length);
        for (size_t j = 1; j < length; ++j) {
            const auto next = static_cast<unsigned char>(text[k + j]);
            if ((next & 0xc0) != 0x80) return false;
            code = (code << 6) | (next & 0x3f);
        }
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (length > 1 && (code < kSmallest[length] || (code >= 0xd800 && code <= 0xdfff) ||
                           code > 0x10ffff)) {
            return false;
        }
        k += length;
    }
    return true;
}

// The bytes as base64 text (RFC 4648, with padding).
std::string Base64Text(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t k = 0; k < bytes.size(); k += 3) {
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])) << 16;
        if (k + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[k + 1]) << 8;
        if (k + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[k + 2]);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += k + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        text += k + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return text;
}

// What a stopped run says, having no warning of its own.
constexpr const char* kStoppedMessage = TrId("計算を中止しました。");

// The value of the first "model name" line of /proc/cpuinfo; empty when
// there is none (some architectures name the CPU otherwise).
std::string CpuModel() {
    // If the file cannot be opened, the loop never runs and the result is empty.
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        // rfind from position 0 tests the start of the line only, without searching the rest.
        if (line.rfind("model name", 0) != 0) continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // The search starts behind the colon, so a blank value gives npos, which substr must not
        // receive.
        size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? "" : line.substr(start);
    }
    return "";
}

// The PRETTY_NAME of os-release (/etc, else /usr/lib), its quotes and
// backslash escapes taken off; empty when there is none.
std::string OsPrettyName() {
    // The second file is tried when the first cannot be read, and also when it has no PRETTY_NAME
    // line.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::optional<std::string> content = detail::ReadSmallRegularFile(path);
        if (!content) continue;
        std::string_view rest = *content;
        while (!rest.empty()) {
            const size_t end = rest.find('\n');
            // On a last line without a newline, end is npos: substr then takes all that is left,
            // and the next line empties rest, which ends the loop.
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            constexpr std::string_view kKey = "PRETTY_NAME=";
            if (line.substr(0, kKey.size()) != kKey) continue;
            std::string_view value = line.substr(kKey.size());
            // Only a matching pair is taken off. The length test keeps a lone quote from counting
            // as both the opening and the closing one.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            std::string name;
            for (size_t k = 0; k < value.size(); ++k) {
                if (value[k] == '\\' && k + 1 < value.size()) ++k;
                name.push_back(value[k]);
            }
            return name;
        }
    }
    return "";
}

// A time that was not measured becomes null, which readers can tell from a measured 0.
nlohmann::ordered_json OptionalSeconds(const std::optional<int64_t>& milliseconds) {
    if (!milliseconds) return nullptr;
    return MillisecondsToSeconds(*milliseconds);
}

nlohmann::ordered_json TextOrNull(const std::string& text) {
    if (text.empty()) return nullptr;
    return text;
}

nlohmann::ordered_json NumberOrNull(const std::optional<int>& number) {
    if (!number) return nullptr;
    return *number;
}

}  // namespace

double MillisecondsToSeconds(int64_t milliseconds) {
    return static_cast<double>(milliseconds) / 1000.0;
}

std::string NowText() {
    return detail::IsoLocalTimeText(std::chrono::system_clock::now());
}

// Begins each document with the fields common to all commands. Keys appear in the order they are
// added, so a caller fills the frame first, then adds its own fields and calls EndDocument last.
nlohmann::ordered_json DocumentStart(const DocumentFrame& frame) {
    nlohmann::ordered_json document;
    document["schema"] = kReportSchema;
    document["command"] = TextOrNull(frame.command);
    document["program"] = frame.program;
    document["version"] = frame.version;
    document["ok"] = frame.ok;
    // The key is present in successful documents too, with the value null.
    document["error"] = ErrorJson(frame.check, frame.message, frame.messageJa);
    document["threads"] = NumberOrNull(frame.threads);
    document["threads_requested"] = NumberOrNull(frame.threadsRequested);
    document["fft_kernel"] = TextOrNull(frame.fftKernel);
    document["started"] = TextOrNull(frame.started);
    document["finished"] = TextOrNull(frame.finished);
    return document;
}

// Called after the command's own fields, so that these two blocks close the document.
void EndDocument(nlohmann::ordered_json& document) {
    document["machine"] = MachineJson();
    document["build"] = BuildJson();
}

nlohmann::ordered_json ErrorJson(Check check, const std::string& message,
                                 const std::string& messageJa) {
    // The check alone decides whether there is an error; without one, the messages are dropped.
    if (check == Check::kNone) return nullptr;
    // A stopped run without a Japanese text gets the standard sentence in both fields, and
    // whatever message holds is not used. A stopped run that brings its own Japanese text keeps
    // both of its texts.
    const bool stopped = check == Check::kStopped && messageJa.empty();
    nlohmann::ordered_json error;
    error["check"] = CheckName(check);
    error["message"] = stopped ? Tr(kStoppedMessage) : message;
    error["message_ja"] = stopped ? kStoppedMessage : messageJa;
    return error;
}

const MachineFacts& Machine() {
    static const MachineFacts facts = [] {
        MachineFacts f;
        f.cpu = CpuModel();
        const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
        f.logicalCpus = cpus > 0 ? cpus : 0;
        f.memoryBytes = SystemMemoryStatus().totalBytes;
        return f;
    }();
    return facts;
}

nlohmann::ordered_json MachineJson() {
    const MachineFacts& facts = Machine();
    nlohmann::ordered_json machine;
    machine["cpu"] = TextOrNull(facts.cpu);
    machine["logical_cpus"] = facts.logicalCpus > 0 ? nlohmann::ordered_json(facts.logicalCpus)
                                                    : nlohmann::ordered_json(nullptr);
    machine["memory_bytes"] = facts.memoryBytes;
    machine["os"] = TextOrNull(OsPrettyName());
    struct utsname names {};
    if (::uname(&names) == 0) {
        machine["kernel"] = std::string(names.sysname) + " " + names.release;
    } else {
        machine["kernel"] = nullptr;
    }
    return machine;
}

nlohmann::ordered_json BuildJson() {
    nlohmann::ordered_json build;
    build["version"] = WEXAL_VERSION;
#if defined(__clang__)
    // Clang defines __GNUC__ as well, so it has to be tested first. The version macros are string
    // literals, which the compiler joins to the name before them.
    build["compiler"] = "clang " __clang_version__;
#elif defined(__GNUC__)
    build["compiler"] = "g++ " __VERSION__;
#else
    build["compiler"] = nullptr;
#endif
    build["type"] = TextOrNull(WEXAL_BUILD_TYPE);
#ifdef WEXAL_SANITIZED
    build["sanitized"] = true;
#else
    build["sanitized"] = false;
#endif
    return build;
}

nlohmann::ordered_json ComputeDocument(const std::string& version, const ComputeReport& report) {
    DocumentFrame frame;
    frame.command = "compute";
    frame.version = version;
    frame.ok = report.ok;
    frame.check = report.failedCheck;
    frame.message = report.warning;
    frame.messageJa = report.warningJa;
    frame.threads = report.threads;
    if (report.threadsRequested > 0) frame.threadsRequested = report.threadsRequested;
    frame.fftKernel = report.kernel;
    frame.started = report.started;
    frame.finished = report.finished;
    nlohmann::ordered_json document = DocumentStart(frame);
    document["setting"] = report.setting;
    document["digits"] = report.digits;
    document["digits_written"] = report.digitsWritten > 0
                                     ? nlohmann::ordered_json(report.digitsWritten)
                                     : nlohmann::ordered_json(nullptr);
    document["seconds"] = OptionalSeconds(report.milliseconds);
    document["cpu_seconds"] = OptionalSeconds(report.cpuMilliseconds);
    document["wall_seconds"] = MillisecondsToSeconds(report.wallMilliseconds);
    nlohmann::ordered_json iterations = nlohmann::ordered_json::array();
    for (int64_t end : report.iterationMilliseconds)
        iterations.push_back(MillisecondsToSeconds(end));
    document["iteration_end_seconds"] = iterations;
    document["peak_memory_bytes"] = report.peakMemoryBytes;
    document["max_rounding_error"] =
        report.maxRoundingError ? nlohmann::ordered_json(*report.maxRoundingError) : nullptr;
    document["verified"] = report.verified;
    document["sha256"] = TextOrNull(report.sha256);
    document["files"] = report.files;
    // A name that is not UTF-8 shows U+FFFD in "files"; its exact bytes are
    // here, in base64 (null for a name that is exact as it stands).
    nlohmann::ordered_json exact = nlohmann::ordered_json::array();
    for (const std::string& file : report.files)
        exact.push_back(ValidUtf8(file) ? nlohmann::ordered_json() : nlohmann::ordered_json(Base64Text(file)));
    document["files_base64"] = exact;
    document["bound_cpu"] =
        report.cpu >= 0 ? nlohmann::ordered_json(report.cpu) : nlohmann::ordered_json(nullptr);
    EndDocument(document);
    return document;
}

nlohmann::ordered_json RecordsDocument(const std::string& version, const std::string& started,
                                       const RecordFileLoad& load, const MillisecondBests& bests) {
    DocumentFrame frame;
    frame.command = "records";
    frame.version = version;
    // Only an unreadable kiroku.dat makes the document an error. Missing millisecond bests merely
    // leave null fields in the entries.
    frame.ok = load.readable;
    if (!load.readable) {
        frame.check = Check::kFiles;
        frame.message = Tr(kRecordsUnreadableWarning);
        frame.messageJa = kRecordsUnreadableWarning;
    }
    frame.started = started;
    frame.finished = NowText();
    nlohmann::ordered_json document = DocumentStart(frame);
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    // When kiroku.dat is unreadable the loop is skipped as a whole, so its table of placeholder -1
    // entries is not reported as settings never computed.
    for (int index = 0; load.readable && index < kSettingCount; ++index) {
        // Null when the two files disagree. With 5 in the table and a best of 4476 ms, the entry
        // shows best_seconds 5 and null for the milliseconds, date, threads and kernel, which
        // belong to another run.
        const MillisecondBest* best = MatchingMillisecondBest(load.table, bests, index);
        // The whole seconds of kiroku.dat's line; for the settings it has no
        // line for, those of kiroku.json's best.
        int64_t seconds = -1;
        if (index < kDigitSettings) {
            seconds = load.table[static_cast<size_t>(index)];
        } else if (best != nullptr) {
            seconds = best->milliseconds / 1000;
        }
        nlohmann::ordered_json entry;
        entry["setting"] = index;
        entry["digits"] = SettingDecimalDigits(index);
        // Both -1 in the table and a missing best end as null; a best below one second stays 0.
        entry["best_seconds"] = seconds >= 0 ? nlohmann::ordered_json(seconds) : nullptr;
        entry["best_milliseconds"] = best ? nlohmann::ordered_json(best->milliseconds) : nullptr;
        entry["date"] = best ? TextOrNull(best->date) : nullptr;
        entry["threads"] =
            best && best->threads > 0 ? nlohmann::ordered_json(best->threads) : nullptr;
        entry["fft_kernel"] = best ? TextOrNull(best->fftKernel) : nullptr;
        records.push_back(entry);
    }
    // null says that the records are unknown, which an empty array would not.
    document["records"] = load.readable ? records : nlohmann::ordered_json(nullptr);
    EndDocument(document);
    return document;
}

nlohmann::ordered_json UsageDocument(const std::string& version, const std::string& command,
                                     const std::string& problem) {
    DocumentFrame frame;
    frame.command = command;
    frame.version = version;
    frame.check = Check::kUsage;
    frame.message = problem;
    // The problem text comes in one version only, so both message fields carry it.
    frame.messageJa = problem;
    frame.finished = NowText();
    nlohmann::ordered_json document = DocumentStart(frame);
    EndDocument(document);
    return document;
}

std::string DocumentText(const nlohmann::ordered_json& document) {
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace wexal
