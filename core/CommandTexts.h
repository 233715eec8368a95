// The texts of the Records and Explanation commands.
#pragma once

#include <string>
#include <vector>

#include "core/RecordFile.h"
#include "core/Translate.h"

namespace wexal {

// In the current language (core/Translate.h).

// The label of digit setting index (0..17) in the records view, e.g. "    1.6万桁".
std::string RecordLabel(int index);

// One line of the records view: the label of setting index (0..17) with a
// best time of seconds (0 .. kLongestRecordSeconds), or with
// "  -- まだ未計算です。" for -1.
std::string RecordLine(int index, int32_t seconds);

// The warning of the records view when kiroku.dat exists but cannot be read.
inline constexpr const char* kRecordsUnreadableWarning = TrId("kiroku.datを読み込めませんでした。");

// The 13 lines of the records view: each setting's label with its best time,
// or with "  -- まだ未計算です。" when it has never been computed.
std::vector<std::string> RecordLines(const BestTimeTable& table);

// The 30 lines of the explanation of the program, blank lines included.
std::vector<std::string> ExplanationLines();

}  // namespace wexal
