/*
 * Builds the values that the core tests compare against: pi digits from MPFR, file texts assembled
 * in memory, and the names found in the working directory.
 */
#include "tests/core/CoreTestUtil.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "bench/peer/MpfrDigits.h"

namespace wexal::test {

std::string PiDigits(int64_t count) {
    const std::string withThree = peer::MpfrPiDigits(static_cast<long>(count));
    if (withThree.empty()) throw std::runtime_error("unexpected MPFR output");
    // Drops the leading 3, so that only digits after the point remain.
    return withThree.substr(1);
}

std::string ExpectedPiDat(const std::string& digits) {
    std::string out = "3.\r\n\r\n";
    size_t lineCount = 0;
    for (size_t start = 0; start < digits.size(); start += 100) {
        size_t end = std::min(start + 100, digits.size());
        for (size_t group = start; group < end; group += 10) {
            if (group != start) out += ' ';
            // The last group may be short: with 16384 digits it starts at 16380 and holds 4.
            out += digits.substr(group, std::min<size_t>(10, end - group));
        }
        out += "\r\n";
        ++lineCount;
        if (lineCount % 10 == 0 && end < digits.size()) out += "\r\n";
    }
    return out;
}

std::set<std::string> Listing() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        // Subdirectories are listed by name too, but not entered.
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string AllUnsetRecordFile() {
    std::string text;
    for (int i = 0; i < 13; ++i)
        text += "-1\r\n";
    return text;
}

}  // namespace wexal::test
