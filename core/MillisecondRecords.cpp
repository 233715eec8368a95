// The side file kiroku.json: the best computing time of each setting to the
// millisecond, and the texts that show it.
#include "core/MillisecondRecords.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/CommandTexts.h"
#include "core/ComputeRun.h"
#include "core/ReplacementFile.h"
#include "core/RunClock.h"
#include "core/SafeOpen.h"
#include "core/Translate.h"

namespace wexal {

namespace {

// Written into the file and demanded when it is read: after a change of this number, existing
// files count as unreadable and are no longer updated.
constexpr int kMillisecondFileSchema = 1;

// A whole number of a JSON value within min..max; nullopt otherwise.
std::optional<int64_t> WholeNumber(const nlohmann::json& value, int64_t min, int64_t max) {
    // Numbers with a fraction or exponent are floating point to the parser, so 312.0 is refused
    // just as the string "312" is.
    if (!value.is_number_integer()) return std::nullopt;
    // An unsigned value above INT64_MAX would turn negative in the conversion. It is held at
    // INT64_MAX instead, which a smaller max then refuses.
    const int64_t number = value.is_number_unsigned() && value.get<uint64_t>() > INT64_MAX
                               ? INT64_MAX
                               : value.get<int64_t>();
    if (number < min || number > max) return std::nullopt;
    return number;
}

// The entry held by one element of "records"; nullopt when it lacks what
// identifies it or its time.
std::optional<MillisecondBest> EntryFromJson(const nlohmann::json& element) {
    if (!element.is_object()) return std::nullopt;
    // A missing key reads as null, so the checks below treat both alike. The null is static
    // because the lambda returns a reference, which must stay valid after the call.
    auto field = [&](const char* key) -> const nlohmann::json& {
        static const nlohmann::json kNull;
        auto it = element.find(key);
        return it == element.end() ? kNull : *it;
    };
    // The range is wider than the settings in use, so that entries of settings unknown here
    // survive a read and rewrite.
    const std::optional<int64_t> setting = WholeNumber(field("setting"), 0, 1000);
    const std::optional<int64_t> digits = WholeNumber(field("digits"), 1, INT64_MAX);
    const std::optional<int64_t> milliseconds = WholeNumber(field("milliseconds"), 0, INT64_MAX);
    if (!setting || !digits || !milliseconds) return std::nullopt;
    MillisecondBest best;
    best.setting = static_cast<int>(*setting);
    best.digits = *digits;
    best.milliseconds = *milliseconds;
    // From here on the fields are optional: a missing value or one of the wrong type leaves
    // "unknown" (empty text, 0 threads) and does not cost the entry.
    if (field("date").is_string()) best.date = field("date").get<std::string>();
    best.threads = static_cast<int>(WholeNumber(field("threads"), 1, 1 << 20).value_or(0));
    if (field("fft_kernel").is_string()) best.fftKernel = field("fft_kernel").get<std::string>();
    return best;
}

// The counterpart of EntryFromJson: unknown values are written as null, which reads back as
// unknown. The ordered type keeps the keys in the order they are set here.
nlohmann::ordered_json EntryJson(const MillisecondBest& best) {
    nlohmann::ordered_json entry;
    entry["setting"] = best.setting;
    entry["digits"] = best.digits;
    entry["milliseconds"] = best.milliseconds;
    entry["date"] =
        best.date.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(best.date);
    entry["threads"] = best.threads > 0 ? nlohmann::ordered_json(best.threads) : nullptr;
    entry["fft_kernel"] = best.fftKernel.empty() ? nlohmann::ordered_json(nullptr)
                                                 : nlohmann::ordered_json(best.fftKernel);
    return entry;
}

// The entry of setting index with its digit count, in a list that may be
// const or not.
template <typename Bests>
auto FindEntry(Bests& bests, int index) -> decltype(&bests.front()) {
    // The first match wins, and later duplicates are ignored. The pointer refers into bests and is
    // valid only until that list grows or goes away.
    for (auto& best : bests) {
        if (best.setting == index && best.digits == SettingDecimalDigits(index)) return &best;
    }
    return nullptr;
}

}  // namespace

std::optional<MillisecondBests> MillisecondBestsFromText(std::string_view text) {
    // With exceptions turned off, broken JSON gives a discarded value, which is no object and so
    // fails the next test.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object()) return std::nullopt;
    auto schema = document.find("schema");
    auto records = document.find("records");
    if (schema == document.end() || *schema != kMillisecondFileSchema ||
        records == document.end() || !records->is_array()) {
        return std::nullopt;
    }
    MillisecondBests bests;
    for (const nlohmann::json& element : *records) {
        // An element that cannot be used is skipped alone; the others still load.
        if (std::optional<MillisecondBest> best = EntryFromJson(element)) bests.push_back(*best);
    }
    return bests;
}

std::string MillisecondFileText(const MillisecondBests& bests) {
    std::string text =
        "{\n  \"schema\": " + std::to_string(kMillisecondFileSchema) + ",\n  \"records\": [";
    for (size_t k = 0; k < bests.size(); ++k) {
        text += k == 0 ? "\n    " : ",\n    ";
        // Indent -1 keeps each entry on one line. Invalid UTF-8 in a date or kernel text is
        // replaced, where the default handler would throw.
        text += EntryJson(bests[k]).dump(-1, ' ', false,
                                         nlohmann::ordered_json::error_handler_t::replace);
    }
    // An empty list closes on the same line, as "records": [].
    text += bests.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return text;
}

MillisecondFileLoad ReadMillisecondFile() {
    MillisecondFileLoad load;
    std::optional<std::string> content =
        detail::ReadSmallRegularFile(kMillisecondFile, &load.linkRefused);
    if (!content) {
        // errno still belongs to the failed read here, so no other call may come between. Only a
        // missing file counts as readable; load.bests stays empty in either case.
        load.readable = errno == ENOENT;
        return load;
    }
    std::optional<MillisecondBests> bests = MillisecondBestsFromText(*content);
    if (!bests) {
        load.readable = false;
        return load;
    }
    load.bests = std::move(*bests);
    return load;
}

const MillisecondBest* FindMillisecondBest(const MillisecondBests& bests, int index) {
    return FindEntry(bests, index);
}

const MillisecondBest* MatchingMillisecondBest(const BestTimeTable& table,
                                               const MillisecondBests& bests, int index) {
    // Must come before the table is indexed below.
    if (index < 0 || index >= kSettingCount) return nullptr;
    // A setting without a line in kiroku.dat has its best here alone, within
    // the longest time the records keep.
    if (index >= kDigitSettings) {
        const MillisecondBest* best = FindMillisecondBest(bests, index);
        // The limit also keeps the whole seconds within int32_t, to which RecordLines narrows
        // them.
        if (best == nullptr || best->milliseconds / 1000 > kLongestRecordSeconds) return nullptr;
        return best;
    }
    const int32_t seconds = table[static_cast<size_t>(index)];
    const MillisecondBest* best = FindMillisecondBest(bests, index);
    // Division cuts off the fraction, as whole seconds do: 4476 ms belongs to an entry of 4, not
    // of 5. An entry of -1 has no time to match.
    if (seconds < 0 || best == nullptr || best->milliseconds / 1000 != seconds) return nullptr;
    return best;
}

std::string MillisecondsText(int64_t milliseconds) {
    char text[32];
    // The remainder is padded to three digits: 64600 gives "64.600" and 5 gives "0.005". The time
    // must not be negative, or the remainder would carry a sign of its own.
    std::snprintf(text, sizeof text, "%" PRId64 ".%03d", milliseconds / 1000,
                  static_cast<int>(milliseconds % 1000));
    return text;
}

std::string ComputingTimeLine(int64_t milliseconds) {
    char text[128];
    // The translated text serves as the format, so each translation must keep exactly one %s.
    std::snprintf(text, sizeof text, Tr("計算時間 %s秒"), MillisecondsText(milliseconds).c_str());
    return text;
}

namespace {

const char* ThreadsText(int threads) {
    return TrN("%dスレッド", "%dスレッド", static_cast<unsigned long>(threads));
}

// "2026-12-16 11:00" of a date "2026-12-16T11:00:00.000+09:00" (the local
// time of the run that set the best); empty for a date of another shape.
std::string ShortDate(const std::string& date) {
    if (date.size() < 16 || date[10] != 'T' || date[13] != ':') return "";
    for (size_t k : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15})
        if (date[k] < '0' || date[k] > '9') return "";
    if (date[4] != '-' || date[7] != '-') return "";
    return date.substr(0, 10) + " " + date.substr(11, 5);
}

// What kiroku.json knows of the run that set best: "2026-12-16 11:00",
// "2スレッド", "avx2", each where it is known.
std::vector<std::string> BestDetails(const MillisecondBest& best) {
    std::vector<std::string> details;
    if (std::string date = ShortDate(best.date); !date.empty()) details.push_back(date);
    char text[96];
    if (best.threads > 0) {
        std::snprintf(text, sizeof text, ThreadsText(best.threads), best.threads);
        details.push_back(text);
    }
    // A kernel level by its name; the file's other words are not shown.
    for (const char* level : {"scalar", "avx2", "avx512"})
        if (best.fftKernel == level) details.push_back(level);
    return details;
}

std::string JoinedDetails(const std::vector<std::string>& details) {
    std::string joined;
    for (const std::string& detail : details)
        joined += (joined.empty() ? "" : Tr("、")) + detail;
    return joined;
}

// What the records view says after a best time: "  (0.312秒)", or beside,
// with what kiroku.json knows of the run, "  (0.312秒、2026-12-16 11:00、
// 2スレッド、avx2)".
std::string BestSuffix(const MillisecondBest& best, RecordDetails layout) {
    std::vector<std::string> details = BestDetails(best);
    if (layout == RecordDetails::kBelow) details.clear();
    const std::string seconds = MillisecondsText(best.milliseconds);
    char text[160];
    if (details.empty()) {
        std::snprintf(text, sizeof text, Tr("  (%s秒)"), seconds.c_str());
        return text;
    }
    std::snprintf(text, sizeof text, Tr("  (%s秒、%s)"), seconds.c_str(),
                  JoinedDetails(details).c_str());
    return text;
}

}  // namespace

