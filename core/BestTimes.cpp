// The record file kiroku.dat: the best computing time of each digit setting,
// one decimal number per line, entry 0 first.
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/FileIo.h"
#include "core/core.h"

namespace wexal {

namespace {

constexpr const char* kRecordFile = "kiroku.dat";

// 9999 hours, 59 minutes and 59 seconds: the longest time the file keeps.
constexpr int32_t kLongestTime = 35999999;

// A reader of decimal integers with the behaviour of the "%d" conversion:
// white space is skipped, then an optional sign and the digits are taken.
// A read that finds no digits keeps its position at the character that
// failed (after a sign), so the reads after it fail at the same place.
class NumberReader {
  public:
    explicit NumberReader(std::string_view text) : text_(text) {}

    struct Result {
        // The value read; nullopt when the read found no number. A value
        // beyond the 64-bit range is held at a bound, which is out of range
        // for the file anyway.
        std::optional<int64_t> value;
        // The read tried to go past the last character.
        bool metEnd = false;
    };

    Result Read() {
        Result result;
        while (pos_ < text_.size() && IsSpace(text_[pos_]))
            ++pos_;
        if (pos_ == text_.size()) {
            result.metEnd = true;
            return result;
        }
        bool negative = false;
        if (text_[pos_] == '+' || text_[pos_] == '-') negative = text_[pos_++] == '-';
        int64_t magnitude = 0;
        bool anyDigit = false;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            anyDigit = true;
            if (magnitude < kSaturation) magnitude = magnitude * 10 + (text_[pos_] - '0');
            ++pos_;
        }
        result.metEnd = pos_ == text_.size();
        if (anyDigit) result.value = negative ? -magnitude : magnitude;
        return result;
    }

  private:
    // Far above any time the file may hold and far below overflow.
    static constexpr int64_t kSaturation = int64_t{1} << 40;

    static bool IsSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    std::string_view text_;
    size_t pos_ = 0;
};

BestTimeTable AllUnset() {
    BestTimeTable table;
    table.fill(-1);
    return table;
}

std::string RecordFileText(const BestTimeTable& table) {
    std::string text;
    for (int32_t entry : table)
        text += std::to_string(entry) + "\r\n";
    return text;
}

bool SaveBestTimesUnlocked(const BestTimeTable& table) {
    return detail::ReplaceFileContents(kRecordFile, RecordFileText(table));
}

// Enters a finished run's time into table, saving it with save when it is a
// new best; on a failed save the entry keeps its old value.
bool EnterTime(BestTimeTable& table, int setting, int elapsedSeconds,
               bool (*save)(const BestTimeTable&)) {
    if (setting < 0 || setting >= kDigitSettings) return false;
    int32_t& entry = table[static_cast<size_t>(setting)];
    if (entry != -1 && entry <= elapsedSeconds) return true;
    int32_t previous = entry;
    entry = elapsedSeconds;
    if (save(table)) return true;
    entry = previous;
    return false;
}

// Reads kiroku.dat. With mayWrite, a missing or short file is written anew
// with 13 entries of -1; without it, *needsWrite tells that it should be.
RecordFileLoad Read(bool mayWrite, bool* needsWrite) {
    RecordFileLoad load;
    load.table = AllUnset();
    *needsWrite = false;
    std::optional<std::string> content = detail::ReadSmallRegularFile(kRecordFile);
    if (!content) {
        // Only a file that does not exist is created: one that exists but
        // cannot be read may still hold records and is left alone.
        if (errno != ENOENT) {
            load.readable = false;
            return load;
        }
        *needsWrite = true;
    } else {
        load.table = BestTimesFromText(*content, needsWrite);
    }
    if (*needsWrite && mayWrite) load.saved = SaveBestTimesUnlocked(load.table);
    return load;
}

}  // namespace

BestTimeTable BestTimesFromText(std::string_view text, bool* isShort) {
    BestTimeTable table = AllUnset();
    NumberReader reader(text);
    int stoppedAt = kDigitSettings;
    for (int i = 0; i < kDigitSettings; ++i) {
        NumberReader::Result read = reader.Read();
        // An entry whose read finds no number, or whose number lies outside
        // -1 .. kLongestTime, is unset: it never takes another entry's time.
        int32_t entry = -1;
        if (read.value && *read.value >= -1 && *read.value <= kLongestTime) {
            entry = static_cast<int32_t>(*read.value);
        }
        table[static_cast<size_t>(i)] = entry;
        if (read.metEnd) {
            stoppedAt = i;
            break;
        }
    }
    // Fewer than 12 numbers: the file is short and starts over.
    const bool tooShort = stoppedAt < kDigitSettings - 1;
    if (isShort) *isShort = tooShort;
    return tooShort ? AllUnset() : table;
}

namespace detail {

RecordFileLoad ReadRecordFileLocked() {
    bool needsWrite = false;
    return Read(true, &needsWrite);
}

bool EnterBestTimeLocked(int setting, int elapsedSeconds, bool* rewritten, int32_t* entry) {
    *rewritten = false;
    RecordFileLoad load = ReadRecordFileLocked();
    if (!load.readable) return false;
    const BestTimeTable before = load.table;
    const bool ok = EnterTime(load.table, setting, elapsedSeconds, SaveBestTimesUnlocked);
    *rewritten = ok && load.table != before;
    if (entry != nullptr && setting >= 0 && setting < kDigitSettings) {
        *entry = load.table[static_cast<size_t>(setting)];
    }
    return ok;
}

}  // namespace detail

RecordFileLoad ReadRecordFile() {
    bool needsWrite = false;
    RecordFileLoad load = Read(false, &needsWrite);
    if (!needsWrite) return load;
    // The file is written under the lock, after reading it again: another
    // run may have entered a record meanwhile.
    detail::DirectoryLock lock;
    if (!lock.Acquire()) {
        load.saved = false;
        return load;
    }
    return detail::ReadRecordFileLocked();
}

BestTimeTable LoadBestTimes(bool* fileSaved) {
    RecordFileLoad load = ReadRecordFile();
    if (fileSaved) *fileSaved = load.readable && load.saved;
    return load.table;
}

bool SaveBestTimes(const BestTimeTable& table) {
    detail::DirectoryLock lock;
    return lock.Acquire() && SaveBestTimesUnlocked(table);
}

bool RecordBestTime(BestTimeTable& table, int setting, int elapsedSeconds) {
    return EnterTime(table, setting, elapsedSeconds, SaveBestTimes);
}

}  // namespace wexal
