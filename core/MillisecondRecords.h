// The millisecond records: kiroku.json beside kiroku.dat holds the best
// computing time of each setting to the millisecond, with the date, the
// thread count and the kernel level of that run. kiroku.dat keeps its 13
// lines of whole seconds for the programs that read it; the records view
// shows the millisecond best after a line when both files agree.
//
// The file is JSON: {"schema": 1, "records": [{"setting": 6, "digits":
// 1048576, "milliseconds": 312, "date": "2026-12-16T10:20:01.123+00:00",
// "threads": 2, "fft_kernel": "avx512"}, ...]}. An entry is found by its
// setting index together with its digit count, so that settings beyond the
// thirteen of kiroku.dat can be kept in it too; entries this program does
// not know are kept as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileNames.h"
#include "core/RecordFile.h"

namespace wexal {

// The side file's name, in the working directory.
using detail::kMillisecondFile;

// One setting's best time to the millisecond.
struct MillisecondBest {
    int setting = 0;
    int64_t digits = 0;
    int64_t milliseconds = 0;
    // When the best was set: local ISO 8601 time; empty when unknown.
    std::string date;
    // Threads of that run (0 when unknown) and the kernel level of its
    // transforms (empty when unknown).
    int threads = 0;
    std::string fftKernel;
    bool operator==(const MillisecondBest&) const = default;
};

using MillisecondBests = std::vector<MillisecondBest>;

// The entries held by the text of a side file; nullopt when the text is no
// JSON object of schema 1 with a "records" array. Entries without a
// setting, a positive digit count or a time of at least 0 are left out.
std::optional<MillisecondBests> MillisecondBestsFromText(std::string_view text);

// The text of a side file holding bests, one entry per line.
std::string MillisecondFileText(const MillisecondBests& bests);

// The side file's entries and what became of the file.
struct MillisecondFileLoad {
    MillisecondBests bests;
    // False when kiroku.json exists but cannot be read: a link, not a
    // regular file, longer than 64 KiB, not readable, or not a document of
    // schema 1. Such a file is kept and never rewritten, except a link.
    bool readable = true;
    // kiroku.json is a link that is not followed: another user's link, or
    // one to another user's file. It counts as unreadable; entering a
    // record replaces the link itself.
    bool linkRefused = false;
};

// Reads kiroku.json, through a link only when the link and its target
// belong to the user running; a missing file has no entries and counts as
// readable.
MillisecondFileLoad ReadMillisecondFile();

// The entry of digit setting index (0..17) with that setting's digit
// count; nullptr when there is none.
const MillisecondBest* FindMillisecondBest(const MillisecondBests& bests, int index);

// The millisecond best of setting index that belongs to its kiroku.dat
// entry: one whose whole seconds are that entry. nullptr otherwise (no
// entry, or the files disagree, as after kiroku.dat was replaced). For the
// settings beyond kiroku.dat's 13 (13..17), the entry of kiroku.json
// itself, when its whole seconds are at most kLongestRecordSeconds.
const MillisecondBest* MatchingMillisecondBest(const BestTimeTable& table,
                                               const MillisecondBests& bests, int index);

// Milliseconds as seconds with three decimals: "0.312", "64.600".
std::string MillisecondsText(int64_t milliseconds);

// The line after a finished compute run, in the current language:
// "計算時間 4.476秒".
std::string ComputingTimeLine(int64_t milliseconds);

// Where the records view puts what kiroku.json knows of a best's run (its
// date, threads and kernel level): beside the time, or on a line of its own
// below it (for a narrow text area).
enum class RecordDetails { kBeside, kBelow };

// The 13 lines of the records view (RecordLines(table)), each followed by
// "  (0.312秒)" where the millisecond best of its setting is known, then a
// line for each of settings 13..17 whose best kiroku.json knows, in the same
// form ("   1.34億桁   0時間 02分 05秒  (125.250秒)"); in the current
// language. The date, threads and kernel level of a best's run, where
// kiroku.json knows them, stand beside the time ("  (0.312秒、2026-12-16
// 11:00、15スレッド、avx512)") or on the next line, indented by 14 blanks.
std::vector<std::string> RecordLines(const BestTimeTable& table, const MillisecondBests& bests,
                                     RecordDetails layout = RecordDetails::kBeside);

namespace detail {

// Enters a finished run into kiroku.json as it is now, for a caller that
// holds the DirectoryLock: the entry of setting index is replaced when the
// run is faster, or when the entry no longer belongs to the setting's
// kiroku.dat entry (recordSeconds; -1 for the settings that kiroku.dat has
// no line for, whose entry is replaced only by a faster run). *rewritten becomes true when the file
// was written. False when the file exists but cannot be read, or could not
// be written; the file is then as it was. A link that is not followed sets
// *linkRefused and is replaced by a file of this run's entry alone.
bool EnterMillisecondBestLocked(int index, int64_t milliseconds, int32_t recordSeconds, int threads,
                                const std::string& fftKernel, bool* rewritten,
                                bool* linkRefused = nullptr);

}  // namespace detail

}  // namespace wexal
