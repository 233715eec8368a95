// libFuzzer target: the reading of the record file's text. Every entry read
// lies in -1 .. 35999999; a short text gives 13 entries of -1; and the text
// that the program writes for the table read reads back as the same table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 70000) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool isShort = false;
    const wexal::BestTimeTable table = wexal::BestTimesFromText(text, &isShort);
    for (int32_t entry : table) {
        if (entry < -1 || entry > 35999999) std::abort();
        if (isShort && entry != -1) std::abort();
    }
    std::string written;
    for (int32_t entry : table)
        written += std::to_string(entry) + "\r\n";
    bool writtenShort = true;
    if (wexal::BestTimesFromText(written, &writtenShort) != table || writtenShort) std::abort();
    return 0;
}