std::vector<std::string> RecordLines(const BestTimeTable& table, const MillisecondBests& bests,
                                     RecordDetails layout) {
    const std::vector<std::string> plain = RecordLines(table);
    std::vector<std::string> lines;
    for (int index = 0; index < kSettingCount; ++index) {
        const MillisecondBest* best = MatchingMillisecondBest(table, bests, index);
        std::string line;
        if (index < kDigitSettings) {
            line = plain[static_cast<size_t>(index)];
        } else if (best != nullptr) {
            // The longer settings have no line until their best is known.
            line = RecordLine(index, static_cast<int32_t>(best->milliseconds / 1000));
        } else {
            continue;
        }
        if (best != nullptr) line += BestSuffix(*best, layout);
        lines.push_back(line);
        // Below the line, indented to the time: the window's narrow text area.
        if (best != nullptr && layout == RecordDetails::kBelow) {
            const std::vector<std::string> details = BestDetails(*best);
            if (!details.empty()) lines.push_back(std::string(14, ' ') + JoinedDetails(details));
        }
    }
    return lines;
}

namespace detail {

bool EnterMillisecondBestLocked(int index, int64_t milliseconds, int32_t recordSeconds, int threads,
                                const std::string& fftKernel, bool* rewritten, bool* linkRefused) {
    *rewritten = false;
    MillisecondFileLoad load = ReadMillisecondFile();
    if (linkRefused != nullptr) *linkRefused = load.linkRefused;
    // A file that cannot be read is kept; a link that is not followed holds
    // none of ours, and a file of this run's entry replaces the link.
    if (!load.readable && !load.linkRefused) {
        errno = 0;  // not a failed write: the warning gives no reason
        return false;
    }
    MillisecondBest* entry = FindEntry(load.bests, index);
    const bool replaces =
        entry == nullptr || milliseconds < entry->milliseconds ||
        (entry->milliseconds / 1000 != recordSeconds && milliseconds / 1000 == recordSeconds);
    if (!replaces) return true;
    MillisecondBest best;
    best.setting = index;
    best.digits = SettingDecimalDigits(index);
    best.milliseconds = milliseconds;
    best.date = IsoLocalTimeText(std::chrono::system_clock::now());
    best.threads = threads;
    best.fftKernel = fftKernel;
    if (entry != nullptr) {
        *entry = best;
    } else {
        load.bests.push_back(best);
    }
    if (!ReplaceFileContents(kMillisecondFile, MillisecondFileText(load.bests))) return false;
    *rewritten = true;
    return true;
}

}  // namespace detail

}  // namespace wexal
