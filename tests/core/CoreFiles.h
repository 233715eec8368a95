// One-call forms of the result and record files for the tests. A run writes
// pi.dat and reads kiroku.dat inside its file phase (FilePhase.cpp), through
// the same ReplacementFile, layout and ReadRecordFile as these.
#pragma once

#include <string_view>

#include "core/FileNames.h"
#include "core/RecordFile.h"
#include "core/ReplacementFile.h"
#include "core/ResultFiles.h"

namespace wexal::test {

// Replaces pi.dat with the layout of text, through a private temporary
// file. Returns false, leaving pi.dat and no temporary file, when it cannot
// be written completely or pi.dat is write-protected.
inline bool WriteDigitsFile(std::string_view text) {
    detail::ReplacementFile piDat(detail::kDigitsFile);
    return piDat.Open() &&
           FormatDigitsFile(text, [&](std::string_view bytes) { return piDat.Write(bytes); }) &&
           piDat.Commit();
}

// ReadRecordFile's table. *fileSaved, when given, becomes false if the file
// could not be read or a needed rewrite failed.
inline BestTimeTable LoadBestTimes(bool* fileSaved = nullptr) {
    RecordFileLoad load = ReadRecordFile();
    if (fileSaved) *fileSaved = load.readable && load.saved;
    return load.table;
}

}  // namespace wexal::test
