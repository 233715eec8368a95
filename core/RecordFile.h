// The record file kiroku.dat: the best time in whole seconds of each of the
// 13 digit settings, one decimal number per CRLF line.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ResultFiles.h"

namespace wexal {

// Number of entries in the record file: settings 0..12, one line each.
// Settings 13..17 (see kSettingCount) have no line in it, so that the file
// keeps the 13 lines that other programs read.
inline constexpr int kDigitSettings = 13;

// 9999 hours, 59 minutes and 59 seconds: the longest time the records keep.
inline constexpr int32_t kLongestRecordSeconds = 35999999;

// Best time in whole seconds of each of settings 0..12; -1 when never computed.
using BestTimeTable = std::array<int32_t, kDigitSettings>;

// The table held by the text of a record file, read number by number as
// "%d" reads (white space skipped). Entries out of -1 .. 35999999 read as
// -1. *isShort, when given, becomes true when the text holds fewer than 12
// numbers: such a file starts over with 13 entries of -1 (as the table
// returned then holds).
BestTimeTable BestTimesFromText(std::string_view text, bool* isShort = nullptr);

// The table of kiroku.dat and what became of the file.
struct RecordFileLoad {
    BestTimeTable table{};
    // False when kiroku.dat exists but cannot be read: not a regular file
    // (a FIFO, a device, a directory), not readable, or longer than 64 KiB.
    // It is kept, and the table holds 13 entries of -1. So is a link that
    // another user may have planted (see linkRefused).
    bool readable = true;
    // kiroku.dat is a link that is not read: it, or its target, belongs to
    // another user. A record entered replaces the link with a file.
    bool linkRefused = false;
    // False when a missing or short file needed to be written and was not.
    bool saved = true;
    // A short file was started over with 13 entries of -1; its old bytes
    // are in kiroku.dat.bak (a short file whose copy cannot be made is kept,
    // and saved is false).
    bool reset = false;
};

// What the user is told when kiroku.dat was started over (reset true), or
// rewritten without the parts that could not be read: that it happened,
// and that the old file is in kiroku.dat.bak.
std::string RecordBackupText(bool reset);

// Reads kiroku.dat; a missing file, or one holding fewer than 12 numbers,
// is (re)written with 13 lines of -1 under the directory's lock. Only the
// rewrite waits for the lock; notice, when given, hears when that wait is
// long.
RecordFileLoad ReadRecordFile(const Notice& notice = {});

// Reads kiroku.dat and writes nothing: a missing file, or one holding fewer
// than 12 numbers, gives 13 entries of -1 and is left as it is.
RecordFileLoad PeekRecordFile();

// Replaces kiroku.dat with the 13 entries, one per line, under the
// directory's lock. Returns false, leaving the previous file untouched, when
// it cannot be written completely.
bool SaveBestTimes(const BestTimeTable& table);

// Enters a finished run of setting (0..12; false for any other, which has
// no entry): when its entry is -1 or greater than elapsedSeconds, the entry
// takes the new time and the file is saved.
// Returns false when the save failed (the entry then keeps its old value).
bool RecordBestTime(BestTimeTable& table, int setting, int elapsedSeconds);

}  // namespace wexal
