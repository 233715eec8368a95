// The record file kiroku.dat: the best computing time of each digit setting,
// one decimal number per line, entry 0 first.
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/DirectoryLock.h"
#include "core/FileNames.h"
#include "core/RecordFileLocked.h"
#include "core/ReplacementFile.h"
#include "core/SafeOpen.h"
#include "core/Translate.h"
#include "core/core.h"

namespace wexal {

namespace {

using detail::kRecordBackupFile;
using detail::kRecordFile;

constexpr int32_t kLongestTime = kLongestRecordSeconds;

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
template <class Save>
bool EnterTime(BestTimeTable& table, int setting, int elapsedSeconds, const Save& save) {
    if (setting < 0 || setting >= kDigitSettings) return false;
    int32_t& entry = table[static_cast<size_t>(setting)];
    if (entry != -1 && entry <= elapsedSeconds) return true;
    int32_t previous = entry;
    entry = elapsedSeconds;
    if (save(table)) return true;
    entry = previous;
    return false;
}

// Keeps the bytes of a kiroku.dat that is about to be rewritten in
// kiroku.dat.bak when the table read from them does not hold all they say
// (too few numbers, a byte order mark, a stray byte): rewriting would lose
// the rest. *backedUp tells whether a copy was made; false when one was
// needed and could not be made.
bool KeepOldBytes(const std::optional<std::string>& bytes, const BestTimeTable& read,
                  bool* backedUp) {
    *backedUp = false;
    // White space alone says nothing.
    if (!bytes || bytes->find_first_not_of(" \t\n\v\f\r") == std::string::npos ||
        RecordFileText(read) == *bytes) {
        return true;
    }
    if (!detail::ReplaceFileContents(kRecordBackupFile, *bytes)) return false;
    *backedUp = true;
    return true;
}

// Reads kiroku.dat. With mayWrite, a missing or short file is written anew
// with 13 entries of -1; without it, *needsWrite tells that it should be.
// *bytes, when given, receives the file's bytes when it could be read.
RecordFileLoad Read(bool mayWrite, bool* needsWrite, std::optional<std::string>* bytes = nullptr) {
    RecordFileLoad load;
    load.table = AllUnset();
    *needsWrite = false;
    bool refusedLink = false;
    std::optional<std::string> content = detail::ReadSmallRegularFile(kRecordFile, &refusedLink);
    if (!content) {
        // Only a file that does not exist is created: one that exists but
        // cannot be read may still hold records and is left alone.
        if (errno != ENOENT) {
            load.readable = false;
            load.linkRefused = refusedLink;
            return load;
        }
        *needsWrite = true;
    } else {
        load.table = BestTimesFromText(*content, needsWrite);
    }
    if (bytes) *bytes = content;
    if (!*needsWrite || !mayWrite) return load;
    // A file that is started over keeps its old bytes beside it, so that
    // records that only looked short (a missing last line end) are not
    // lost; without that copy it is not started over.
    if (!KeepOldBytes(content, load.table, &load.reset)) {
        load.saved = false;
        return load;
    }
    load.saved = SaveBestTimesUnlocked(load.table);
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

RecordEntry EnterBestTimeLocked(int setting, int elapsedSeconds) {
    RecordEntry entry;
    bool needsWrite = false;
    std::optional<std::string> bytes;
    RecordFileLoad load = Read(true, &needsWrite, &bytes);
    entry.readable = load.readable;
    entry.reset = load.reset;
    // A file that cannot be read keeps its records; a link that is not
    // followed holds none of ours, and the new table replaces the link.
    if (!load.readable && !load.linkRefused) return entry;
    const BestTimeTable before = load.table;
    // The bytes of the file as it is now (after a reset: the 13 entries of
    // -1) are kept first when the new table would not hold all they say.
    if (load.reset) bytes = RecordFileText(load.table);
    entry.saved = EnterTime(load.table, setting, elapsedSeconds, [&](const BestTimeTable& table) {
        return KeepOldBytes(bytes, before, &entry.backedUp) && SaveBestTimesUnlocked(table);
    });
    if (!entry.saved) entry.error = errno != 0 ? errno : EIO;
    entry.rewritten = entry.saved && load.table != before;
    if (setting >= 0 && setting < kDigitSettings)
        entry.best = load.table[static_cast<size_t>(setting)];
    return entry;
}

}  // namespace detail

RecordFileLoad ReadRecordFile(const Notice& notice) {
    bool needsWrite = false;
    RecordFileLoad load = Read(false, &needsWrite);
    if (!needsWrite) return load;
    // The file is written under the lock, after reading it again: another
    // run may have entered a record meanwhile.
    detail::DirectoryLock lock;
    if (!lock.Acquire(notice)) {
        load.saved = false;
        return load;
    }
    detail::RemoveStaleTemporaryFiles();
    return detail::ReadRecordFileLocked();
}

RecordFileLoad PeekRecordFile() {
    bool needsWrite = false;
    RecordFileLoad load = Read(false, &needsWrite);
    // Nothing was started over: a missing or short file shows 13 settings
    // never computed, and stays as it is.
    load.reset = false;
    return load;
}

std::string RecordBackupText(bool reset) {
    if (reset) {
        return Tr(
            "kiroku.datの記録が足りないため初期化しました。元のファイルはkiroku.dat."
            "bakにあります。");
    }
    return Tr(
        "kiroku.datの読み取れない部分を除いて書き直しました。元のファイルはkiroku.dat."
        "bakにあります。");
}

bool SaveBestTimes(const BestTimeTable& table) {
    detail::DirectoryLock lock;
    return lock.Acquire() && SaveBestTimesUnlocked(table);
}

bool RecordBestTime(BestTimeTable& table, int setting, int elapsedSeconds) {
    return EnterTime(table, setting, elapsedSeconds, SaveBestTimes);
}

}  // namespace wexal
